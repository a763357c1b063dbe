#include "cloud/octree/region_nodes.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelt {
namespace {

OctNode node(float x, float y, float z, float size, std::uint8_t level, std::uint32_t count, std::uint64_t first)
{
    OctNode n;
    n.min[0] = x, n.min[1] = y, n.min[2] = z;
    n.size = size;
    n.level = level;
    n.count = count;
    n.byteOffset = first * 16;
    return n;
}

LoadRegion box(float x0, float y0, float z0, float x1, float y1, float z1, bool active = true)
{
    LoadRegion r;
    r.active = active;
    r.min[0] = x0, r.min[1] = y0, r.min[2] = z0;
    r.max[0] = x1, r.max[1] = y1, r.max[2] = z1;
    return r;
}

TEST(RegionNodes, BoxesMeetNodesAndCountPoints)
{
    const OctNode n = node(0, 0, 0, 2, 0, 10, 0);
    EXPECT_TRUE(nodeMeetsBox(n, box(2, 0, 0, 3, 1, 1)));    // touching the upper face
    EXPECT_TRUE(nodeMeetsBox(n, box(-1, -1, -1, 0, 0, 0)));  // touching a corner
    EXPECT_FALSE(nodeMeetsBox(n, box(2.01f, 0, 0, 3, 1, 1)));
    EXPECT_TRUE(nodeMeetsBox(n, box(1, 1, 1, 1, 1, 1, false))) << "the active flag is not looked at";

    const std::vector<OctNode> nodes = {node(0, 0, 0, 8, 0, 5, 0), node(0, 0, 0, 4, 1, 7, 5),
                                        node(4, 0, 0, 4, 1, 0, 12), node(0, 0, 0, 2, 2, 3, 12)};
    const LoadRegion all = box(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(pointsInBox(nodes, all, 1000), 15u);
    EXPECT_EQ(pointsInBox(nodes, all, 1), 12u);
    EXPECT_EQ(pointsInBox(nodes, box(5, 5, 5, 6, 6, 6), 1000), 5u);
}

TEST(RegionNodes, RegionNodesSkipTheOverviewInMemory)
{
    LoadedOctree cloud;
    auto nodes = std::make_shared<std::vector<OctNode>>(std::vector<OctNode>{
        node(0, 0, 0, 8, 0, 5, 0), node(0, 0, 0, 4, 1, 7, 5), node(4, 4, 4, 4, 1, 2, 12), node(0, 0, 0, 2, 2, 3, 14)});
    cloud.nodes = nodes;
    cloud.maxLevel = 20;
    LoadedNode root;
    root.fileFirst = 0;
    root.count = 5;
    cloud.loadedNodes = {root};
    std::uint64_t total = 99;
    // without a region load no node counts as overview: every node of the box comes back
    auto got = regionNodes(cloud, box(0, 0, 0, 1, 1, 1), &total);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(total, 15u);
    cloud.overviewNodeCount = 1;
    got = regionNodes(cloud, box(0, 0, 0, 1, 1, 1), &total);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], &(*nodes)[1]);
    EXPECT_EQ(total, 10u);
    cloud.maxLevel = 1;
    EXPECT_EQ(regionNodes(cloud, box(0, 0, 0, 1, 1, 1), &total).size(), 1u);
    EXPECT_TRUE(regionNodes(cloud, box(0, 0, 0, 1, 1, 1, false), &total).empty());
    EXPECT_EQ(total, 0u);
}

TEST(RegionNodes, PlanningGrowsTheStartRegionIntoTouchingNeighbours)
{
    // A row of unit cells along x, one leaf of 10 points in each; region i covers cell i.
    std::vector<OctNode> nodes;
    std::vector<LoadRegion> regions;
    for (int i = 0; i < 6; ++i) {
        nodes.push_back(node(float(i) * 2, 0, 0, 1, 3, 10, std::uint64_t(i) * 10));
        regions.push_back(box(float(i) * 2 + 0.1f, 0.1f, 0.1f, float(i) * 2 + 0.9f, 0.9f, 0.9f));
    }
    // gaps of 1.2 between regions: nobody touches
    std::uint64_t n = 0, p = 0;
    LoadRegion r = planRegionLoad(nodes, 20, regions, 2, 1000, &n, &p);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(p, 10u);
    EXPECT_TRUE(r.active);
    EXPECT_EQ(r.min[0], regions[2].min[0]);
    // widen the regions so the gap is exactly 0.5: they touch, and the budget of 30 takes the start and its
    // two neighbours
    for (auto& g : regions) g.min[0] -= 0.35f, g.max[0] += 0.35f;  // gap 2 - 0.8 - 0.7 = 0.5
    r = planRegionLoad(nodes, 20, regions, 2, 30, &n, &p);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(p, 30u);
    EXPECT_FLOAT_EQ(r.min[0], regions[1].min[0]);
    EXPECT_FLOAT_EQ(r.max[0], regions[3].max[0]);
    // a start region that alone holds the budget tries no neighbour
    r = planRegionLoad(nodes, 20, regions, 0, 5, &n, &p);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(p, 10u);
    // an invalid start
    r = planRegionLoad(nodes, 20, regions, 17, 5, &n, &p);
    EXPECT_FALSE(r.active);
    EXPECT_EQ(n, 0u);
    // gap 0.6: no longer touching
    for (auto& g : regions) g.max[0] -= 0.1f;
    r = planRegionLoad(nodes, 20, regions, 2, 1000, &n, &p);
    EXPECT_EQ(n, 1u);
}

TEST(RegionNodes, PlanningTakesTheNeighboursRingByRingWhileTheOneBoxFitsTheBudget)
{
    // A 5 x 5 grid of unit regions whose faces touch, region y * 5 + x over cell (x, y); a leaf of 10 points in
    // the middle of each cell and a root of 5 points over them all.
    std::vector<OctNode> nodes = {node(0, 0, 0, 5, 0, 5, 0)};
    std::vector<LoadRegion> regions;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            nodes.push_back(node(float(x) + 0.25f, float(y) + 0.25f, 0.25f, 0.5f, 2, 10, 5 + std::uint64_t(y * 5 + x) * 10));
            regions.push_back(box(float(x), float(y), 0, float(x + 1), float(y + 1), 1));
        }
    struct Case {
        const char* what;
        std::size_t start;
        int level;
        std::uint64_t budget, regions, points;
        float box[4];  // min x, min y, max x, max y
    };
    const Case cases[] = {
        {"everything fits", 12, 20, 1000, 25, 255, {0, 0, 5, 5}},
        {"exactly the first ring", 12, 20, 95, 9, 95, {1, 1, 4, 4}},
        // A neighbour whose box would pass the budget is left out, and a later one that still fits is taken.
        {"part of the first ring", 12, 20, 50, 4, 45, {1, 1, 3, 3}},
        {"the first ring but its far side", 12, 20, 65, 6, 65, {1, 1, 4, 3}},
        {"the region alone is over the budget", 12, 20, 10, 1, 15, {2, 2, 3, 3}},
        {"at equal distance the earlier region first, then on into the second ring", 0, 20, 40, 3, 35, {0, 0, 3, 1}},
        {"the level limit leaves the leaves out", 12, 0, 6, 25, 5, {0, 0, 5, 5}},
    };
    for (const Case& c : cases) {
        std::uint64_t n = 99, p = 99;
        const LoadRegion r = planRegionLoad(nodes, c.level, regions, c.start, c.budget, &n, &p);
        EXPECT_TRUE(r.active) << c.what;
        EXPECT_EQ(n, c.regions) << c.what;
        EXPECT_EQ(p, c.points) << c.what;
        EXPECT_EQ(p, pointsInBox(nodes, r, c.level)) << c.what;
        EXPECT_FLOAT_EQ(r.min[0], c.box[0]) << c.what;
        EXPECT_FLOAT_EQ(r.min[1], c.box[1]) << c.what;
        EXPECT_FLOAT_EQ(r.max[0], c.box[2]) << c.what;
        EXPECT_FLOAT_EQ(r.max[1], c.box[3]) << c.what;
    }
    std::uint64_t n = 99, p = 99;
    EXPECT_FALSE(planRegionLoad(nodes, 20, regions, regions.size(), 1000, &n, &p).active);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(p, 0u);
    EXPECT_FALSE(planRegionLoad(nodes, 20, {}, 0, 1000, &n, &p).active);
}

TEST(RegionNodes, RegionAroundIsAtLeastOneUnitAndGrowsByTheMargin)
{
    const float lo[3] = {0, 0, 5}, hi[3] = {10, 0.5f, 5};
    const LoadRegion r = regionAround(lo, hi, 0.1f);
    EXPECT_TRUE(r.active);
    EXPECT_FLOAT_EQ(r.min[0], -1.0f);   // 10 x 0.1
    EXPECT_FLOAT_EQ(r.max[0], 11.0f);
    EXPECT_FLOAT_EQ(r.min[1], -0.25f);  // (1 - 0.5) / 2
    EXPECT_FLOAT_EQ(r.max[1], 0.75f);
    EXPECT_FLOAT_EQ(r.min[2], 4.5f);    // flat: 0.5 each side
    EXPECT_FLOAT_EQ(r.max[2], 5.5f);
    EXPECT_EQ(r.points, 0u);
}

}  // namespace
}  // namespace zelt
