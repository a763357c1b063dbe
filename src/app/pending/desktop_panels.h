#pragma once
// The desktop panels that are not built yet (the VR mirror) draw and report nothing.
namespace zelt::pending {

struct DesktopPanels {
    void drawVrMirror() {}
};

}  // namespace zelt::pending
