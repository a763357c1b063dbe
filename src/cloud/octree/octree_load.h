#pragma once
// Loads a cloud's octree into a LoadedOctree under a point budget: the whole cloud, an even overview, or an
// overview plus every node of a full-detail region.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_source.h"

namespace zelt {

using LoadProgress = std::function<void(float fraction, std::string_view text)>;

// One load addresses points with 32-bit indices; larger budgets are clamped to this.
inline constexpr std::uint64_t kMaxLoadPoints = 0xFFFFFFFFull;

// True when points were loaded (`out` is then complete). On failure `error` (may be null) gets one
// sentence naming the cloud: no hierarchy, a hierarchy of the wrong size or not matching "points.bin", no
// "points.bin", no "metadata.json" with a readable origin, a range that cannot be read, or nothing chosen.
bool loadOctree(std::shared_ptr<OctreeSource> source, int maxLevel, std::uint64_t pointBudget, LoadedOctree* out,
                std::string* error, LoadProgress progress, const LoadRegion* region, const LoadReuse* reuse);
bool loadOctreeAt(const std::string& folder, int maxLevel, std::uint64_t pointBudget, LoadedOctree* out,
                  std::string* error, LoadProgress progress, const LoadRegion* region, const LoadReuse* reuse);

// The key under which a reload may take over nodes and class counts: the source's name plus what changes
// with a rebuild (the pack entry's revisions; the sizes and write times of a folder's node and point files).
std::string octreeReuseKey(const OctreeSource& source);

struct NodeChoice {
    std::vector<const OctNode*> nodes;   // overview in node-array order, then the region's detail
    std::uint64_t points = 0;
    int deepest = 0;
    std::uint64_t regionPoints = 0;
    std::uint64_t regionLoadedPoints = 0;
    std::uint64_t overviewNodeCount = 0;
    std::uint64_t overviewPoints = 0;
    std::uint64_t regionBudget = 0;
};

// Which nodes a load takes (levels from the root down, the first level that does not fit spread evenly).
NodeChoice chooseNodes(const std::vector<OctNode>& nodes, int maxLevel, std::uint64_t budget,
                       const LoadRegion* region);

// 256 counts of the class bytes, counted on several threads for large arrays.
void countCloudClasses(const std::vector<std::uint8_t>& classes, std::vector<std::uint64_t>* counts);

}  // namespace zelt
