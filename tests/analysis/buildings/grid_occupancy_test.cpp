// The footprint grid: growing along x and y against scipy's binary dilation and erosion with a square
// structure (cells outside every tile are empty), and the cleaning's closing and opening.
#include "analysis/buildings/grid_occupancy.h"

#include "support/outside_tools.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace zelt::buildings {
namespace {

using Kind = OccupancyGrid::Kind;
using Axis = OccupancyGrid::Axis;

// The marked cells inside [x0, x0 + w) x [y0, y0 + h), row by row from y0 up, as "0"/"1".
std::string window(const OccupancyGrid& g, int x0, int y0, int w, int h)
{
    std::string s;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) s += g.test(x, y) ? '1' : '0';
        s += '\n';
    }
    return s;
}

TEST(OccupancyGrid, GrowsLikeScipyAcrossTileBordersAndNegativeCells)
{
    ZELT_REQUIRE_PYTHON("numpy, scipy.ndimage");
    // Sparse random marks over [-150, 110) x [-90, 140): several tiles on both sides of zero; the window read
    // back is larger by 70 cells each side, more than the growth can reach.
    std::mt19937 random(7);
    const int x0 = -150, y0 = -90, w = 260, h = 230, pad = 70;
    OccupancyGrid grid;
    std::uniform_int_distribution<int> cx(x0, x0 + w - 1), cy(y0, y0 + h - 1);
    for (int i = 0; i < 900; ++i) grid.set(cx(random), cy(random));
    for (int x = -40; x < 30; ++x)
        for (int y = 60; y < 70; ++y) grid.set(x, y);  // a block over the tile borders x = 0, y = 64
    const std::string input = window(grid, x0 - pad, y0 - pad, w + 2 * pad, h + 2 * pad);

    struct Case {
        int n;
        Kind kind;
        bool square;
    };
    const Case cases[] = {{1, Kind::Dilate, true}, {3, Kind::Erode, true}, {2, Kind::Dilate, false},
                          {4, Kind::Erode, false}, {60, Kind::Dilate, true}, {0, Kind::Erode, true}};
    for (const Case& c : cases) {
        const OccupancyGrid grown = c.square ? OccupancyGrid::growSquare(grid, c.n, c.kind)
                                             : OccupancyGrid::grow(grid, c.n, Axis::X, c.kind);
        const std::string ours = window(grown, x0 - pad, y0 - pad, w + 2 * pad, h + 2 * pad);
        std::ostringstream script;
        script << "import sys, numpy as np, scipy.ndimage as nd\n"
                  "rows=[l for l in sys.stdin.read().split('\\n') if l]\n"
                  "a=np.array([[c=='1' for c in r] for r in rows])\n"
               << "n=" << c.n << "\n"
               << "s=np.ones((" << (c.square ? "2*n+1" : "1") << ",2*n+1),bool)\n"
               << (c.kind == Kind::Dilate ? "b=nd.binary_dilation(a,s,border_value=0)\n"
                                          : "b=nd.binary_erosion(a,s,border_value=0)\n")
               << "print('\\n'.join(''.join('1' if v else '0' for v in r) for r in b))\n";
        std::string theirs;
        ASSERT_TRUE(test::runTool({test::kPython, "-c", c.n == 0 ? "import sys; print(sys.stdin.read().strip())"
                                                                 : script.str()},
                                  theirs, 120000, input))
            << theirs;
        while (!theirs.empty() && (theirs.back() == '\n' || theirs.back() == '\r')) theirs.pop_back();
        std::string expected = ours;
        expected.pop_back();
        EXPECT_EQ(expected, theirs) << "n " << c.n << (c.kind == Kind::Dilate ? " dilate" : " erode")
                                    << (c.square ? " square" : " along x");
    }
}

TEST(OccupancyGrid, GrowthMakesOnlyTilesThatHoldMarks)
{
    OccupancyGrid grid;
    grid.set(63, 10);  // the last column of tile 0
    const OccupancyGrid wide = OccupancyGrid::grow(grid, 2, Axis::X, Kind::Dilate);
    EXPECT_TRUE(wide.test(65, 10)) << "the marks grow into the next tile";
    EXPECT_EQ(wide.tiles().size(), 2u);
    EXPECT_EQ(OccupancyGrid::grow(grid, 1, Axis::X, Kind::Erode).tiles().size(), 0u) << "all-zero tiles are not kept";
    EXPECT_EQ(OccupancyGrid::grow(OccupancyGrid{}, 5, Axis::Y, Kind::Dilate).count(), 0u);
    EXPECT_EQ(OccupancyGrid::grow(grid, 200, Axis::X, Kind::Dilate).count(), 121u) << "n above 60 acts as 60";
    grid.set(-1, -64);
    EXPECT_EQ(grid.keys().back(), (std::array<std::int32_t, 2>{-1, -1})) << "tile -1 holds cells -64 to -1";
}

TEST(OccupancyGrid, CleaningFillsNarrowGapsAndTakesAwayNarrowParts)
{
    BuildingParams p;
    p.bldCell = 0.25;
    p.bldFillGap = 1.0;   // g = 2 cells: gaps of up to 4 cells close
    p.bldMinWidth = 0.0;  // no opening
    const auto twoBlocks = [](int gap) {
        OccupancyGrid g;
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 20; ++y) g.set(x, y), g.set(x + 20 + gap, y);
        return g;
    };
    OccupancyGrid narrow = twoBlocks(4), wide = twoBlocks(5);
    cleanOccupancy(narrow, p);
    cleanOccupancy(wide, p);
    EXPECT_TRUE(narrow.test(22, 10)) << "a gap of 2g cells is filled";
    EXPECT_FALSE(wide.test(22, 10)) << "a wider gap stays open";

    p.bldFillGap = 0;
    p.bldMinWidth = 1.0;  // w = 2: strips narrower than 5 cells go
    OccupancyGrid strips;
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 4; ++y) strips.set(x, y);     // 4 cells wide: taken away
        for (int y = 10; y < 15; ++y) strips.set(x, y);   // 5 cells wide: kept
    }
    cleanOccupancy(strips, p);
    EXPECT_FALSE(strips.test(20, 1));
    EXPECT_TRUE(strips.test(20, 12));
    EXPECT_TRUE(strips.test(0, 10)) << "a wide area keeps its corners";

    p.bldMinWidth = 0.1;  // below one cell: nothing changes
    OccupancyGrid single;
    single.set(5, 5);
    cleanOccupancy(single, p);
    EXPECT_EQ(single.count(), 1u);
}

}  // namespace
}  // namespace zelt::buildings
