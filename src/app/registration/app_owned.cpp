// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/registration/control_points/control_points.h"
#include "app/registration/guided/guided.h"
#include "app/registration/part.h"

namespace zelt {

ZELT_APP_OWNS(RegistrationPart);
ZELT_APP_OWNS(GuidedRegistrationPart);
ZELT_APP_OWNS(ControlPointsPart);

}  // namespace zelt
