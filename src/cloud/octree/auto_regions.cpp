/*
 * Covers a cloud with overlapping columns by trying grids of 1 x 1, 2 x 2, 3 x 3 and so on until
 * the point counts fit. Each try counts the points of its columns from the node array and is
 * dropped as a whole when one column is too full but can still be cut finer. The limit on the
 * number of columns ends the search.
 */
#include "cloud/octree/auto_regions.h"

#include <algorithm>
#include <cmath>

#include "cloud/octree/region_nodes.h"

namespace zelt {

std::vector<AutoRegion> autoRegions(const std::vector<OctNode>& nodes, int level, std::uint64_t pointsPerRegion,
                                    float overlap, std::size_t maxRegions, bool* tooMany, std::uint64_t* overfull)
{
    if (tooMany) *tooMany = false;
    if (overfull) *overfull = 0;
    float lo[3] = {3.4e38f, 3.4e38f, 3.4e38f}, hi[3] = {-3.4e38f, -3.4e38f, -3.4e38f};
    float smallest = 3.4e38f;
    for (const OctNode& n : nodes) {
        if (n.count == 0 || int(n.level) > level) continue;
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], n.min[k]), hi[k] = std::max(hi[k], n.min[k] + n.size);
        smallest = std::min(smallest, n.size);
    }
    // lo stays above hi when no node down to the level holds points.
    if (lo[0] > hi[0] || pointsPerRegion == 0) return {};
    overlap = std::clamp(overlap, 0.0f, 0.5f);
    const float width = hi[0] - lo[0], depth = hi[1] - lo[1];
    for (std::size_t n = 1;; ++n) {
        // Counts the whole grid, empty columns included: a maxRegions of 10 allows 3 x 3 at most.
        if (n * n > maxRegions) {
            if (tooMany) *tooMany = true;
            return {};
        }
        const float cx = width / float(n), cy = depth / float(n);
        std::vector<AutoRegion> out;
        std::uint64_t full = 0;
        bool fits = true;
        for (std::size_t j = 0; j < n && fits; ++j)
            for (std::size_t i = 0; i < n; ++i) {
                AutoRegion a;
                a.region.active = true;
                // With a width of 100, n = 2 and an overlap of 0.1, the columns run from -5 to 55
                // and from 45 to 105. The outer ones reach past the cloud.
                a.region.min[0] = lo[0] + cx * (float(i) - overlap), a.region.max[0] = lo[0] + cx * (float(i + 1) + overlap);
                a.region.min[1] = lo[1] + cy * (float(j) - overlap), a.region.max[1] = lo[1] + cy * (float(j + 1) + overlap);
                a.region.min[2] = lo[2], a.region.max[2] = hi[2];
                a.points = pointsInBox(nodes, a.region, level);
                if (a.points == 0) continue;
                if (a.points > pointsPerRegion) {
                    // A column narrower than the smallest node cannot be cut finer where that node lies.
                    if (std::max(cx, cy) > smallest) {
                        // The break leaves only the inner loop; fits also ends the outer one.
                        fits = false;
                        break;
                    }
                    ++full;
                }
                // Overfull columns are kept too, so that the cloud stays covered.
                out.push_back(a);
            }
        if (!fits) continue;
        if (overfull) *overfull = full;
        return out;
    }
}

}  // namespace zelt
