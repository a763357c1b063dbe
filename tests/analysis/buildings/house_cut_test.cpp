// Cutting a block outline into houses along the walls between them on the house grid.
#include "analysis/buildings/house_cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zelt::buildings {
namespace {

Footprint outlineOf(Ring points, bool courtyard = false, std::int32_t owner = 0)
{
    Footprint f;
    f.points = std::move(points);
    f.courtyard = courtyard;
    f.owner = owner;
    return f;
}

// A house grid of 0.25 m cells over [0, 20] x [0, 10] with the house of each cell centre.
HouseGrid grid(const std::function<std::int32_t(double, double)>& houseAt)
{
    HouseGrid g;
    g.w = 0.25;
    g.x0 = -0.25;
    g.y0 = -0.25;
    g.columns = 83;
    g.rows = 43;
    g.inside.assign(std::size_t(g.columns) * g.rows, 0);
    g.label.assign(g.inside.size(), -1);
    for (std::int32_t j = 0; j < g.rows; ++j)
        for (std::int32_t i = 0; i < g.columns; ++i) {
            const double x = g.x0 + (i + 0.5) * g.w, y = g.y0 + (j + 0.5) * g.w;
            if (x < 0 || x > 20 || y < 0 || y > 10) continue;
            g.inside[std::size_t(j) * g.columns + i] = 1;
            g.label[std::size_t(j) * g.columns + i] = houseAt(x, y);
        }
    return g;
}

double totalArea(const std::vector<Ring>& rings)
{
    double a = 0;
    for (const Ring& r : rings) a += signedArea(r);
    return a;
}

TEST(SplitBlockIntoHouses, TwoHousesSideBySideShareOneStraightWallAcrossTheBlock)
{
    BuildingParams params;
    const std::vector<Footprint> outline{outlineOf({{0, 0}, {20, 0}, {20, 10}, {0, 10}})};
    // A wall a little ragged on the grid, two cells either way of x = 9.5.
    const HouseGrid g = grid([](double x, double y) { return x < 9.5 + (int(y * 2) % 3 == 0 ? 0.25 : 0) ? 0 : 1; });
    for (bool extend : {true, false}) {
        SCOPED_TRACE(extend);
        const auto rings = splitBlockIntoHouses(outline, g, 2, {0, 0}, params, extend);
        ASSERT_EQ(rings.size(), 2u);
        ASSERT_EQ(rings[0].size(), 1u);
        ASSERT_EQ(rings[1].size(), 1u);
        EXPECT_NEAR(totalArea(rings[0]) + totalArea(rings[1]), 200, 1e-6);
        EXPECT_EQ(rings[0][0].size(), 4u);
        EXPECT_EQ(rings[1][0].size(), 4u);
        // The wall is straight (x constant), on the block's outline at both ends, and the same in both rings.
        std::vector<Point2> wall0, wall1;
        for (const Point2& p : rings[0][0])
            if (p[0] > 1) wall0.push_back(p);
        for (const Point2& p : rings[1][0])
            if (p[0] < 19) wall1.push_back(p);
        ASSERT_EQ(wall0.size(), 2u);
        ASSERT_EQ(wall1.size(), 2u);
        EXPECT_NEAR(wall0[0][0], wall0[1][0], 1e-9);
        EXPECT_NEAR(wall0[0][0], 9.5, 0.2);
        for (const Point2& p : wall0) {
            EXPECT_TRUE(std::abs(p[1]) < 1e-9 || std::abs(p[1] - 10) < 1e-9) << p[1];
            EXPECT_TRUE(std::find(wall1.begin(), wall1.end(), p) != wall1.end());
        }
    }
}

TEST(SplitBlockIntoHouses, AHouseInsideAnotherBecomesItsHole)
{
    BuildingParams params;
    const std::vector<Footprint> outline{outlineOf({{0, 0}, {20, 0}, {20, 10}, {0, 10}})};
    const HouseGrid g = grid([](double x, double y) { return x > 6 && x < 14 && y > 3 && y < 7 ? 1 : 0; });
    const auto rings = splitBlockIntoHouses(outline, g, 2, {0, 0}, params, true);
    ASSERT_EQ(rings.size(), 2u);
    ASSERT_EQ(rings[0].size(), 2u);
    ASSERT_EQ(rings[1].size(), 1u);
    EXPECT_NEAR(totalArea(rings[0]), 200 - 32, 1e-6);
    EXPECT_NEAR(totalArea(rings[1]), 32, 1e-6);
}

TEST(SplitBlockIntoHouses, NothingToCutGivesNothing)
{
    BuildingParams params;
    const HouseGrid one = grid([](double, double) { return 0; });
    const std::vector<Footprint> outline{outlineOf({{0, 0}, {20, 0}, {20, 10}, {0, 10}})};
    EXPECT_TRUE(splitBlockIntoHouses(outline, one, 1, {0}, params, true).empty());  // no wall between houses
    const HouseGrid two = grid([](double x, double) { return x < 9.5 ? 0 : 1; });
    EXPECT_TRUE(splitBlockIntoHouses({}, two, 2, {0, 0}, params, true).empty());  // no outline
    EXPECT_TRUE(splitBlockIntoHouses({outlineOf({{0, 0}, {20, 0}, {20, 10}}, true)}, two, 2, {0, 0}, params, true).empty());
    // A house without any cell gets no ring: the cut fails.
    EXPECT_TRUE(splitBlockIntoHouses(outline, two, 3, {0, 0, 0}, params, true).empty());
}

}  // namespace
}  // namespace zelt::buildings
