#pragma once
// The desktop panels that are not built yet (section slab status, the VR mirror) draw and report nothing.
namespace zelt::pending {

struct DesktopPanels {
    void sectionSlabStatus(int) {}
    void drawVrMirror() {}
};

}  // namespace zelt::pending
