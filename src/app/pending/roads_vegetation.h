#pragma once
// Road detection, road-point classification and vegetation classification are not built yet: their jobs never
// finish, so the frame loop's pumps land nothing.
namespace zelt::pending {

struct RoadsVegetation {
    void finishRoads() {}
    void finishRoadPoints() {}
    void finishVegetation() {}
};

}  // namespace zelt::pending
