#pragma once
// Clouds for the registration part's tests: the test room (walls, a cupboard and a pillar) as loaded clouds,
// each moved by a small pose error, tiny clouds that a pair job refuses at once and a station that sees only a
// wall.
#include "app/app.h"
#include "cloud/loaded_octree.h"
#include "registration/synthetic_rooms.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace zelt::test {

inline std::shared_ptr<LoadedOctree> cloudOf(const std::vector<float>& xyz)
{
    auto c = std::make_shared<LoadedOctree>();
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
        c->points.push_back(OctPoint{xyz[i], xyz[i + 1], xyz[i + 2], 100, 100, 100, 255});
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], xyz[i + std::size_t(a)]);
            hi[a] = std::max(hi[a], xyz[i + std::size_t(a)]);
        }
    }
    c->filePoints = c->points.size();
    for (int a = 0; a < 3; ++a) {
        c->boundsMin[a] = lo[a];
        c->boundsMax[a] = hi[a];
    }
    const float size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    c->loadedNodes.push_back(LoadedNode{0, std::uint32_t(c->points.size()), {lo[0], lo[1], lo[2]}, size, 0, 1, 0.06f, 0});
    return c;
}

// The room moved by a yaw (degrees) and a shift: a scan of it placed with that error.
inline std::shared_ptr<LoadedOctree> roomCloud(std::uint32_t seed, double yawDeg, double dx, double dy)
{
    return cloudOf(moved(room(seed), yawAndShift(yawDeg, dx, dy)));
}

// A station that sees only a flat wall 1.5 m in front of it, 4 x 2.5 m, in its own frame.
inline std::vector<float> blankWall()
{
    std::vector<float> xyz;
    for (double y = -2; y <= 2; y += 0.02)
        for (double z = -1.2; z <= 1.3; z += 0.02) xyz.insert(xyz.end(), {1.5f, float(y), float(z)});
    return xyz;
}

inline std::shared_ptr<LoadedOctree> tinyCloud()
{
    return cloudOf({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
}

}  // namespace zelt::test
