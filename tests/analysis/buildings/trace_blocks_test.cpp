// Tracing the grid into rings and building blocks: corners only, 4-connected areas, holes clockwise, and each
// courtyard given to the smallest block round it.
#include "analysis/buildings/trace_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelt::buildings {
namespace {

void fill(OccupancyGrid& g, int x0, int y0, int x1, int y1)
{
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y) g.set(x, y);
}

TEST(TraceRings, OneCellTwoCornerCellsAndAHole)
{
    OccupancyGrid one;
    one.set(-3, 5);
    std::vector<TracedRing> rings = traceRings(one, 0, 0, 0.5);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].points.size(), 4u);
    EXPECT_DOUBLE_EQ(rings[0].area, 0.25) << "counter-clockwise, cell squared";
    EXPECT_DOUBLE_EQ(rings[0].minX, -1.5);
    EXPECT_DOUBLE_EQ(rings[0].maxY, 3.0);

    OccupancyGrid corner;
    corner.set(0, 0), corner.set(1, 1);
    rings = traceRings(corner, 0, 0, 1);
    ASSERT_EQ(rings.size(), 2u) << "cells touching at a corner are two areas";
    for (const TracedRing& r : rings) EXPECT_DOUBLE_EQ(r.area, 1);

    OccupancyGrid holed;
    fill(holed, 62, 62, 65, 65);  // across four tiles
    holed.tile(0, 0)[63] &= ~(std::uint64_t(1) << 63);  // the middle cell (63, 63) empty
    rings = traceRings(holed, 0, 0, 1);
    ASSERT_EQ(rings.size(), 2u);
    std::sort(rings.begin(), rings.end(), [](const TracedRing& a, const TracedRing& b) { return a.area > b.area; });
    EXPECT_DOUBLE_EQ(rings[0].area, 9);
    EXPECT_EQ(rings[0].points.size(), 4u) << "a straight side of any length is two corners";
    EXPECT_DOUBLE_EQ(rings[1].area, -1) << "the hole runs clockwise";
}

TEST(TraceBlocks, ABuildingInsideACourtyardKeepsItsOwnHole)
{
    // A 40 x 40 ring building with a 20 x 20 courtyard; inside it a 10 x 10 building with a 2 x 2 courtyard; and
    // a 3 x 3 speck (9 m2 at 1 m cells) below the smallest building.
    BuildingParams p;
    p.bldCell = 1;
    p.bldMinArea = 10;
    p.bldMinCourt = 4;
    OccupancyGrid grid;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y) {
            const bool court = x >= 10 && x < 30 && y >= 10 && y < 30;
            const bool inner = x >= 15 && x < 25 && y >= 15 && y < 25 && !(x >= 19 && x < 21 && y >= 19 && y < 21);
            if (!court || inner) grid.set(x, y);
        }
    fill(grid, 50, 0, 53, 3);
    BuildingStats stats;
    const std::vector<BuildingBlock> blocks = traceBlocks(grid, 0, 0, p, stats);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(stats.smallLeftOut, 1u);
    EXPECT_EQ(stats.cells, grid.count());
    const BuildingBlock& outer = blocks[0].area > blocks[1].area ? blocks[0] : blocks[1];
    const BuildingBlock& inner = blocks[0].area > blocks[1].area ? blocks[1] : blocks[0];
    ASSERT_EQ(outer.courtyards.size(), 1u);
    EXPECT_DOUBLE_EQ(signedArea(outer.courtyards[0]), -400);
    ASSERT_EQ(inner.courtyards.size(), 1u) << "the small courtyard goes to the smallest block round it";
    EXPECT_DOUBLE_EQ(signedArea(inner.courtyards[0]), -4) << "a courtyard of exactly the smallest size is kept";

    p.bldMinCourt = 4.5;
    p.bldMinArea = 9;
    const std::vector<BuildingBlock> fewer = traceBlocks(grid, 0, 0, p, stats);
    ASSERT_EQ(fewer.size(), 3u) << "an outline of exactly the smallest building is kept";
    std::size_t courts = 0;
    for (const BuildingBlock& b : fewer) courts += b.courtyards.size();
    EXPECT_EQ(courts, 1u) << "a smaller courtyard is filled";
}

}  // namespace
}  // namespace zelt::buildings
