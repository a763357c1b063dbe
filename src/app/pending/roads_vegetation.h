#pragma once
// The road-point classification is not built yet: its job never finishes, so the frame loop's pump lands
// nothing.
namespace zelt::pending {

struct RoadsVegetation {
    void finishRoadPoints() {}
};

}  // namespace zelt::pending
