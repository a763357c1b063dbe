// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/vr/bridge.h"
#include "app/vr/view_vr_panel.h"

namespace zelt {

VrBridge::VrBridge(App& owner) : app(owner) { app.vrSession.bind(*this); }

VrBridge::~VrBridge() { app.vrSession.unbind(*this); }

ZELT_APP_OWNS(VrBridge);
ZELT_APP_OWNS(ViewVrPanel);

}  // namespace zelt
