// The room plan's grid and line helpers: the grid's layout round the plane's origin, the two distances, the
// room fill, the outline trace, the cell line, the lintel test, the wall lines and the height histogram.
#include "analysis/rooms/room_grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::roomplan {
namespace {

RoomGrid small(int n)
{
    RoomGrid g;
    g.columns = g.rows = n;
    g.cellSize = 1;
    return g;
}

TEST(RoomGrid, TheDefaultGridCentresTheOriginInItsMiddleCell)
{
    // 25 / 0.025 gives 1000 cells on either side, plus the middle one: 2001. The odd count puts
    // the origin at a cell's centre, not on a border between two.
    const RoomGrid g = RoomGrid::around(0.025f, 25.0f);
    EXPECT_EQ(g.columns, 2001);
    EXPECT_EQ(g.rows, 2001);
    EXPECT_EQ(g.column(0), 1000);
    EXPECT_EQ(g.row(0), 1000);
    EXPECT_NEAR(g.centreX(1000), 0.0, 1e-6);
    EXPECT_FLOAT_EQ(RoomGrid::around(0.001f, 1).cellSize, 0.01f) << "cells under 1 cm count as 1 cm";
}

TEST(RoomGrid, DistancesFromASeedCell)
{
    const RoomGrid g = small(40);
    std::vector<std::uint8_t> seed(g.cells(), 0);
    seed[g.index(20, 20)] = 1;
    // A straight step weighs 3 and a diagonal 4, rounded back to cells: three straight steps give
    // (9 + 1) / 3 = 3. The last argument caps the result, so the far corner also reads 3.
    const auto chamfer = chamferDistance(g, seed, 3);
    EXPECT_EQ(chamfer[g.index(20, 20)], 0);
    EXPECT_EQ(chamfer[g.index(21, 20)], 1);
    EXPECT_EQ(chamfer[g.index(21, 21)], 1) << "(4 + 1) / 3";
    EXPECT_EQ(chamfer[g.index(23, 20)], 3);
    EXPECT_EQ(chamfer[g.index(0, 0)], 3);
    // Here a diagonal step counts 1 like a straight one: (36, 36) is 16 away, and (0, 39), 20
    // columns off, is held to the cap of 16.
    const auto steps = stepDistance(g, seed, 16);
    for (int y = 19; y <= 21; ++y)
        for (int x = 19; x <= 21; ++x) EXPECT_EQ(steps[g.index(x, y)], (x == 20 && y == 20) ? 0 : 1);
    EXPECT_EQ(steps[g.index(35, 20)], 15);
    EXPECT_EQ(steps[g.index(36, 36)], 16);
    EXPECT_EQ(steps[g.index(0, 39)], 16);
}

TEST(RoomGrid, TheFillStaysOnItsRingAndTellsOfTheBorder)
{
    const RoomGrid g = small(12);
    std::vector<std::uint8_t> open(g.cells(), 0);
    // A square ring 7 cells a side: 4 x 7 less the 4 corners shared by two sides makes 24 cells.
    for (int i = 2; i <= 8; ++i) open[g.index(i, 2)] = open[g.index(i, 8)] = open[g.index(2, i)] = open[g.index(8, i)] = 1;
    open[g.index(5, 5)] = 1;  // inside the ring, not joined to it
    const FloodFill ring = floodFillRoom(g, open, 2, 2);
    EXPECT_EQ(ring.cells, 24u);
    EXPECT_FALSE(ring.mask[g.index(5, 5)]);
    EXPECT_FALSE(ring.touchedBorder);
    // A spur along row 4 joins the ring at (2, 4) to column 0, so the same seed now reaches the
    // border.
    for (int x = 0; x <= 2; ++x) open[g.index(x, 4)] = 1;
    EXPECT_TRUE(floodFillRoom(g, open, 2, 2).touchedBorder);
    EXPECT_EQ(floodFillRoom(g, open, 5, 6).cells, 0u) << "a closed seed";
    EXPECT_EQ(floodFillRoom(g, open, -1, 0).cells, 0u);
}

TEST(RoomGrid, OutlinesOfSmallRegions)
{
    const RoomGrid g = small(8);
    std::vector<std::uint8_t> mask(g.cells(), 0);
    EXPECT_TRUE(traceOutline(g, mask).empty());
    mask[g.index(3, 3)] = 1;
    EXPECT_EQ(traceOutline(g, mask), std::vector<std::size_t>{g.index(3, 3)});
    mask[g.index(4, 3)] = mask[g.index(3, 4)] = mask[g.index(4, 4)] = 1;
    const auto block = traceOutline(g, mask);
    // The order is part of the contract: from the lowest row's first cell along x, then up y,
    // without repeating the start at the end.
    EXPECT_EQ(block, (std::vector<std::size_t>{g.index(3, 3), g.index(4, 3), g.index(4, 4), g.index(3, 4)}));
    // A 4 x 3 rectangle: its ten boundary cells, each once.
    std::vector<std::uint8_t> rect(g.cells(), 0);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 4; ++x) rect[g.index(x, y)] = 1;
    EXPECT_EQ(traceOutline(g, rect).size(), 10u);
}

TEST(RoomGrid, CellLinesAndLintels)
{
    const RoomGrid g = small(10);
    std::vector<std::uint8_t> layer(g.cells(), 0);
    drawCellLine(g, layer, 0.5, 0.5, 6.5, 3.5);
    int set = 0;
    for (std::uint8_t v : layer) set += v;
    EXPECT_EQ(set, 7) << "one cell a column on a shallow line, both ends included";
    EXPECT_TRUE(layer[g.index(0, 0)] && layer[g.index(6, 3)]);
    std::vector<std::uint8_t> edge(g.cells(), 0);
    drawCellLine(g, edge, -3.5, 0.5, 2.5, 0.5);
    EXPECT_TRUE(edge[g.index(0, 0)] && edge[g.index(2, 0)]) << "cells outside are skipped, the walk goes on";

    RoomWall wall;  // along x through (0, 0.5)
    wall.y0 = 0.5;
    std::vector<std::uint8_t> under(g.cells(), 0);
    EXPECT_TRUE(lintelAbove(g, under, wall, 3, 2)) << "an empty span";
    EXPECT_FALSE(lintelAbove(g, under, wall, 5, 5)) << "one sample, no hit";
    // Two columns and two rows from the sample's cell (5, 0): the reach is a square, since a
    // radius of 2 would miss it.
    under[g.index(7, 2)] = 1;
    EXPECT_TRUE(lintelAbove(g, under, wall, 5, 5)) << "within two cells";
}

TEST(RoomGrid, WallLines)
{
    std::vector<PlanPoint> pts;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 10; ++i) pts.push_back({1.0 + i * std::cos(0.3), 2.0 + i * std::sin(0.3)}), ids.push_back(std::uint32_t(i));
    const RoomWall w = fitWallLine(pts, ids);
    EXPECT_NEAR(std::atan2(w.dy, w.dx), 0.3, 1e-9);
    EXPECT_NEAR(w.distance(1, 2), 0, 1e-9);
    // The point lies 1 along the left normal (-sin, cos); a fit running the opposite way would
    // turn the sign.
    EXPECT_GT(w.distance(1 - std::sin(0.3), 2 + std::cos(0.3)), 0.99) << "positive on the left";

    RoomWall a, b, c;
    b.dx = 0, b.dy = 1;
    c.y0 = 3;
    const auto cross = a.intersect(b);
    ASSERT_TRUE(cross);
    EXPECT_NEAR(cross->first, 0, 1e-12);
    EXPECT_NEAR(cross->second, 0, 1e-12);
    EXPECT_FALSE(a.intersect(c));
    RoomWall steep;
    steep.dx = std::cos(89 * M_PI / 180), steep.dy = std::sin(89 * M_PI / 180);
    // Directions repeat every quarter turn: from 1 degree the nearest axis to 89 is 91, hence -2.
    EXPECT_NEAR(wallDeviation(1, steep), -2, 1e-9);
}

TEST(RoomGrid, HeightHistogramPeaks)
{
    HeightHistogram h{};
    EXPECT_EQ(heightBin(-1.0), 0);
    EXPECT_EQ(heightBin(0.0), 50);
    EXPECT_EQ(peakInRange(h, -0.3, 0.3).index, -1) << "all zero";
    // The range covers bins 35 to 65 at 50 bins a unit of height, so all three filled bins
    // compete.
    h[50] = 7, h[52] = 7, h[60] = 3;
    const Peak p = peakInRange(h, -0.3, 0.3);
    EXPECT_EQ(p.index, 50) << "the first of equal bins";
    EXPECT_EQ(p.count, 7u);
    EXPECT_EQ(peakInRange(h, 0.3, 0.2).index, -1) << "an empty range";
    h[449] = 9;
    EXPECT_EQ(peakInRange(h, 0, 20).index, 449) << "the end held to the histogram";
}

}  // namespace
}  // namespace zelt::roomplan
