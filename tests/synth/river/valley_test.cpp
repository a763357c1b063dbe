// The valley's frame, the river's course and its distance grids, the water steps and the whole build.
#include "synth/river/builder.h"
#include "synth/river/parallel.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace zelt::synth::river {
namespace {

// Passes the parameters through the same clamp for the tests below, so a test sets just the fields
// it cares about. What it reads back may differ from what it asked for: see the 100 m site further
// down.
Scene sceneOf(Params p)
{
    Scene s;
    s.params = clampParams(p);
    return s;
}

TEST(RiverValley, DefaultCourseFrameBarsAndBridge)
{
    Scene s = sceneOf(Params{});
    Builder b(s, nullptr);
    // The builder works on the scene by reference, so results appear in both objects. The frame
    // must come before the course, since it sets the site size and the grids.
    b.makeValleyFrame();
    b.makeRiverCourse();
    // Nodes sit on both borders, so a count is length / cell + 1: 6001 nodes at 0.25 m span 1500
    // m, and 3201 span 800 m.
    EXPECT_EQ(s.nx, 6001);
    EXPECT_EQ(s.ny, 3201);
    EXPECT_EQ(s.cell, 0.25);
    // Samples lie 1 m apart in x, so 2301 of them cover 2300 m, 800 m more than the site is long.
    EXPECT_EQ(b.riverSamples, 2301);
    ASSERT_EQ(b.riverBars.size(), 2u);
    EXPECT_DOUBLE_EQ(b.riverBars[0].x, 945);
    EXPECT_DOUBLE_EQ(b.riverBars[1].x, 255);
    EXPECT_EQ(b.riverBars[0].offset, 0);
    // The size of the offset is fixed at 0.5 * 55 * 0.38 = 10.45, but its sign is left open.
    EXPECT_NEAR(std::abs(b.riverBars[1].offset), 0.5 * 55 * 0.38, 1e-12);
    EXPECT_GE(b.bridgeX, 330);
    EXPECT_LE(b.bridgeX, 480);
    // With the bridge between 330 and 480 the bench starts between 40 and 180; at 330 the floor of
    // 40 wins over 30.
    EXPECT_EQ(b.benchStartX, std::max(b.bridgeX - 300, 40.0));
    // Before any water step a node holds -1e9f as its water level, far below any ground, so a dry
    // node never looks flooded.
    EXPECT_EQ(s.waterBase[0], -1e9f);
    EXPECT_EQ(s.surfaceKind[0], 255);
    for (int k = 0; k < b.riverSamples; ++k) ASSERT_LE(std::abs(b.riverBend[std::size_t(k)]), 1.0);
}

TEST(RiverValley, PlacementKeepsOffTheBorderBuildingsAndDeepWater)
{
    Params p;
    p.siteLength = 400;
    p.siteWidth = 300;
    Scene s = sceneOf(p);
    Builder b(s, nullptr);
    b.makeValleyFrame();
    // For a third argument of 0.5 the margin to the border is 1.5 m: x = 1.5 passes and 1.49
    // fails, while y = 298.6 leaves just 1.4 m to the far side at 300.
    EXPECT_TRUE(b.canPlace(1.5, 100, 0.5));
    EXPECT_FALSE(b.canPlace(1.49, 100, 0.5));
    EXPECT_FALSE(b.canPlace(100, 298.6, 0.5));
    // The footprint grid is stored row by row in 1 m cells, so the point (50.7, 100.2) falls in
    // the marked cell (50, 100).
    b.footprint[std::size_t(100) * std::size_t(b.footprintNx) + 50] = 2;
    EXPECT_FALSE(b.canPlace(50.7, 100.2, 0.5));
    const std::uint64_t k = s.cellIndex(80, 80);
    s.waterId[k] = 1;
    // waterBase is a level, not a depth, so it is set relative to the ground. The same node passes
    // at 0.35 m of water and fails at 0.5 m.
    s.waterBase[k] = s.ground[k] + 0.35f;
    EXPECT_TRUE(b.canPlace(80, 80, 0.5)) << "shallow water does not stop a placement";
    s.waterBase[k] = s.ground[k] + 0.5f;
    EXPECT_FALSE(b.canPlace(80, 80, 0.5));
}

TEST(RiverValley, SiteExtentsCellsBarsAndLevelChanges)
{
    {
        // Requests below the limits are raised rather than refused: 100 by 100 m becomes 400 by
        // 300 m, and a 0.05 m cell becomes 0.1 m.
        Params p;
        p.siteLength = 100;
        p.siteWidth = 100;
        p.cell = 0.05;
        Scene s = sceneOf(p);
        Builder b(s, nullptr);
        b.makeValleyFrame();
        EXPECT_EQ(s.siteLength, 400);
        EXPECT_EQ(s.siteWidth, 300);
        EXPECT_EQ(s.cell, 0.1);
    }
    // On a large site the size sets the cell, whatever was asked: 20000 / 2.108 is about 9488
    // cells a side, some 90 million in all. On the 1500 by 800 m site a request of 5 is cut to 2.
    EXPECT_NEAR(groundCellFor(20000, 20000, 0.25), 2.108, 1e-3);
    EXPECT_NEAR(groundCellFor(20000, 20000, 0.05), 2.108, 1e-3);
    EXPECT_EQ(groundCellFor(1500, 800, 5), 2.0);
    // A second pair of bars appears at exactly 2250 m: four bars there, still two at 2249 m.
    for (auto [length, islands] : {std::pair{2250.0, 2u}, std::pair{2249.0, 1u}}) {
        Params p;
        p.siteLength = length;
        p.cell = 2;
        Scene s = sceneOf(p);
        Builder b(s, nullptr);
        b.makeValleyFrame();
        b.makeRiverCourse();
        EXPECT_EQ(b.riverBars.size(), 2 * islands) << length;
    }
    Params p;
    p.missions = 3;
    p.cell = 2;
    p.townDensity = 0;
    Scene s = sceneOf(p);
    Builder b(s, nullptr);
    b.makeValleyFrame();
    b.makeRiverCourse();
    // The first index of levelOffset is the water id and the second the mission. The first mission
    // is the zero reference, and the pond moves a fifth as far as the river: 0.22 * 0.2 = 0.044.
    const double river[3] = {0, 0.22, -0.132}, pond[3] = {0, 0.044, -0.0264};
    for (int m = 0; m < 3; ++m) {
        EXPECT_NEAR(s.levelOffset[1][m], river[m], 1e-12);
        EXPECT_NEAR(s.levelOffset[2][m], pond[m], 1e-12);
    }
    EXPECT_NEAR(s.maxLevelOffset, 0.22, 1e-12);
    EXPECT_EQ(b.benchEndX, b.benchStartX) << "no town, no bench";
}

// The nearest-point search of the river grids prunes blocks of the course; it must find what a search of
// every sample finds, near the river and far from it.
TEST(RiverValley, RiverGridsMatchANearestSearchOverTheWholeCourse)
{
    Params p;
    p.siteLength = 3000;
    p.siteWidth = 2400;
    p.cell = 2;
    Scene s = sceneOf(p);
    Builder b(s, nullptr);
    b.makeValleyFrame();
    b.makeRiverCourse();
    // The grids need their size before a row can be filled, and fillRiverGrids writes one row per
    // call, so just the rows compared here are computed. With 2 m spacing row 1200 is the far
    // border, y = 2400.
    for (HeightGrid* g : {&b.bankDistance, &b.centreOffset, &b.riverStation, &b.bendSide})
        g->init(b.siteLength, b.siteWidth, 2);
    for (int j : {0, 300, 611, 1200}) {
        b.fillRiverGrids(j);
        for (int i = 0; i < b.bankDistance.nx; i += 37) {
            const double x = 2.0 * i, y = 2.0 * j;
            double best = 1e300;
            int bestK = 0;
            for (int k = 0; k < b.riverSamples; ++k) {
                const double dx = b.riverX0 + k - x, dy = b.riverY[std::size_t(k)] - y;
                if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, bestK = k;
            }
            // The refinement moves the point at most along the segments beside the nearest sample.
            EXPECT_NEAR(b.riverStation.at(i, j), b.riverX0 + bestK, 1.0) << i << " " << j;
            // The samples lie on the course, so the distance to the course cannot exceed that to
            // the nearest sample, though it may be a little shorter. The stored offset is signed,
            // hence the abs.
            EXPECT_LE(std::abs(b.centreOffset.at(i, j)), std::sqrt(best) + 1e-3) << i << " " << j;
            EXPECT_GE(std::abs(b.centreOffset.at(i, j)), std::sqrt(best) - 1.0) << i << " " << j;
        }
    }
}

TEST(RiverValley, BuildIsTheSameOnOneAndFifteenWorkersAndListsItsWater)
{
    Params p;
    p.cell = 1;  // the default site, coarser
    auto build = [&](int workers) {
        // The worker count is a process-wide override; setting it to 0 afterwards keeps it from
        // leaking into other tests.
        setRiverWorkersForTesting(workers);
        Scene s = sceneOf(p);
        std::string error;
        // EXPECT is used because a failing ASSERT returns void, which a lambda returning a Scene
        // cannot do.
        EXPECT_TRUE(buildScene(s, nullptr, &error)) << error;
        setRiverWorkersForTesting(0);
        return s;
    };
    const Scene one = build(1), many = build(15);
    EXPECT_TRUE(one.ground == many.ground);
    EXPECT_TRUE(one.waterBase == many.waterBase);
    EXPECT_TRUE(one.waterId == many.waterId);
    ASSERT_EQ(one.truthLines.size(), many.truthLines.size());
    ASSERT_EQ(one.waterBodies.size(), 3u);
    EXPECT_EQ(one.waterBodies[0].name, "river (at the west end; it falls 0.220000 m per km)");
    EXPECT_EQ(one.waterBodies[0].level, 312.4);
    EXPECT_EQ(one.waterBodies[1].name, "tributary (upstream reach, falls towards the river)");
    EXPECT_EQ(one.waterBodies[2].name, "oxbow pond");
    int dry = 0, wet = 0, m2 = 0;
    for (const TruthLine& l : one.truthLines) {
        if (l.layer == "WATER_TRUTH") ++dry;
        if (l.layer == "WATER_TRUTH_M2") ++m2;
        // This counts lines of two or more points on any layer, so equality with the total below
        // means no line is empty or a single point.
        wet += l.points.size() > 1;
    }
    EXPECT_GT(dry, 0);
    EXPECT_GT(m2, 0);
    EXPECT_EQ(wet, int(one.truthLines.size()));
    // At the east end the river's surface lies 0.33 m below its level at x = 0.
    int eastRiver = 0;
    // The fall of 0.22 m per km over 1500 m gives the 0.33 m. The count after the loop makes sure
    // enough river nodes were compared, over 50 at 1 m spacing.
    for (int j = 0; j < one.ny; ++j) {
        const std::size_t k = one.node(one.nx - 1, j);
        if (one.waterId[k] != 1) continue;
        ++eastRiver;
        EXPECT_NEAR(one.waterBase[k], 312.4 - 0.33, 0.02) << j;
    }
    EXPECT_GT(eastRiver, 50);
    EXPECT_EQ(one.summary, "0 roads, 0 buildings (0 roof wings), 0 trees and 0 bushes (0 crowns), 0 vehicles, 0 poles, "
                           "0 cattle, 0 triangles");
}

// The first mission's shore lines lie within two cells of the 0 contour GDAL traces on the same water depth.
TEST(RiverValley, ShoreLinesFollowGdalsContourOfTheWaterDepth)
{
    // The shell command succeeds only when both tools are present; otherwise the test is skipped,
    // not failed.
    if (std::system("command -v gdal_contour >/dev/null && /usr/bin/python3 -c 'import shapely' 2>/dev/null") != 0)
        GTEST_SKIP() << "no gdal_contour or shapely";
    Params p;
    p.siteLength = 600;
    p.siteWidth = 400;
    p.cell = 0.5;
    Scene s = sceneOf(p);
    std::string error;
    ASSERT_TRUE(buildScene(s, nullptr, &error)) << error;
    test::TempDir dir;
    {
        // The grid format places cells by their corner while the scene has nodes, so the corner
        // moves back half a cell to centre cells on nodes. The block closes the stream, which
        // flushes the file before the script reads it.
        std::ofstream asc(dir / "depth.asc");
        asc << "ncols " << s.nx << "\nnrows " << s.ny << "\nxllcorner " << -s.cell / 2 << "\nyllcorner "
            << -s.cell / 2 << "\ncellsize " << s.cell << "\n";
        asc.precision(9);
        // Rows are written from the largest y down, as the format lists the top row first.
        for (int j = s.ny - 1; j >= 0; --j) {
            for (int i = 0; i < s.nx; ++i) {
                const std::size_t k = s.node(i, j);
                const int id = s.waterId[k];
                // Dry nodes get -1, so the 0 contour runs between wet and dry nodes. The level
                // includes the first mission's offset.
                asc << (id ? s.waterBase[k] + s.levelOffset[id][0] - s.ground[k] : -1.0) << (i + 1 < s.nx ? " " : "\n");
            }
        }
    }
    {
        std::ofstream lines(dir / "lines.txt");
        lines.precision(12);
        for (const TruthLine& l : s.truthLines) {
            if (l.layer != "WATER_TRUTH") continue;
            for (const Vec3& v : l.points) lines << v.x << " " << v.y << " ";
            lines << "\n";
        }
    }
    // The tolerance passed is two cells, here 1 m. Standard error joins the output, so a Python
    // failure shows up in the verdict text.
    FILE* pipe = popen(("/usr/bin/python3 " ZELT_SOURCE_DIR "/tests/synth/river/water_truth_check.py '" +
                        (dir / "depth.asc").string() + "' '" + (dir / "lines.txt").string() + "' " +
                        std::to_string(2 * s.cell) + " 2>&1")
                           .c_str(),
                       "r");
    ASSERT_TRUE(pipe);
    std::string verdict;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) verdict += buffer;
    pclose(pipe);
    EXPECT_EQ(verdict.rfind("ok ", 0), 0u) << verdict;
}

TEST(RiverValley, ACancelSetBeforeTheBuildStopsAfterTheWater)
{
    Params p;
    p.siteLength = 400;
    p.siteWidth = 300;
    Scene s = sceneOf(p);
    std::atomic<bool> cancel{true};
    SynthProgress progress;
    progress.cancel = &cancel;
    std::vector<std::string> phases;
    progress.progress = [&](float, const std::string& t) { phases.push_back(t); };
    std::string error;
    // The flag is already set, yet the first phase runs to its end: cancellation is noticed
    // between phases, so the scene keeps its water but gets no truth lines.
    EXPECT_FALSE(buildScene(s, &progress, &error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(phases, std::vector<std::string>{"The valley and the river..."});
    EXPECT_FALSE(s.waterBodies.empty()) << "the valley and water steps ran";
    EXPECT_TRUE(s.truthLines.empty());
}

}  // namespace
}  // namespace zelt::synth::river
