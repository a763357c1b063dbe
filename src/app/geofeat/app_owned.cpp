// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/geofeat/part.h"

namespace zelt {

template PartPtr<GeoFeaturesPart> makePart(App&);
template void PartDelete::operator()(GeoFeaturesPart*) const;

}  // namespace zelt
