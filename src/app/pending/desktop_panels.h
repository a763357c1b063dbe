#pragma once
// The desktop panels that are not built yet (section slab status, the VR mirror, the text-cloud import dialog)
// draw and report nothing.
namespace zelt::pending {

struct DesktopPanels {
    void sectionSlabStatus(int) {}
    void drawVrMirror() {}
    void drawTextCloudImport() {}
};

}  // namespace zelt::pending
