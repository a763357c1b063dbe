#pragma once
// Box arithmetic of full-detail regions over a cloud's node array: which nodes meet a box, how many points
// lie in it, which nodes a region needs beyond the overview in memory, how a region grows into its
// neighbours within a budget, and the region box around a box of interest. Reads no files.
#include <cstdint>
#include <vector>

#include "cloud/loaded_octree.h"

namespace zelt {

// Touching faces meet; the box's `active` flag is not looked at.
bool nodeMeetsBox(const OctNode& node, const LoadRegion& box);

// Points of the non-empty nodes within the level limit that meet the box (1000: no limit).
std::uint64_t pointsInBox(const std::vector<OctNode>& nodes, const LoadRegion& box, int levelLimit);

// The nodes of the box within the cloud's level limit that its overview does not hold, in node-array order.
std::vector<const OctNode*> regionNodes(const LoadedOctree& cloud, const LoadRegion& box, std::uint64_t* points);

// Grows the start region (index into `regions`, the boxes of the automatic regions) ring by ring: each ring is
// the regions touching the previous one, taken nearest first while the one box round everything taken keeps
// its points within the budget. Out: the listed regions inside the box and its points (both 0, and an inactive
// region, for a start outside the list).
LoadRegion planRegionLoad(const std::vector<OctNode>& nodes, int levelLimit, const std::vector<LoadRegion>& regions,
                          std::size_t start, std::uint64_t budget, std::uint64_t* regionCount,
                          std::uint64_t* points);

// An active region around [lo, hi]: each side at least 1 unit and grown by `margin` of its extent at both ends.
LoadRegion regionAround(const float lo[3], const float hi[3], float margin);

}  // namespace zelt
