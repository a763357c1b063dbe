// The contour engine on height grids held in memory: a cone and a plane cut like GDAL's gdal_contour on the same
// grid (numpy writes it as an ESRI ASCII raster, shapely measures the Hausdorff distance), a basin's water area
// and island like gdal_contour's polygons, the same lines whatever the block size, the major rules, a flat grid
// at a level, the pieces limit and a cancel between blocks.
#include "all_points_source.h"
#include "analysis/contour_engine.h"
#include "cloud/loaded_octree.h"
#include "core/json_value.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

namespace zelt {
namespace {

using hgrid::ContourParams;
using hgrid::ContourPoly;

// A square height grid in memory with the reader, the point test and the bounds that the engine
// asks for. One grid can serve several runs with different parameters, as run changes nothing in
// it.
struct Grid {
    std::shared_ptr<LoadedOctree> cloud = std::make_shared<LoadedOctree>();
    hgrid::BoxReader reader;
    hgrid::BoxHasPoints test;
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    // Points go in row by row from the origin, so 201 points at 0.5 m span 0 to 100 m. All are of
    // class 2 and the filter lets every class through. The check is an EXPECT because gtest's
    // ASSERT macros return from the function, which a constructor does not allow.
    Grid(double spacing, int side, const std::function<double(double, double)>& z)
    {
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const double x = i * spacing, y = j * spacing;
                cloud->points.push_back({float(x), float(y), float(z(x, y)), 200, 200, 200, 255});
                cloud->classes.push_back(2);
            }
        hgrid::ClassFilter all;
        all.fill(true);
        EXPECT_TRUE(hgrid::memorySource(cloud, all, {}, &reader, &test, lo, hi));
    }
    bool run(const ContourParams& p, std::vector<ContourPoly>& out, hgrid::ContourStats& stats, std::string* error = nullptr,
             const hgrid::Counters& counters = {}, std::uint64_t maxPieces = hgrid::kMaxContourPieces) const
    {
        return hgrid::makeContourLines(p, lo, hi, reader, test, nullptr, counters, out, stats, error, maxPieces);
    }
};

// The peak of 50 m stands at (50, 50). On the 100 m grid the surface falls to 30 m at the middle
// of each side and to about 21.7 m in the corners, so levels above 30 close into rings and lower
// ones run out of the grid.
double cone(double x, double y) { return 50.0 - 0.4 * std::hypot(x - 50.0, y - 50.0); }
double plane(double x, double y) { return 10.0 + 0.03 * x + 0.02 * y; }
// A bowl rising 0.2 m per metre from (50, 50) with a 10 m bump at (40, 50). At a water level of 6
// the shore has a radius of 30 m and the bump's top, 2 + 10 = 12 m, stands out as an island about
// 3 m in radius.
double basin(double x, double y)
{
    return 0.2 * std::hypot(x - 50.0, y - 50.0) + std::max(0.0, 10.0 - 2.0 * std::hypot(x - 40.0, y - 50.0));
}

// Smoothing and thinning are off, so the lines are the bare cuts through the mesh and can be
// compared with another program's. Levels fall at 0.5, 2.5, 4.5 and so on; tests change single
// fields of their copy.
ContourParams sharpLines()
{
    ContourParams p;
    p.minor = 2;
    p.major = 10;
    p.startZ = 0.5;
    p.spacing = 0.5;
    p.smoothPasses = 0;
    p.thin = 0;
    return p;
}

// Groups the lines by level into an object such as {"2.500000":[[[x,y],[x,y]]]}, a list of lines
// for each level. The map holds pointers into the caller's vector, which must not change
// meanwhile.
std::string linesJson(const std::vector<ContourPoly>& lines)
{
    std::map<double, std::vector<const ContourPoly*>> byLevel;
    for (const ContourPoly& l : lines) byLevel[l.level].push_back(&l);
    std::string out = "{";
    for (const auto& [level, list] : byLevel) {
        // The opening brace alone has length 1, so a longer text means that a level was already
        // written and a comma is due.
        if (out.size() > 1) out += ",";
        out += "\"" + std::to_string(level) + "\":[";
        for (std::size_t k = 0; k < list.size(); ++k) {
            out += k ? ",[" : "[";
            for (std::size_t i = 0; i < list[k]->points.size(); ++i) {
                // On these 100 m grids the longest entry, a comma and two numbers like 100.000000
                // in brackets, takes 24 characters; snprintf would cut a longer one and break the
                // JSON.
                char xy[64];
                std::snprintf(xy, sizeof xy, "%s[%.6f,%.6f]", i ? "," : "", list[k]->points[i][0], list[k]->points[i][1]);
                out += xy;
            }
            out += "]";
        }
        out += "]";
    }
    return out + "}";
}

TEST(ContourEngineAgainstGdal, AConeAndAPlaneCutLikeGdalContourAndABasinsWaterLikeItsPolygons)
{
    if (platform::findExecutable("gdal_contour").empty()) GTEST_SKIP() << "gdal_contour is not installed";
    const double s = 0.5;
    const int side = 201;
    std::vector<ContourPoly> coneLines, planeLines, water;
    hgrid::ContourStats stats;
    std::string error;
    ASSERT_TRUE(Grid(s, side, cone).run(sharpLines(), coneLines, stats, &error)) << error;
    EXPECT_GT(coneLines.size(), 5u);
    stats = {};
    ASSERT_TRUE(Grid(s, side, plane).run(sharpLines(), planeLines, stats, &error)) << error;
    ContourParams wp = sharpLines();
    wp.waterMode = true;
    wp.waterLevel = 6;
    // Without water mode two zero intervals are refused; here they leave the shore at 6 m as the
    // only thing to draw.
    wp.minor = wp.major = 0;
    stats = {};
    ASSERT_TRUE(Grid(s, side, basin).run(wp, water, stats, &error)) << error;
    double area = 0;
    int islands = 0, lakes = 0;
    // Rings carry signed areas, islands negative, so the plain sum is the water less the island:
    // roughly 2827 - 28 = 2799 m2 here.
    for (const ContourPoly& r : water) {
        area += r.area;
        (r.area < 0 ? islands : lakes) += 1;
    }
    EXPECT_EQ(lakes, 1);
    EXPECT_EQ(islands, 1);

    test::TempDir dir;
    const auto json = dir / "ours.json";
    {
        // The inner block ends the stream's life, which flushes and closes the file before Python
        // opens it.
        std::ofstream f(json);
        f << "{\"spacing\":" << s << ",\"side\":" << side << ",\"minor\":2,\"start\":0.5,\"water_level\":6,"
          << "\"surfaces\":{\"cone\":" << linesJson(coneLines) << ",\"plane\":" << linesJson(planeLines) << "}}";
    }
    platform::ChildRun run;
    run.argv = {"/usr/bin/python3", (test::sourceDir() / "tests/analysis/data/outside/gdal_contour_compare.py").string(),
                json.string()};
    run.timeoutMs = 180000;
    platform::ChildResult result;
    ASSERT_TRUE(platform::runProcess(run, result, error)) << error;
    // A missing Python module skips the test; any other failure of the script fails it on the
    // check below.
    if (!result.succeeded() && result.errors.find("No module named") != std::string::npos)
        GTEST_SKIP() << "numpy or shapely is not installed";
    ASSERT_TRUE(result.succeeded()) << result.output << result.errors;
    JsonValue theirs;
    ASSERT_TRUE(JsonValue::parse(result.output, theirs)) << result.output;
    // The lines may lie up to half a cell apart, 0.25 m, since the two programs need not
    // interpolate alike between the grid's points.
    EXPECT_LE(theirs.get("cone").number(1e9), s / 2 + 1e-6) << result.output;
    EXPECT_LE(theirs.get("plane").number(1e9), s / 2 + 1e-6) << result.output;
    const JsonValue& w = theirs.get("water");
    ASSERT_EQ(w.size(), 2u) << result.output;
    EXPECT_NEAR(area, w.at(0).number(0), 0.01 * area) << "water less the island, m2";
    EXPECT_EQ(islands, int(w.at(1).number(-1)));
}

// Blocks of 50 m put seams across the 100 m grid and a block of 2000 m has none. Smoothing and
// thinning are on, so a seam that disturbed either of them would move points and show up.
TEST(ContourEngine, BlocksOf50And2000MetresGiveTheSamePolylines)
{
    const Grid g(0.5, 201, cone);
    ContourParams p = sharpLines();
    p.smoothPasses = 2;
    p.thin = 0.05;
    std::vector<ContourPoly> a, b;
    hgrid::ContourStats sa, sb;
    p.blockSize = 50;
    ASSERT_TRUE(g.run(p, a, sa));
    p.blockSize = 2000;
    ASSERT_TRUE(g.run(p, b, sb));
    EXPECT_GT(sa.blocks, 1);
    EXPECT_EQ(sb.blocks, 1);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(sa.triangles, sb.triangles);
    // Lines may be walked from another start: compare each level's point sets.
    auto key = [](const std::vector<ContourPoly>& lines) {
        std::map<double, std::multiset<std::pair<double, double>>> out;
        for (const ContourPoly& l : lines)
            for (const auto& q : l.points) out[l.level].insert({std::round(q[0] * 1e6), std::round(q[1] * 1e6)});
        return out;
    };
    EXPECT_TRUE(key(a) == key(b));
    std::size_t rings = 0;
    for (const ContourPoly& l : a) {
        // An open contour has to start on the rim, at 0 or 100, so its first point is enough to
        // tell. Level 30.5 has a radius of 19.5 / 0.4 = 48.75 m and closes; level 28.5 would need
        // 53.75 m and breaks into arcs.
        const bool atEdge = std::min({l.points.front()[0], l.points.front()[1]}) < 1e-6 ||
                            std::max({l.points.front()[0], l.points.front()[1]}) > 100 - 1e-6;
        EXPECT_EQ(l.closed, !atEdge) << "a cone's contours are rings unless they run out of the grid";
        if (l.closed) { EXPECT_EQ(l.points.front(), l.points.back()); }
        rings += l.closed;
    }
    // The levels from 30.5 to 48.5 in steps of 2 make ten full rings.
    EXPECT_GT(rings, 8u);
}

// The function takes the number of a level counted in minor steps, not its height, and negative
// numbers follow the same rule as positive ones.
TEST(ContourEngine, TheMajorRules)
{
    ContourParams p;
    p.minor = 1, p.major = 5;
    for (int g : {-10, -5, 0, 5, 10}) EXPECT_TRUE(hgrid::contourLevelIsMajor(p, g)) << g;
    for (int g : {-4, 1, 4, 6}) EXPECT_FALSE(hgrid::contourLevelIsMajor(p, g)) << g;
    p.minor = 2, p.major = 5;  // not a whole multiple: majors where g x 2 is a multiple of 5
    EXPECT_TRUE(hgrid::contourLevelIsMajor(p, 5));
    EXPECT_TRUE(hgrid::contourLevelIsMajor(p, -5));
    EXPECT_FALSE(hgrid::contourLevelIsMajor(p, 2));
    p.minor = 0;
    EXPECT_TRUE(hgrid::contourLevelIsMajor(p, 3)) << "majors only";

    const Grid g(1, 61, cone);
    ContourParams only = sharpLines();
    only.minor = 0;
    only.major = 5;
    // The start must be 0 here: with the shared start of 0.5 the remainder below would be 0.5 at
    // each level.
    only.startZ = 0;
    std::vector<ContourPoly> lines;
    hgrid::ContourStats stats;
    ASSERT_TRUE(g.run(only, lines, stats));
    ASSERT_FALSE(lines.empty());
    for (const ContourPoly& l : lines) {
        EXPECT_TRUE(l.major);
        EXPECT_NEAR(std::fmod(l.level, 5.0), 0.0, 1e-9) << "cut every 5 m";
    }
}

TEST(ContourEngine, AFlatGridAtALevelCutsNothingAndNoIntervalIsRefused)
{
    // Level 20 passes through every corner of every triangle. Such flat triangles must give no
    // pieces, or the whole mesh would be drawn; the triangle count shows that the grid was meshed
    // all the same.
    const Grid g(1, 41, [](double, double) { return 20.0; });
    ContourParams p = sharpLines();
    p.startZ = 0;
    p.minor = 1;
    std::vector<ContourPoly> lines;
    hgrid::ContourStats stats;
    std::string error;
    ASSERT_TRUE(g.run(p, lines, stats, &error)) << error;
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(stats.pieces, 0u);
    EXPECT_GT(stats.triangles, 0u);
    p.minor = p.major = 0;
    EXPECT_FALSE(g.run(p, lines, stats, &error));
    EXPECT_EQ(error, "no interval -- set the minor or the major one");
}

TEST(ContourEngine, ThePiecesLimitRefusesAndACancelBetweenBlocksStopsWithoutAText)
{
    const Grid g(0.5, 201, cone);
    ContourParams p = sharpLines();
    // The surface spans about 28.3 m, so a step of 0.05 gives some 566 levels and passes a limit
    // of 1000 pieces early. The sentence names 60 million whatever limit is handed in.
    p.minor = 0.05;
    std::vector<ContourPoly> lines;
    hgrid::ContourStats stats;
    std::string error;
    EXPECT_FALSE(g.run(p, lines, stats, &error, {}, 1000));
    EXPECT_EQ(error, "more than 60 million contour pieces -- widen the interval");
    EXPECT_LE(stats.pieces, 1001u) << "stopped before it held more";
    // A limit the lines fit in with a little room is no refusal, though the block spans far more levels.
    stats = {};
    ASSERT_TRUE(g.run(p, lines, stats));
    // A run under the default limit measures the exact number of pieces, from which the tight
    // limit is made.
    const std::uint64_t needed = stats.pieces;
    stats = {};
    error.clear();
    EXPECT_TRUE(g.run(p, lines, stats, &error, {}, needed + 50)) << error;
    EXPECT_EQ(stats.pieces, needed);

    std::atomic<bool> cancel{false};
    // The counters only point at these atomics, so they have to outlive the engine's run.
    std::atomic<std::int32_t> total{0}, done{0};
    hgrid::Counters counters;
    counters.cancel = &cancel;
    counters.totalBlocks = &total;
    counters.blocksDone = &done;
    // The read itself still succeeds after the flag is set, so the stop comes from the engine's
    // own check and not from a failed read.
    hgrid::BoxReader cancelling = [&](const double* lo, const double* hi, std::vector<OctPoint>* out, std::string* e) {
        cancel = true;  // the user presses Cancel while the first block is read
        return g.reader(lo, hi, out, e);
    };
    p = sharpLines();
    p.blockSize = 50;
    error.clear();
    stats = {};
    EXPECT_FALSE(hgrid::makeContourLines(p, g.lo, g.hi, cancelling, g.test, nullptr, counters, lines, stats, &error));
    EXPECT_TRUE(stats.cancelled);
    // An empty sentence is how a caller tells a cancel from an error, as both return false. The
    // block under way is finished and counted.
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(done.load(), 1);
    EXPECT_GT(total.load(), 1);
}

TEST(ContourEngine, ALevelAlongAMeshEdgeIsOneLineAndThroughAPeakNone)
{
    // Two triangles share the edge A-B at the level 5; their third corners lie below it. A peak E at 7 m beside
    // them touches the level 7 with a single corner.
    auto cloud = std::make_shared<LoadedOctree>();
    // A and B are 2 m apart and C and D 3 m, and D lies outside the circle through A, B and C, so
    // the Delaunay mesh joins A to B and gives the two triangles meant.
    for (const OctPoint& q : {OctPoint{0, 0, 5}, OctPoint{2, 0, 5}, OctPoint{1, -1.5f, 4}, OctPoint{1, 1.5f, 4}})
        cloud->points.push_back(q);
    cloud->classes.assign(cloud->points.size(), 2);
    auto source = std::make_unique<AllPointsSource>(cloud);
    ASSERT_TRUE(source->ok);
    ContourParams p = sharpLines();
    p.minor = 1, p.major = 0, p.startZ = 0;
    std::vector<ContourPoly> lines;
    hgrid::ContourStats stats;
    std::string error;
    ASSERT_TRUE(hgrid::makeContourLines(p, source->lo, source->hi, source->reader, source->test, nullptr, {}, lines, stats,
                                        &error))
        << error;
    EXPECT_EQ(stats.triangles, 2u);
    // Both third corners lie below the level, so the shared edge is cut once from each side;
    // joining must drop the double, or the line would run there and back.
    EXPECT_EQ(stats.pieces, 2u) << "each triangle cuts the shared edge";
    ASSERT_EQ(lines.size(), 1u) << "the two pieces are one edge";
    ASSERT_EQ(lines[0].points.size(), 2u);
    EXPECT_FALSE(lines[0].closed);
    EXPECT_EQ(stats.openEnds, 2u);
    EXPECT_DOUBLE_EQ(lines[0].level, 5);

    lines.clear();
    stats = {};
    p.startZ = 1;  // levels at ..., 4, 5, ...: the level 4 goes through C and D only, each a single corner
    p.minor = 1;
    // Level 3 now runs along A-B with both third corners above it. As no piece at all is expected,
    // an edge on a level counts only for a triangle that lies below it.
    cloud->points[0].z = cloud->points[1].z = 3;  // A and B below: C and D are peaks of their triangles at 4
    // The source is made afresh so that its bounds and points come from the changed heights.
    source = std::make_unique<AllPointsSource>(cloud);
    ASSERT_TRUE(source->ok);
    ASSERT_TRUE(hgrid::makeContourLines(p, source->lo, source->hi, source->reader, source->test, nullptr, {}, lines, stats,
                                        &error))
        << error;
    EXPECT_EQ(stats.pieces, 0u) << "a level through a corner whose other corners are below cuts nothing";
    EXPECT_TRUE(lines.empty());
}

TEST(ContourEngine, ThinningKeepsEndsAndDropsSmallClosedRings)
{
    std::vector<std::array<double, 3>> line = {{0, 0, 0}, {1, 0.001, 0}, {2, 0, 0}, {3, 1, 0}};
    // The second point lies 0.001 off the straight line between its neighbours, under the 0.01
    // tolerance, and goes. The third is about 0.63 away from the line joining the ends and stays.
    hgrid::thinPolyline(line, 0.01, false);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[1][0], 2);
    std::vector<std::array<double, 3>> ring = {{0, 0, 0}, {1, 0, 0}, {1, 0.001, 0}, {0, 0.001, 0}, {0, 0, 0}};
    // The ring is only 0.001 wide, so thinning leaves fewer than 4 points. With the first point
    // repeated at the end, 4 is the least that can enclose an area, and the vector is emptied
    // instead of keeping a collapsed ring.
    hgrid::thinPolyline(ring, 0.01, true);
    EXPECT_TRUE(ring.empty()) << "a closed line under 4 points is dropped";
}

}  // namespace
}  // namespace zelt
