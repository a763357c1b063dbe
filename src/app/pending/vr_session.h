#pragma once
// The VR session is not built yet: no session thread is ever started, so there is no headset whose fly-look
// the desktop view follows, no controller model and no session requests; starting one says so.
#include <string>

namespace zelt::pending {

struct VrSession {
    void vrFlyLook() {}
    bool threadExists() const { return false; }
    // The refusal shown in the status line; empty once a session starts.
    std::string startVr(bool /*virtualHeadset*/, float /*initialSize*/, float /*pointSize*/)
    {
        return "VR: the VR session is not part of this build yet.";
    }
    int controllerModel() const { return 0; }
    bool workPlaneActive() const { return false; }
    void requestWorkPlaneToggle() {}
    void requestRecenter() {}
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
