#pragma once
// Terrain analysis is not built yet: no water, water-surface, water-selection, height-grid, contour or
// water-level job ever finishes, so the frame loop's pumps for them have nothing to land.
namespace zelt::pending {

struct Terrain {
    void finishWater() {}
    void finishWaterSurface() {}
    void finishWaterSelect() {}
    void finishHeightGrid() {}
    void finishContours() {}
    void finishWaterLevel() {}
};

}  // namespace zelt::pending
