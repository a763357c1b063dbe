#pragma once
// The VR session is not built yet: there is no headset whose fly-look the desktop view follows.
namespace zelt::pending {

struct VrSession {
    void vrFlyLook() {}
};

}  // namespace zelt::pending
