#pragma once
// Road detection and road-point classification are not built yet: their jobs never
// finish, so the frame loop's pumps land nothing.
namespace zelt::pending {

struct RoadsVegetation {
    void finishRoads() {}
    void finishRoadPoints() {}
};

}  // namespace zelt::pending
