// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/geofeat/part.h"

namespace zelt {

ZELT_APP_OWNS(GeoFeaturesPart);

}  // namespace zelt
