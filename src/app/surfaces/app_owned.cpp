// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/surfaces/part.h"
#include "app/surfaces/view_surfaces.h"

namespace zelt {

ZELT_APP_OWNS(SurfacesPanel);
ZELT_APP_OWNS(ViewSurfaces);

}  // namespace zelt
