// The outline of a traced ring: Douglas-Peucker on the closed ring, the main direction of its walls, the
// cleaning of tiny edges, straight-through points, spikes and self-crossings, and a block's footprints.
#include "analysis/buildings/outline_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zelt::buildings {
namespace {

constexpr double kDeg = std::numbers::pi / 180;

Ring turnedSquare(double degrees, double side)
{
    Ring r;
    const double c = std::cos(degrees * kDeg), s = std::sin(degrees * kDeg);
    for (const Point2 p : {Point2{0, 0}, Point2{side, 0}, Point2{side, side}, Point2{0, side}})
        r.push_back({c * p[0] - s * p[1], s * p[0] + c * p[1]});
    return r;
}

std::vector<std::size_t> all(const Ring& r)
{
    std::vector<std::size_t> k(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) k[i] = i;
    return k;
}

TEST(OutlineBlock, SimplifyKeepsTheFarthestPointAndTheCornersBeyondTheTolerance)
{
    // A 10 x 6 rectangle traced with a point every metre and a bump of 0.3 m on its top side.
    Ring r;
    for (int x = 0; x < 10; ++x) r.push_back({double(x), 0});
    for (int y = 0; y < 6; ++y) r.push_back({10, double(y)});
    for (int x = 10; x > 0; --x) r.push_back({double(x), x == 5 ? 6.3 : 6.0});
    for (int y = 6; y > 0; --y) r.push_back({0, double(y)});
    const std::vector<std::size_t> kept = simplifyRing(r, 0.5);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0], 0u);
    for (std::size_t i : kept) EXPECT_TRUE(std::fmod(r[i][0], 10) == 0 && std::fmod(r[i][1], 6) == 0) << i;
    EXPECT_EQ(simplifyRing(r, 0.2).size(), 7u) << "below its height the bump is kept, with its feet";

    // Every point within the tolerance of the line from point 0 to its farthest: two points, no footprint.
    const Ring thin{{0, 0}, {5, 0.1}, {10, 0}, {5, -0.1}};
    EXPECT_EQ(simplifyRing(thin, 0.5).size(), 2u);
    BuildingBlock block;
    block.outer = thin;
    BuildingParams p;
    p.bldSquare = false;
    std::vector<Footprint> out;
    BuildingStats stats;
    outlineBlock(block, p, stats, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(stats.footprints, 0u);
}

TEST(OutlineBlock, MainDirectionFoldsWallsOntoAQuarterTurn)
{
    struct Case {
        double turn, expected;
    };
    for (const Case c : {Case{30, 30}, Case{60, -30}, Case{0, 0}, Case{45, 45}, Case{-10, -10}}) {
        const Ring r = turnedSquare(c.turn, 8);
        EXPECT_NEAR(mainDirection(r, all(r)) / kDeg, c.expected, 1e-9) << c.turn;
    }
    // An L whose walls all run at 20 degrees.
    Ring l{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
    for (Point2& p : l) p = {std::cos(20 * kDeg) * p[0] - std::sin(20 * kDeg) * p[1], std::sin(20 * kDeg) * p[0] + std::cos(20 * kDeg) * p[1]};
    EXPECT_NEAR(mainDirection(l, all(l)) / kDeg, 20, 1e-9);
}

TEST(OutlineBlock, CleaningRemovesTinyEdgesStraightPointsAndShortSpikes)
{
    // A 10 m square with a point 3 cm after a corner, a point in the middle of a side, and a 0.4 m spike.
    Ring r{{0, 0}, {0.03, 0}, {5, 0}, {10, 0}, {10, 5}, {10.4, 5}, {10, 5.0001}, {10, 10}, {0, 10}};
    cleanRing(r);
    EXPECT_EQ(r.size(), 4u);
    EXPECT_NEAR(signedArea(r), 100, 1e-2);

    Ring longSpike{{0, 0}, {10, 0}, {10, 5}, {10.6, 5}, {10, 5.001}, {10, 10}, {0, 10}};
    cleanRing(longSpike);
    EXPECT_EQ(longSpike.size(), 7u) << "a spike whose legs are 0.5 m or longer stays";

    // A figure-eight of 8 points: cut at its crossing, the larger loop kept.
    Ring eight{{0, 0}, {4, 0}, {6, 3}, {7, 3}, {7, 2}, {6, 2}, {4, 4}, {0, 4}};
    EXPECT_FALSE(isSimpleRing(eight));
    removeSelfCrossings(eight);
    EXPECT_TRUE(isSimpleRing(eight));
    EXPECT_GT(std::abs(signedArea(eight)), 10);

    // A cleaned copy that would lose more than a quarter of the area is not used.
    Ring sliver{{0, 0}, {10, 0}, {10, 0.04}, {0, 0.04}};
    const Ring before = sliver;
    cleanRing(sliver);
    EXPECT_EQ(sliver, before);
}

TEST(OutlineBlock, ABlockGivesItsFootprintAndCourtyardsWithOwners)
{
    BuildingBlock block;
    block.outer = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    block.courtyards = {{{5, 5}, {5, 15}, {15, 15}, {15, 5}}, {{1, 1}, {1, 1.2}, {1.2, 1}}};
    BuildingParams p;
    BuildingStats stats;
    std::vector<Footprint> out(1);  // one footprint there already
    outlineBlock(block, p, stats, out);
    ASSERT_EQ(out.size(), 3u) << "a courtyard below 3 points after simplifying is left out";
    EXPECT_FALSE(out[1].courtyard);
    EXPECT_EQ(out[1].owner, 1);
    EXPECT_DOUBLE_EQ(out[1].area, 400);
    EXPECT_TRUE(out[2].courtyard);
    EXPECT_EQ(out[2].owner, 1);
    EXPECT_LT(signedArea(out[2].points), 0);
    EXPECT_EQ(stats.footprints, 1u);
}

}  // namespace
}  // namespace zelt::buildings
