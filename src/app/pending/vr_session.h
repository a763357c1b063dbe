#pragma once
// The session runs against a real runtime only: the simulated headset is not built yet, so there is no
// headset whose fly-look the desktop view follows and no session requests; starting a virtual one says so.
#include <string>

namespace zelt::pending {

struct VrSession {
    void vrFlyLook() {}
    bool workPlaneActive() const { return false; }
    void requestWorkPlaneToggle() {}
    int pendingPoints() const { return 0; }
};

// The 3D view's side of the VR session: with no session there is no VR edit mode and no VR pick list to keep in
// step with the view's selected lines.
struct VrViewInteraction {
    bool viewEditModeOn() const { return false; }
    void vrEditMode() {}
    void syncVrLineSelection() {}
};

}  // namespace zelt::pending
