/*
 * Shares the loaded cloud's node array with its next load, and corrects the stored class counts by
 * the difference between the classes in memory now and those at load time.
 */
#include "cloud/load_reuse.h"

#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_source.h"

namespace zelt {

LoadReuse reuseForReload(const LoadedOctree& cloud)
{
    LoadReuse reuse;
    if (!cloud.source || !cloud.nodes) return reuse;
    reuse.nodes = cloud.nodes;
    reuse.sourceKey = octreeReuseKey(*cloud.source);
    if (cloud.classCounts.size() == 256 && cloud.loadedClassCounts.size() == 256 &&
        cloud.classes.size() == cloud.points.size()) {
        std::vector<std::uint64_t> now;
        countCloudClasses(cloud.classes, &now);
        std::vector<std::uint64_t> counts(256);
        for (int c = 0; c < 256; ++c) {
            // With 100 points of a class in the cloud, 40 loaded and 35 of those now, the result
            // is 35 + 100 - 40 = 95. Signed, so that a misfit shows as a negative.
            const std::int64_t v = std::int64_t(now[c]) + std::int64_t(cloud.classCounts[c]) -
                                   std::int64_t(cloud.loadedClassCounts[c]);
            if (v < 0) return reuse;  // counts that do not fit together are counted again by the load
            counts[c] = std::uint64_t(v);
        }
        reuse.classCounts = std::move(counts);
    }
    return reuse;
}

}  // namespace zelt
