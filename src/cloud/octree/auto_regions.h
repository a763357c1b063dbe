#pragma once
// Automatic full-detail regions: overlapping boxes that cover a cloud, each small enough to load at full
// detail. Cut from the node array alone (no file is read).
#include <cstdint>
#include <vector>

#include "cloud/loaded_octree.h"

namespace zelt {

struct AutoRegion {
    LoadRegion region;
    std::uint64_t points = 0;  // points of the cloud in the box at the level
};

// Cuts the cloud's ground plan into an even grid of columns, each reaching `overlap` of its size into its
// neighbours, finer until no column holds more than pointsPerRegion points. Columns without points are left
// out. More than maxRegions columns: nothing, with tooMany set. Columns that cannot get below the target
// because a single node of the octree is bigger than them are counted in overfull.
std::vector<AutoRegion> autoRegions(const std::vector<OctNode>& nodes, int level, std::uint64_t pointsPerRegion,
                                    float overlap, std::size_t maxRegions, bool* tooMany, std::uint64_t* overfull);

}  // namespace zelt
