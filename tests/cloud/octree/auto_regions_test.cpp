// Automatic regions over a node array: columns that cover every point, each within the asked size unless a
// node is bigger than a column, and nothing once more columns than allowed would be needed.
#include "cloud/octree/auto_regions.h"
#include "cloud/octree/region_nodes.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// A root of 40 m without points over 4 x 4 leaves of 10 m with 1000 points each.
std::vector<OctNode> gridNodes()
{
    std::vector<OctNode> nodes(1);
    nodes[0].size = 40;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            OctNode n;
            n.level = 1;
            n.count = 1000;
            n.byteOffset = std::uint64_t(nodes.size()) * 16000;
            n.min[0] = float(i) * 10, n.min[1] = float(j) * 10;
            n.size = 10;
            nodes.push_back(n);
        }
    return nodes;
}

TEST(AutoRegions, ColumnsCoverTheCloudWithinTheTargetOrSayWhyNot)
{
    const std::vector<OctNode> nodes = gridNodes();
    struct Case {
        std::uint64_t target;
        std::size_t maxRegions;
        bool tooMany;
        std::size_t regions;  // 0: not checked
    };
    const Case cases[] = {
        {16000, 5000, false, 1},  // the whole cloud fits one region
        {1, 10, true, 0},         // more columns than allowed: nothing
        {5000, 5000, false, 0},
        {9000, 5000, false, 0},
    };
    for (const Case& c : cases) {
        bool tooMany = false;
        std::uint64_t overfull = 7;
        const auto regions = autoRegions(nodes, 20, c.target, 0.1f, c.maxRegions, &tooMany, &overfull);
        EXPECT_EQ(tooMany, c.tooMany) << c.target;
        if (c.tooMany) {
            EXPECT_TRUE(regions.empty());
            continue;
        }
        if (c.regions) { EXPECT_EQ(regions.size(), c.regions) << c.target; }
        std::uint64_t over = 0;
        for (const AutoRegion& r : regions) {
            EXPECT_EQ(r.points, pointsInBox(nodes, r.region, 20));
            over += r.points > c.target;
        }
        EXPECT_EQ(over, overfull) << "the regions above the target are the overfull ones";
        for (std::size_t n = 1; n < nodes.size(); ++n) {
            bool covered = false;
            for (const AutoRegion& r : regions) covered = covered || nodeMeetsBox(nodes[n], r.region);
            EXPECT_TRUE(covered) << "node " << n << " at target " << c.target;
        }
    }
    EXPECT_TRUE(autoRegions({}, 20, 100, 0.1f, 5000, nullptr, nullptr).empty());
}

}  // namespace
}  // namespace zelt
