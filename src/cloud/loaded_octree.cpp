/*
 * Estimates the point spacing of loaded nodes and hands out the numbers that identify ObjectSerial
 * objects.
 */
#include "cloud/loaded_octree.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

namespace zelt {

void computeNodeSpacing(std::vector<LoadedNode>& nodes, int gridResolution)
{
    std::map<int, std::vector<std::uint32_t>> leafCounts;
    for (const LoadedNode& n : nodes)
        if (n.isLeaf && n.count != 0) leafCounts[n.level].push_back(n.count);
    std::map<int, std::uint32_t> median;
    for (auto& [level, counts] : leafCounts) {
        std::sort(counts.begin(), counts.end());
        // The upper median: counts 10, 20, 30, 40 give index 2, so 30.
        median[level] = counts[counts.size() / 2];
    }
    const float g = static_cast<float>(std::clamp(gridResolution, 8, 512));
    for (LoadedNode& n : nodes) {
        const float s = n.size;
        // Written as a negation so that a NaN size is caught too.
        if (!(s > 0)) {
            n.spacing = 0;
        } else if (n.isLeaf) {
            auto it = median.find(n.level);
            const double c = (it != median.end() && it->second != 0) ? it->second : n.count;
            // Takes the points as spread over a square of the node's edge: size 8 and median 256
            // give 8 / 16 = 0.5. The floor of 4 limits the spacing to half the edge.
            n.spacing = static_cast<float>(s / std::sqrt(std::max(c, 4.0)));
        } else {
            n.spacing = s / g;
        }
    }
}

}  // namespace zelt

namespace zelt {

std::uint64_t ObjectSerial::next()
{
    static std::atomic<std::uint64_t> counter{0};
    // Relaxed order is enough, as only uniqueness matters; the first number is 1.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace zelt
