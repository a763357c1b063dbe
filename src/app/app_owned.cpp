// The shared objects App holds beside its parts (the cloud loader, the VR state): made and deleted here, beside
// their headers.
#include "app/app_owned.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"

namespace zelt {

ZELT_APP_OWNS(Loader);
ZELT_APP_OWNS(VrShared);

}  // namespace zelt
