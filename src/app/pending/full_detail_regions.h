#pragma once
// The full-detail region and automatic regions are not built yet. In their place the frame loop finds no region
// box to publish, no region load or move under way, and no point delete of the load job to undo.
namespace zelt::pending {

struct FullDetailRegions {
    void publishRegionBox() {}
    void regionLoadPump() {}
    void regionMovePump() {}
    void regionFollowView() {}
    void regionDoubleClick() {}
    void undoPointDelete() {}
};

}  // namespace zelt::pending
