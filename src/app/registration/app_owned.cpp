// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/registration/control_points.h"
#include "app/registration/guided.h"
#include "app/registration/part.h"

namespace zelt {

template PartPtr<RegistrationPart> makePart(App&);
template void PartDelete::operator()(RegistrationPart*) const;
template PartPtr<GuidedRegistrationPart> makePart(App&);
template void PartDelete::operator()(GuidedRegistrationPart*) const;
template PartPtr<ControlPointsPart> makePart(App&);
template void PartDelete::operator()(ControlPointsPart*) const;

}  // namespace zelt
