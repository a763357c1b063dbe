/*
 * Runs the boundary trace on small clouds built from lists of grid cells, so loop counts, areas
 * and heights can be worked out by hand. The steps beneath it, such as filling voids and the
 * distance transform, are also called directly and compared with slow, plain reference versions.
 * One test hands the same cells to an outside Python script and compares total areas. Random
 * scenes use fixed seeds, so the generator gives the same numbers on each run.
 */
#include "analysis/boundary_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "cloud/outside_python.h"

namespace zelt {
namespace {

// A cloud with one point at the centre of each listed cell of side s (cells counted from the origin), plus one
// point at (0, 0) so the grid's cells line up with those.
LoadedOctree cellCloud(const std::vector<std::pair<int, int>>& cells, float s, float z = 5.0f)
{
    // The point at the origin also occupies cell (0, 0), whether or not that cell is listed, and
    // it adds one to the number of points a mask must cover.
    LoadedOctree cloud;
    cloud.points.push_back(OctPoint{0, 0, z});
    // The half cell keeps a point as far as possible from the cell borders, so rounding cannot
    // move it into a neighbour.
    for (const auto& [x, y] : cells) cloud.points.push_back(OctPoint{(float(x) + 0.5f) * s, (float(y) + 0.5f) * s, z});
    return cloud;
}

// Cells come column by column with y running fastest. LoopsOfSmallFootprints relies on this order
// when it removes a cell by its index.
std::vector<std::pair<int, int>> block(int x0, int y0, int w, int h)
{
    std::vector<std::pair<int, int>> cells;
    for (int x = x0; x < x0 + w; ++x)
        for (int y = y0; y < y0 + h; ++y) cells.push_back({x, y});
    return cells;
}

TEST(BoundaryTrace, RefusalsInTheirOrder)
{
    // The centre cell of this block is 3 cells from the nearest empty one, so the offset of -3 in
    // the last case leaves nothing.
    const LoadedOctree cloud = cellCloud(block(0, 0, 5, 5), 1.0f);
    LoadedOctree empty;
    LoadedOctree wide;
    // Two far corners are enough, as the grid size follows from the extent: 10000 / 0.001 is
    // 10000000 cells a side, and the expected message has 3 more. 10000003 squared is the
    // 100000060.0 million it reports.
    wide.points = {OctPoint{0, 0, 0}, OctPoint{10000, 10000, 0}};
    const std::vector<std::uint8_t> noneSelected(cloud.points.size(), 0);
    struct Case {
        const LoadedOctree* cloud;
        float sample, offset;
        bool masked;
        const char* message;
    } cases[] = {
        {&empty, 1, 0, false, "the cloud has no points"},
        {&cloud, 0, 0, false, "sample length must be greater than zero"},
        {&cloud, 0.001f, 4.1f, false, "offset is over 4096 cells -- use a larger sample length"},
        {&cloud, 1, 0, true, "no points to trace -- everything is hidden, or the selection is empty"},
        {&wide, 0.001f, 0, false,
         "sample length 0.001 needs a 10000003 x 10000003 grid (100000060.0 M cells, cap 4.2 M) -- use a larger "
         "sample length"},
        {&cloud, 1, -3, false, "the negative offset erased the whole footprint -- use a smaller offset"},
    };
    for (const Case& c : cases) {
        BoundaryResult result;
        std::string err;
        // An empty span means no mask at all, whereas a mask of zeros selects nothing and is
        // refused. The case with offset 4.1 asks for 4100 cells and would also exceed the grid
        // cap, so its message shows that the offset is checked first.
        EXPECT_FALSE(traceBoundary(*c.cloud, {}, c.masked ? std::span<const std::uint8_t>(noneSelected) : std::span<const std::uint8_t>(),
                                   BoundaryOptions{c.sample, c.offset}, &result, &err));
        EXPECT_EQ(err, c.message);
    }
    std::string err;
    EXPECT_FALSE(traceBoundary(cloud, {}, {}, {}, nullptr, &err));
    EXPECT_EQ(err, "no output");
    // An offset of exactly 4096 cells passes that check (it then meets the grid cap).
    BoundaryResult result;
    EXPECT_FALSE(traceBoundary(cloud, {}, {}, BoundaryOptions{0.001f, 4.096f}, &result, &err));
    // Searching backwards from position 0 can only match at the start, so this tests the beginning
    // of the message and leaves the grid size open.
    EXPECT_EQ(err.rfind("sample length 0.001 needs a", 0), 0u) << err;
}

TEST(BoundaryTrace, LoopsOfSmallFootprints)
{
    BoundaryResult result;
    std::string err;
    // One cell is below the noise threshold.
    EXPECT_FALSE(traceBoundary(cellCloud({}, 1.0f), {}, {}, BoundaryOptions{1.0f, 0}, &result, &err));
    EXPECT_EQ(err, "every traced loop was smaller than the noise threshold -- try a larger sample length");
    // A 2 x 2 block (the point at the origin lies in it): one loop of area 4, at the points' height.
    ASSERT_TRUE(traceBoundary(cellCloud(block(0, 0, 2, 2), 1.0f), {}, {}, BoundaryOptions{1.0f, 0}, &result, &err)) << err;
    ASSERT_EQ(result.loops.size(), 1u);
    EXPECT_DOUBLE_EQ(result.loops[0].area, 4.0);
    EXPECT_TRUE(result.loops[0].outer);
    for (float z : result.loops[0].zs) EXPECT_FLOAT_EQ(z, 5.0f);
    // The comma belongs to the check: it tells the singular "1 loop, " from a plural.
    EXPECT_EQ(result.summary.rfind("1 loop, ", 0), 0u) << result.summary;
    EXPECT_NE(result.summary.find("0 interior voids filled"), std::string::npos) << result.summary;
    // Two pieces apart: the larger is outer. A ring of 3 x 3 around one empty cell fills one void.
    std::vector<std::pair<int, int>> cells = block(0, 0, 3, 3);
    // Index 4 is column 1, row 1 of the 3 x 3 block, its middle cell.
    cells.erase(cells.begin() + 4);
    for (const auto& c : block(10, 0, 2, 2)) cells.push_back(c);
    ASSERT_TRUE(traceBoundary(cellCloud(cells, 1.0f), {}, {}, BoundaryOptions{1.0f, 0}, &result, &err)) << err;
    ASSERT_EQ(result.loops.size(), 2u);
    // The ring has 8 cells, and the filled middle makes the area 9. The larger piece is expected
    // first in the list.
    EXPECT_DOUBLE_EQ(result.loops[0].area, 9.0);
    EXPECT_TRUE(result.loops[0].outer);
    EXPECT_FALSE(result.loops[1].outer);
    EXPECT_EQ(result.summary.rfind("2 loops, ", 0), 0u) << result.summary;
    EXPECT_NE(result.summary.find("1 interior void filled"), std::string::npos) << result.summary;
    // A mask and a filter leave points out.
    std::vector<std::uint8_t> mask(cells.size() + 1, 1);
    ASSERT_TRUE(traceBoundary(cellCloud(cells, 1.0f), [](float x, float, float) { return x < 5; }, mask,
                              BoundaryOptions{1.0f, 0}, &result, &err));
    EXPECT_EQ(result.loops.size(), 1u);
}

TEST(BoundaryTrace, OffsetsGrowBySidesAndShrinkByDistance)
{
    BoundaryResult result;
    std::string err;
    // Grown by one cell: the four side neighbours of every cell, not the diagonal ones (a 4 x 4 less 4 corners).
    ASSERT_TRUE(traceBoundary(cellCloud(block(0, 0, 2, 2), 1.0f), {}, {}, BoundaryOptions{1.0f, 1.0f}, &result, &err)) << err;
    ASSERT_EQ(result.loops.size(), 1u);
    EXPECT_DOUBLE_EQ(result.loops[0].area, 12.0);
    // The added cells hold no points of their own, yet the loop around them must still carry the
    // height of the cloud.
    for (float z : result.loops[0].zs) EXPECT_FLOAT_EQ(z, 5.0f);
    // Shrunk by one cell: a 5 x 5 block keeps its inner 3 x 3.
    ASSERT_TRUE(traceBoundary(cellCloud(block(0, 0, 5, 5), 1.0f), {}, {}, BoundaryOptions{1.0f, -1.0f}, &result, &err)) << err;
    // The 16 cells of the outer ring are at distance 1 from an empty cell and go, which leaves 25
    // - 16 = 9.
    EXPECT_DOUBLE_EQ(result.loops[0].area, 9.0);
}

TEST(BoundaryTrace, CornerCuttingAndSimplification)
{
    // The loop is closed without repeating its first point. Each pass puts two points in place of
    // one, so 8 become 16 and then 32.
    std::vector<float> xs = {0, 1, 2, 2, 2, 1, 0, 0}, ys = {0, 0, 0, 1, 2, 2, 2, 1};
    chaikinSmoothLoop(xs, ys, 2);
    EXPECT_EQ(xs.size(), 32u);
    std::vector<float> two = {0, 1};
    chaikinSmoothLoop(two, two, 2);
    EXPECT_EQ(two.size(), 2u);
    std::vector<int> keep;
    simplifyPolylineRdp({0, 1, 2, 3, 4}, {0, 0.01f, 0, 1, 0}, 0.1f, keep);
    // Point 3 is 1 away from the line between the ends and is kept. Against the line from point 0
    // to point 3, point 2 is 0.63 away and is kept too. Point 1 is then only 0.01 from the line
    // between points 0 and 2, under the tolerance of 0.1, and is dropped.
    EXPECT_EQ(keep, (std::vector<int>{1, 0, 1, 1, 1}));
}

// The empty cells that no chain of side-sharing empty cells joins to the border, found by a plain flood fill.
std::vector<std::uint8_t> voidsFilledByFlood(std::vector<std::uint8_t> occ, int w, int h)
{
    std::vector<std::uint8_t> outside(occ.size(), 0);
    std::vector<std::pair<int, int>> todo;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) todo.push_back({x, y});
    while (!todo.empty()) {
        // The pair is copied, not referenced, because pop_back ends the life of the element.
        const auto [x, y] = todo.back();
        todo.pop_back();
        // Neighbours are pushed without a check, so this bounds test must come before the index is
        // computed.
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const std::size_t i = std::size_t(y * w + x);
        if (occ[i] || outside[i]) continue;
        outside[i] = 1;
        // Only side neighbours are followed, so two occupied cells that touch at a corner still
        // close the gap between them.
        todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    for (std::size_t i = 0; i < occ.size(); ++i) occ[i] = occ[i] || !outside[i];
    return occ;
}

TEST(BoundaryTrace, InteriorVoidsAreTheEmptyCellsTheBorderCannotReach)
{
    std::mt19937 rng(4);
    struct Size {
        int w, h;
    };
    // In the grids one cell wide or high each cell is on the border, so nothing may be filled, and
    // in the 3 x 3 grid only the middle cell can be a void.
    for (const Size size : {Size{200, 150}, Size{1, 40}, Size{40, 1}, Size{3, 3}, Size{97, 61}})
        for (double share : {0.3, 0.5, 0.6, 0.8}) {
            std::bernoulli_distribution occupied(share);
            std::vector<std::uint8_t> occ(std::size_t(size.w * size.h));
            for (std::uint8_t& c : occ) c = occupied(rng);
            const std::vector<std::uint8_t> want = voidsFilledByFlood(occ, size.w, size.h);
            std::uint64_t wantFilled = 0;
            // This count has to be taken before the call below, which fills occ in place.
            for (std::size_t i = 0; i < occ.size(); ++i) wantFilled += want[i] && !occ[i];
            EXPECT_EQ(fillInteriorVoids(occ, size.w, size.h), wantFilled) << size.w << "x" << size.h << " " << share;
            EXPECT_EQ(occ, want) << size.w << "x" << size.h << " " << share;
        }
}

TEST(BoundaryTrace, DistanceTransformIsExact)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 3; ++round) {
        const int w = 200, h = 200;
        // 1e20f marks a cell without a zero, and the transform replaces it with the squared
        // distance to the nearest zero.
        std::vector<float> grid(std::size_t(w * h), 1e20f);
        std::vector<std::pair<int, int>> zeros;
        std::uniform_int_distribution<int> u(0, w - 1);
        for (int i = 0; i < 30 + round * 200; ++i) {
            const int x = u(rng), y = u(rng);
            grid[std::size_t(y * w + x)] = 0;
            zeros.push_back({x, y});
        }
        squaredDistanceTransform(grid, w, h);
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; ++x) {
                float best = 1e20f;
                // The largest possible value is 2 * 199 * 199 = 79202, which a float holds
                // exactly, so the comparison needs no tolerance.
                for (const auto& [zx, zy] : zeros) best = std::min(best, float((x - zx) * (x - zx) + (y - zy) * (y - zy)));
                ASSERT_EQ(grid[std::size_t(y * w + x)], best) << x << " " << y;
            }
    }
}

TEST(BoundaryTrace, LoopAreasEqualShapelysUnionOfTheCells)
{
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> u(0, 60);
    // Discs apart from each other, with random holes inside (interior voids, filled).
    std::vector<std::pair<int, int>> cells;
    for (int blob = 0; blob < 6; ++blob) {
        // Centres are at least 30 - 4 = 26 cells apart along an axis and radii are at most 10, so
        // two discs never touch. The lowest coordinate is 12 - 10 = 2, so no cell is negative.
        const int cx = 12 + 30 * (blob % 3) + u(rng) % 5, cy = 12 + 30 * (blob / 3) + u(rng) % 5, r = 3 + u(rng) % 8;
        for (int x = cx - r; x <= cx + r; ++x)
            for (int y = cy - r; y <= cy + r; ++y) {
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                // Cells further than r - 2 from the centre are always kept, so the holes stay
                // inside a solid rim. Further in, a cell is left out when the draw is a multiple
                // of 4, about one time in four.
                if (d2 <= r * r && (d2 > (r - 2) * (r - 2) || u(rng) % 4)) cells.push_back({x, y});
            }
    }
    const float s = 0.5f;
    BoundaryResult result;
    std::string err;
    ASSERT_TRUE(traceBoundary(cellCloud(cells, s), {}, {}, BoundaryOptions{s, 0}, &result, &err)) << err;
    double ours = 0;
    for (const BoundaryLoop& loop : result.loops) ours += loop.area;
    std::ostringstream text;
    text << s << '\n' << "0 0\n";  // the cell of the point at the origin
    // The script gets the lower corner of each cell, not its centre: cell (3, 4) is written as 1.5
    // 2, while its point in the cloud is at (1.75, 2.25).
    for (const auto& [x, y] : cells) text << x * s << ' ' << y * s << '\n';
    std::string output;
    ZELT_RUN_OUTSIDE("cell_union.py", {}, text.str(), output, "shapely");
    // One cell has an area of 0.25, so the tolerance covers rounding only and a single cell too
    // many or too few fails.
    EXPECT_NEAR(ours, std::stod(output), 1e-6);
}

}  // namespace
}  // namespace zelt
