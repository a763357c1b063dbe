// The road tools' shared helpers: tiles and their cells, segments joined into polylines at their millimetre
// ends, the point-to-segment distance and the line fit.
#include "analysis/roads/road_grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::roads {
namespace {

// Small hand-worked inputs pin the helpers down at their edges: negative cells, missing tiles,
// ends just under and over a millimetre apart, zero lengths and NaN samples. Each expected value
// can be worked out on paper, so a failure points at one rule.
TEST(RoadGrid, TilesAndCells)
{
    // Division rounds down, not toward zero as C++ does: -1 / 128 would give 0 and put cells -1
    // and 1 in the same tile.
    EXPECT_EQ(floorDiv(-1, 128), -1);
    EXPECT_EQ(floorDiv(-128, 128), -1);
    EXPECT_EQ(floorDiv(-129, 128), -2);
    EXPECT_EQ(floorDiv(127, 128), 0);
    ByteTileGrid bytes;
    std::uint8_t missing = 0;
    EXPECT_EQ(byteCellAt(bytes, -1, -1, &missing), 0);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(cellRef(bytes, -1, -1, false), nullptr) << "no tile is made to read";
    *cellRef(bytes, -1, -1, true) = 7;
    ASSERT_EQ(bytes.tiles.size(), 1u);
    // Cell -1 is the last one of tile -1: -1 - (-1 * 128) = 127 on both axes.
    EXPECT_EQ((*bytes.tiles.at(tileKey(-1, -1)))[127 * 128 + 127], 7);
    // Cleared by hand, so the check below shows that neither read raised it.
    missing = 0;
    EXPECT_EQ(byteCellAt(bytes, -1, -1, &missing), 7);
    EXPECT_EQ(byteCellAt(bytes, -2, -1, &missing), 0);
    EXPECT_EQ(missing, 0) << "a cell of a tile that exists";
    FloatTileGrid floats;
    EXPECT_TRUE(std::isnan(floatCellAt(floats, 5, 5)));
    *cellRef(floats, 5, 5, true) = 2.5f;
    EXPECT_EQ(floatCellAt(floats, 5, 5), 2.5f);
    EXPECT_TRUE(std::isnan(floatCellAt(floats, 6, 5))) << "a new float tile starts as NaN";
}

TEST(RoadGrid, SegmentsJoinIntoPolylines)
{
    struct Case {
        const char* why;
        std::vector<Segment> segments;
        // Empty means that no polyline comes out and chainSegments returns false.
        std::vector<std::size_t> pointsPerPolyline;  // in the order made
    };
    // Ends are matched by rounded millimetre: 1.0003 gives 1000 and meets 1, 1.0007 gives 1001 and
    // does not. Three ends at one point stop the chains there, and the closed square repeats its
    // first point, hence 5.
    const std::vector<Case> cases = {
        {"ends 0.3 mm apart meet", {{0, 0, 0, 1, 0, 0}, {1.0003, 0, 0, 2, 0, 0}}, {3}},
        {"ends 0.7 mm apart do not", {{0, 0, 0, 1, 0, 0}, {1.0007, 0, 0, 2, 0, 0}}, {2, 2}},
        {"a T", {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 2, 0, 0}, {1, 0, 0, 1, 1, 0}}, {2, 2, 2}},
        {"a closed square", {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0}}, {5}},
        {"a zero length", {{3, 3, 0, 3, 3, 0}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Polyline> lines;
        EXPECT_EQ(chainSegments(c.segments, lines), !c.pointsPerPolyline.empty()) << c.why;
        std::vector<std::size_t> sizes;
        for (const Polyline& l : lines) sizes.push_back(l.size());
        EXPECT_EQ(sizes, c.pointsPerPolyline) << c.why;
    }
    std::vector<Polyline> square;
    // Picked by position, here and for the T below: reordering the table changes what is checked.
    chainSegments(cases[3].segments, square);
    EXPECT_EQ(millimetreKey(square[0].front().x, square[0].front().y), millimetreKey(square[0].back().x, square[0].back().y));
    std::vector<Polyline> tee;
    chainSegments(cases[2].segments, tee);
    for (const Polyline& l : tee) {
        const bool atJunction = (l.front().x == 1 && l.front().y == 0) || (l.back().x == 1 && l.back().y == 0);
        EXPECT_TRUE(atJunction) << "each has an end at the junction";
    }
}

TEST(RoadGrid, DistancesAndLineFits)
{
    const Point3 a{0, 0, 0}, b{10, 0, 0};
    EXPECT_DOUBLE_EQ(pointSegmentDistance(5, 3, a, b), 3);
    // The foot of the perpendicular falls before a, so the distance is to a itself: 3, 4, 5.
    EXPECT_DOUBLE_EQ(pointSegmentDistance(-3, 4, a, b), 5);
    EXPECT_DOUBLE_EQ(pointSegmentDistance(3, 4, a, a), 5) << "a segment of length 0";
    double intercept = 0, slope = 0;
    // The samples lie on y = 1 + 2x; the NaN leaves four usable pairs, just the minimum passed as
    // the third argument.
    EXPECT_TRUE(fitLine({0, 1, 2, 3, 4}, {1, 3, 5, NAN, 9}, 4, intercept, slope));
    EXPECT_NEAR(slope, 2, 1e-12);
    EXPECT_NEAR(intercept, 1, 1e-12);
    EXPECT_FALSE(fitLine({0, 1, 2, 3, 4}, {1, 3, 5, NAN, 9}, 5, intercept, slope)) << "NaN values do not count";
    EXPECT_TRUE(fitLine({2, 2, 2}, {1, 2, 6}, 2, intercept, slope));
    EXPECT_EQ(slope, 0);
    EXPECT_DOUBLE_EQ(intercept, 3) << "all x equal: the mean of y";
}

}  // namespace
}  // namespace zelt::roads
