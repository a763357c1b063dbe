// Meshing complete grids cell by cell and grids with holes cell by cell and from their rims: the same triangles as
// the Delaunay triangulation with the cocircular flips, and, through the contour engine, the same polylines and
// statistics bit for bit on grids with missing cells, flat areas, exact height ties, cells without a height, gaps,
// a boundary and the water level.
#include "analysis/contour_engine.h"
#include "analysis/contour_grid_cells.h"
#include "cloud/loaded_octree.h"
#include "model/cocircular_flips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace zelt {
namespace {

using Vertices = std::vector<std::array<double, 3>>;

// Heights rounded to quarter metres: flat patches, levels through vertices and cells whose diagonals tie.
double terraced(double x, double y) { return std::round(4 * (3 * std::sin(x * 0.05) + 2 * std::cos(y * 0.07))) / 4; }
double cone(double x, double y) { return 50.0 - 0.4 * std::hypot(x - 50.0, y - 50.0); }

struct GridCloud {
    double x0 = 0, y0 = 0, sx = 1, sy = 1;
    int nx = 0, ny = 0;
    std::function<double(double, double)> z = terraced;  // of the column and row numbers
    std::function<bool(int, int)> missing = [](int, int) { return false; };
    std::function<bool(int, int)> noHeight = [](int, int) { return false; };
};

std::shared_ptr<LoadedOctree> makeCloud(const GridCloud& g)
{
    auto cloud = std::make_shared<LoadedOctree>();
    for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i) {
            if (g.missing(i, j)) continue;
            const double x = g.x0 + i * g.sx, y = g.y0 + j * g.sy;
            const float z = g.noHeight(i, j) ? std::nanf("") : float(g.z(i, j));
            cloud->points.push_back({float(x), float(y), z, 0, 0, 0, 255});
        }
    return cloud;
}

struct EngineRun {
    bool ok = false;
    std::string error;
    std::vector<hgrid::ContourPoly> lines;
    hgrid::ContourStats stats;
};

EngineRun runEngine(const GridCloud& g, const hgrid::ContourParams& p, const hgrid::Boundary* boundary, bool gridCells)
{
    hgrid::ClassFilter all;
    all.fill(true);
    hgrid::BoxReader reader;
    hgrid::BoxHasPoints test;
    double lo[2], hi[2];
    EngineRun run;
    EXPECT_TRUE(hgrid::memorySource(makeCloud(g), all, {}, &reader, &test, lo, hi));
    run.ok = hgrid::makeContourLines(p, lo, hi, reader, test, boundary, {}, run.lines, run.stats, &run.error,
                                     hgrid::kMaxContourPieces, gridCells);
    return run;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expectSameRuns(const EngineRun& a, const EngineRun& b)
{
    EXPECT_EQ(a.ok, b.ok);
    EXPECT_EQ(a.error, b.error);
    const hgrid::ContourStats &s = a.stats, &t = b.stats;
    EXPECT_EQ(s.blocks, t.blocks);
    EXPECT_EQ(s.pointsInBlocks, t.pointsInBlocks);
    EXPECT_EQ(s.triangles, t.triangles);
    EXPECT_EQ(s.pieces, t.pieces);
    EXPECT_EQ(s.levels, t.levels);
    EXPECT_EQ(s.polylines, t.polylines);
    EXPECT_EQ(s.polylinePoints, t.polylinePoints);
    EXPECT_EQ(s.openEnds, t.openEnds);
    EXPECT_EQ(s.edgeTriangles, t.edgeTriangles);
    EXPECT_TRUE(sameBits(s.gapLength, t.gapLength)) << s.gapLength << " against " << t.gapLength;
    EXPECT_EQ(s.cancelled, t.cancelled);
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (std::size_t k = 0; k < a.lines.size(); ++k) {
        const hgrid::ContourPoly &l = a.lines[k], &m = b.lines[k];
        EXPECT_TRUE(sameBits(l.level, m.level) && l.major == m.major && l.closed == m.closed && sameBits(l.area, m.area))
            << "line " << k;
        ASSERT_EQ(l.points.size(), m.points.size()) << "line " << k;
        for (std::size_t i = 0; i < l.points.size(); ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(sameBits(l.points[i][std::size_t(c)], m.points[i][std::size_t(c)])) << "line " << k << " point " << i;
    }
}

// The triangulation of the jittered vertices with the cocircular flips, its zero-area slivers along collinear
// rims (which the shape rules always drop) left out, each triangle's indices ascending, in order.
TriangleList triangulatedWithFlips(const Vertices& v)
{
    PlanePoints jittered(v.size()), plan(v.size());
    std::vector<double> heights(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto j = hgrid::meshJitter(float(v[i][0]), float(v[i][1]));
        jittered[i] = {v[i][0] + 1e-6 * j[0], v[i][1] + 1e-6 * j[1]};
        plan[i] = {v[i][0], v[i][1]};
        heights[i] = v[i][2];
    }
    TriangleList flipped = delaunay2d(jittered);
    flipNearCocircular(flipped, plan, heights, {}, 1e-6, true);
    TriangleList kept;
    for (auto t : flipped) {
        const glm::dvec2 a = plan[t[0]], b = plan[t[1]], q = plan[t[2]];
        if ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) == 0) continue;
        std::sort(t.begin(), t.end());
        kept.push_back(t);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

TEST(ContourGridCells, AGridIsCompleteOnlyWhenEveryColumnHoldsTheSameRows)
{
    auto grid = [](int nx, int ny, const std::function<bool(int, int)>& skip) {
        Vertices v;
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                if (!skip(i, j)) v.push_back({0.5 * i, 0.25 * j, 1.0});
        return v;
    };
    auto none = [](int, int) { return false; };
    struct Case {
        const char* name;
        Vertices v;
        std::uint32_t columns, rows;
    } cases[] = {
        {"complete 5 x 3", grid(5, 3, none), 5, 3},
        {"complete 2 x 2", grid(2, 2, none), 2, 2},
        {"one column", grid(1, 4, none), 0, 0},
        {"one row", grid(4, 1, none), 0, 0},
        {"a missing corner", grid(4, 3, [](int i, int j) { return i == 3 && j == 2; }), 0, 0},
        {"a missing inner point", grid(4, 4, [](int i, int j) { return i == 1 && j == 2; }), 0, 0},
        {"every column short of another row", grid(4, 4, [](int i, int j) { return j == i; }), 0, 0},
        {"a whole missing column", grid(4, 3, [](int i, int) { return i == 2; }), 4 - 1, 3},
    };
    for (const Case& c : cases) {
        const hgrid::GridShape shape = hgrid::completeGridShape(c.v);
        EXPECT_EQ(shape.columns, c.columns) << c.name;
        EXPECT_EQ(shape.rows, c.rows) << c.name;
    }
    // Columns holding the same number of rows at different heights of y are no grid.
    Vertices shifted = grid(3, 3, none);
    shifted[4][1] += 0.01;
    EXPECT_EQ(hgrid::completeGridShape(shifted).columns, 0u);
}

TEST(ContourGridCells, CellTrianglesAreTheTriangulationWithTheCocircularFlips)
{
    // Exact ties (flat rows, a constant slope along both diagonals), uneven column widths and a far origin.
    struct Case {
        const char* name;
        double x0, y0;
        std::vector<double> xs, ys;
        std::function<double(double, double)> z;
    } cases[] = {
        {"terraced", 0, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5}, [](double x, double y) { return terraced(7 * x, 9 * y); }},
        {"flat", 0, 0, {0, 1, 2, 3, 4}, {0, 1, 2, 3}, [](double, double) { return 3.0; }},
        {"both diagonals tie", 0, 0, {0, 1, 2, 3, 4}, {0, 1, 2, 3}, [](double x, double y) { return x + 0 * y; }},
        {"uneven widths", 0, 0, {0, 0.5, 2, 2.25, 4}, {0, 1, 1.5, 3.5}, [](double x, double y) { return x * y - x * x; }},
        {"far origin", 412345.5f, -98765.25f, {0, 0.5, 1, 1.5, 2, 2.5}, {0, 0.5, 1, 1.5}, [](double x, double y) { return std::sin(x) + y; }},
    };
    for (const Case& c : cases) {
        Vertices v;
        for (double x : c.xs)
            for (double y : c.ys) v.push_back({double(float(c.x0 + x)), double(float(c.y0 + y)), double(float(c.z(x, y)))});
        const hgrid::GridShape shape = hgrid::completeGridShape(v);
        ASSERT_EQ(shape.columns, c.xs.size()) << c.name;
        TriangleList cells = hgrid::gridCellTriangles(v, shape, -1e300, -1e300, 1e300, 1e300);

        // The triangulation also fills the hull's edges with slivers of collinear points, which no cell has.
        std::sort(cells.begin(), cells.end());
        EXPECT_EQ(cells, triangulatedWithFlips(v)) << c.name;
    }
}

TEST(ContourGridCells, AGridWithHolesMeshesItsFullCellsAndItsRimsLikeTheTriangulationWithTheCocircularFlips)
{
    // Nodes of a 14 x 12 grid left out: missing nodes lone and in squares (whose rims are eight and twelve points
    // on one circle), a full region with nodes inside it, a lone full cell, an L of full cells, ragged edges.
    const auto lone = [](int i, int j) { return i == 4 && j == 5; };
    const auto square = [](int i, int j) { return i >= 3 && i <= 4 && j >= 3 && j <= 4; };
    const auto squares = [](int i, int j) { return (i >= 2 && i <= 3 && j >= 2 && j <= 3) || (i >= 7 && i <= 9 && j >= 5 && j <= 7); };
    const auto loneCell = [](int i, int j) { return !(i >= 5 && i <= 6 && j >= 4 && j <= 5) && (i + j) % 3 != 0; };
    const auto ell = [](int i, int j) { return !((i >= 2 && i <= 4 && j >= 2 && j <= 8) || (i >= 2 && i <= 10 && j >= 2 && j <= 4)); };
    const auto ragged = [](int i, int j) { return j > 9 - (i * 7) % 4 || i * j % 11 == 5; };
    const auto speckled = [](int i, int j) { return (i * 7 + j * 13) % 5 == 0; };
    struct Case {
        const char* name;
        std::function<bool(int, int)> missing;
        double x0, y0, sx, sy;
        std::function<double(double, double)> z;
    } cases[] = {
        {"a lone missing node", lone, 0, 0, 1, 1, [](double x, double y) { return terraced(7 * x, 9 * y); }},
        {"a missing square", square, 0, 0, 1, 1, [](double x, double y) { return terraced(5 * x, 3 * y); }},
        {"two missing squares, flat", squares, 0, 0, 1, 1, [](double, double) { return 3.0; }},
        {"two missing squares, a slope along both diagonals", squares, 0, 0, 1, 1, [](double x, double) { return x; }},
        {"a lone full cell", loneCell, 0, 0, 1, 1, [](double x, double y) { return x * y - x * x; }},
        {"an L of full cells", ell, 0, 0, 1, 1, [](double x, double y) { return std::sin(x) + y; }},
        {"ragged edges at a far origin", ragged, 412345.5f, -98765.25f, 0.5, 0.5, [](double x, double y) { return terraced(9 * x, 4 * y); }},
        {"speckled, 5 ft cells", speckled, 2.5, 2.5, 5, 5, [](double x, double y) { return terraced(x, y); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vertices v;
        for (int i = 0; i < 14; ++i)
            for (int j = 0; j < 12; ++j)
                if (!c.missing(i, j))
                    v.push_back({double(float(c.x0 + i * c.sx)), double(float(c.y0 + j * c.sy)), double(float(c.z(i, j)))});
        TriangleList partial;
        ASSERT_TRUE(hgrid::partialGridTriangles(v, 1e-6, -1e300, -1e300, 1e300, 1e300, partial, 1.0));
        TriangleList kept;
        for (const auto& t : partial) {
            const double ax = v[t[0]][0], ay = v[t[0]][1];
            if ((v[t[1]][0] - ax) * (v[t[2]][1] - ay) - (v[t[1]][1] - ay) * (v[t[2]][0] - ax) == 0) continue;
            EXPECT_TRUE(t[0] < t[1] && t[1] < t[2]);
            kept.push_back(t);
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, triangulatedWithFlips(v));
    }
    // A complete grid, points off the nodes, or rims holding most points are not taken.
    Vertices complete, offNodes, mostlyRim;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j) {
            complete.push_back({double(i), double(j), 1.0});
            offNodes.push_back({i + 0.01 * j, double(j), 1.0});
            if ((i + j) % 2 == 0) mostlyRim.push_back({double(i), double(j), 1.0});
        }
    TriangleList untouched{{0, 1, 2}};
    for (const Vertices* v : {&complete, &offNodes, &mostlyRim}) {
        EXPECT_FALSE(hgrid::partialGridTriangles(*v, 1e-6, -1e300, -1e300, 1e300, 1e300, untouched));
        EXPECT_EQ(untouched, (TriangleList{{0, 1, 2}}));
    }
}

TEST(ContourGridCells, TheEngineDrawsTheSameLinesWhicheverWayItMeshesAGrid)
{
    hgrid::ContourParams fine;  // smoothing and thinning as a user runs it, blocks of 60 m read 3 m round
    fine.minor = 0.5;
    fine.major = 2.5;
    fine.spacing = 1;
    fine.blockSize = 60;
    fine.margin = 3;
    hgrid::ContourParams sharp = fine;
    sharp.smoothPasses = 0;
    sharp.thin = 0;

    GridCloud complete;
    complete.nx = 300, complete.ny = 260;
    GridCloud holes = complete;  // cut-out patches in some blocks, a slot, lone cells without a height
    holes.missing = [](int i, int j) { return ((i / 7) % 5 == 2 && (j / 9) % 4 == 1 && i < 150) || (i > 200 && i < 230 && j > 40 && j < 47); };
    holes.noHeight = [](int i, int j) { return i % 37 == 5 && j % 11 == 3 && j > 150; };
    GridCloud offset = complete;  // a far, uneven origin: columns whose float spacing is not exactly 0.5
    offset.x0 = 1234.37, offset.y0 = -876.55, offset.sx = offset.sy = 0.5;
    offset.nx = 400, offset.ny = 300;
    GridCloud coneGrid;
    coneGrid.sx = coneGrid.sy = 0.5, coneGrid.nx = coneGrid.ny = 201;
    coneGrid.z = [](double i, double j) { return cone(i * 0.5, j * 0.5); };
    GridCloud wide = holes;  // 4 m cells under a 5 m gap rule: every diagonal bridges a gap
    wide.sx = wide.sy = 4, wide.nx = 120, wide.ny = 100;
    GridCloud wideComplete = complete;  // the same without holes, meshed cell by cell
    wideComplete.sx = wideComplete.sy = 4, wideComplete.nx = 120, wideComplete.ny = 100;
    GridCloud nearGap = wideComplete;  // 3.5 m cells: diagonals a few centimetres short of the 5 m gap rule
    nearGap.sx = nearGap.sy = 3.5;

    hgrid::ContourParams coneLines = sharp;
    coneLines.minor = 2, coneLines.major = 10, coneLines.startZ = 0.5, coneLines.spacing = 0.5;
    coneLines.blockSize = 50, coneLines.margin = 0;
    hgrid::ContourParams gaps = fine;
    gaps.spacing = 4, gaps.maxEdge = 5;
    hgrid::ContourParams nearGapLines = gaps;  // read 125 m round, the margin the defaults give
    nearGapLines.margin = 0;
    hgrid::ContourParams closeEdges = sharp;  // circles past the read box in every block of a complete grid
    closeEdges.margin = 0.1;
    hgrid::ContourParams edges = sharp;
    edges.margin = 1.5;
    hgrid::ContourParams water = fine;
    water.waterMode = true, water.waterLevel = 0.25;  // a quarter-metre terrace: vertices exactly at the level
    hgrid::ContourParams lowWater = water;
    lowWater.waterLevel = 0.3;

    hgrid::Boundary pentagon;
    const double corner[5][2] = {{20, 15}, {170, 10}, {260, 120}, {140, 240}, {15, 170}};
    for (int k = 0; k < 5; ++k)
        pentagon.segments.push_back({corner[k][0], corner[k][1], 0, corner[(k + 1) % 5][0], corner[(k + 1) % 5][1], 0});
    pentagon.computeBounds();

    struct Case {
        const char* name;
        const GridCloud& grid;
        const hgrid::ContourParams& params;
        const hgrid::Boundary* boundary;
    } cases[] = {
        {"complete, smoothed and thinned", complete, fine, nullptr},
        {"complete, sharp", complete, sharp, nullptr},
        {"missing cells and heights", holes, fine, nullptr},
        {"missing cells, sharp", holes, sharp, nullptr},
        {"far origin", offset, fine, nullptr},
        {"cone in 50 m blocks", coneGrid, coneLines, nullptr},
        {"gap rule", wide, gaps, nullptr},
        {"gap rule, read wide", wideComplete, nearGapLines, nullptr},
        {"just inside the gap rule", nearGap, nearGapLines, nullptr},
        {"triangles reaching past the read box", holes, edges, nullptr},
        {"complete, triangles reaching past the read box", complete, closeEdges, nullptr},
        {"inside a boundary", holes, fine, &pentagon},
        {"water at a terrace", complete, water, nullptr},
        {"water with holes", holes, lowWater, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineRun cells = runEngine(c.grid, c.params, c.boundary, true);
        const EngineRun triangulated = runEngine(c.grid, c.params, c.boundary, false);
        ASSERT_TRUE(triangulated.ok) << triangulated.error;
        EXPECT_GT(triangulated.stats.triangles + std::uint64_t(triangulated.stats.gapLength > 0), 0u);
        expectSameRuns(cells, triangulated);
    }
}

}  // namespace
}  // namespace zelt
