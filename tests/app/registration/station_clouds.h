#pragma once
// A generated job's station files read as the program's open reads them: into one shared frame whose origin is
// the first cloud's, with their colours.
#include "cloud/formats/las_reader.h"
#include "cloud/loaded_octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zelt::test {

// A station's file read into the shared frame whose origin is `origin` (the first cloud's, as the open does).
inline std::shared_ptr<LoadedOctree> readStation(const std::string& path, const double origin[3])
{
    LasReader reader;
    std::string error;
    EXPECT_TRUE(reader.open(path, &error)) << error;
    std::vector<LasPoint> batch;
    auto c = std::make_shared<LoadedOctree>();
    const auto eight = [](std::uint16_t v) { return std::uint8_t(v > 255 ? v >> 8 : v); };
    // Sized as the open sizes it: the peaks the stage bench prints are measured against these records.
    c->points.reserve(std::size_t(reader.header.pointCount));
    while (reader.read(batch, 1 << 20) > 0)
        for (const LasPoint& p : batch)
            c->points.push_back(OctPoint{float(p.x - origin[0]), float(p.y - origin[1]), float(p.z - origin[2]),
                                         eight(p.red), eight(p.green), eight(p.blue), 255});
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const OctPoint& p : c->points) {
        const float xyz[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], xyz[a]);
            hi[a] = std::max(hi[a], xyz[a]);
        }
    }
    c->filePoints = c->points.size();
    for (int a = 0; a < 3; ++a) {
        c->boundsMin[a] = lo[a];
        c->boundsMax[a] = hi[a];
        c->cloudMin[a] = origin[a];
    }
    const float size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    c->loadedNodes.push_back(LoadedNode{0, std::uint32_t(c->points.size()), {lo[0], lo[1], lo[2]}, size, 0, 1, 0.02f, 0});
    return c;
}

}  // namespace zelt::test
