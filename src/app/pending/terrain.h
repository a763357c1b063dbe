#pragma once
// Water detection is not built yet: no water, water-surface or water-selection job ever finishes, so the frame
// loop's pumps for them have nothing to land.
namespace zelt::pending {

struct Terrain {
    void finishWater() {}
    void finishWaterSurface() {}
    void finishWaterSelect() {}
};

}  // namespace zelt::pending
