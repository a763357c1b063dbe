// The height grid's block resampling and its boundary: outline ends meet by the millimetre they round to, branches
// and open pairs count loose ends, a boundary beside the cloud is refused, and blocks of 200 m and of 50 m make the
// same points of a classified terrain whose pond is narrower than the margin.
#include "analysis/height_grid.h"
#include "cloud/loaded_octree.h"
#include "platform/child_process.h"
#include "platform/memory_info.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <random>
#include <tuple>

namespace zelt {
namespace {

using hgrid::BoundarySegment;

// Both heights are 0: these tests use outlines in plan only.
BoundarySegment seg(double x0, double y0, double x1, double y1) { return {x0, y0, 0, x1, y1, 0}; }

TEST(HeightGridBoundary, EndsMeetByTheMillimetreTheyRoundToAndBranchesCountEveryEnd)
{
    struct Case {
        const char* what;
        std::vector<BoundarySegment> segments;
        bool closed;
        unsigned loose, loops;
    };
    // 10.0002 and 10.0004 both round to 10.000 and meet, while 10.0006 rounds to 10.001 and leaves
    // two loose ends. loops counts connected groups whether closed or not, so the open pair is 1.
    // No segments at all is not closed, although nothing is loose.
    const std::vector<Case> cases = {
        {"a closed square", {seg(0, 0, 10, 0), seg(10, 0, 10, 10), seg(10, 10, 0, 10), seg(0, 10, 0, 0)}, true, 0, 1},
        {"ends at 10.0002 and 10.0004 meet",
         {seg(0, 0, 10.0002, 0), seg(10.0004, 0, 10, 10), seg(10, 10, 0, 0)}, true, 0, 1},
        {"ends at 10.0004 and 10.0006 do not, although closer",
         {seg(0, 0, 10.0004, 0), seg(10.0006, 0, 10, 10), seg(10, 10, 0, 0)}, false, 2, 1},
        // The branch counts its three ends, each far end one more.
        {"three lines in one point", {seg(0, 0, 5, 5), seg(10, 0, 5, 5), seg(5, 10, 5, 5)}, false, 6, 1},
        {"an open pair", {seg(0, 0, 5, 0), seg(5, 0, 5, 5)}, false, 2, 1},
        {"nothing", {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at 99, which no case expects, shows that both outputs are written even for the
        // empty outline.
        unsigned loose = 99, loops = 99;
        EXPECT_EQ(hgrid::closedLoops(c.segments, 0.001, &loose, &loops), c.closed) << c.what;
        EXPECT_EQ(loops, c.loops) << c.what;
        EXPECT_EQ(loose, c.loose) << c.what;
    }
}

TEST(HeightGridBoundary, TheInsideTestsAndTheClip)
{
    hgrid::Boundary b;
    b.segments = {seg(0, 0, 10, 0), seg(10, 0, 10, 10), seg(10, 10, 0, 10), seg(0, 10, 0, 0)};
    // The bounds are derived from the segments, so this comes after they are set and before any
    // query.
    b.computeBounds();
    EXPECT_TRUE(b.contains(5, 5));
    EXPECT_FALSE(b.contains(11, 5));
    EXPECT_FALSE(b.contains(5, -0.1));
    EXPECT_TRUE(b.overlapsBlock(-5, -5, 1, 1)) << "a segment crosses the box";
    // No segment touches this box, so looking for crossings alone would miss it.
    EXPECT_TRUE(b.overlapsBlock(2, 2, 3, 3)) << "wholly inside";
    EXPECT_FALSE(b.overlapsBlock(20, 20, 30, 30));
    // The box is min x, min y, max x, max y. The segment runs from x 0 to 10 and the box keeps 2
    // to 4, which gives the fractions 0.2 and 0.4.
    const double box[4] = {2, -1, 4, 1};
    double t0 = -1, t1 = -1;
    ASSERT_TRUE(hgrid::clipSegment(seg(0, 0, 10, 0), box, &t0, &t1));
    EXPECT_DOUBLE_EQ(t0, 0.2);
    EXPECT_DOUBLE_EQ(t1, 0.4);
    // At y 2 the segment passes above the box, whose top is y 1. The two output pointers may be
    // left out.
    EXPECT_FALSE(hgrid::clipSegment(seg(0, 2, 10, 2), box));
}

// A 120 x 90 m terrain of ground (class 2) under shrubs (3 to 5), with a dry hole 6 m across (a pond).
struct Terrain {
    std::shared_ptr<LoadedOctree> cloud = std::make_shared<LoadedOctree>();
    Terrain()
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> ux(0, 120), uy(0, 90), jitter(0, 1);
        for (int i = 0; i < 120000; ++i) {
            const float x = ux(rng), y = uy(rng);
            // Skips ground and plants alike, so the disc of radius 3 m holds no points of any
            // class.
            if (std::hypot(x - 61.0f, y - 40.0f) < 3.0f) continue;
            const float ground = 100 + 0.05f * x + 2 * std::sin(y / 15);
            // Every fifth draw is a plant, 0.5 to 3.5 m above the ground. Its class follows i: 0
            // gives 3, 5 gives 5, 10 gives 4. points and classes must be pushed together, since
            // they match by index.
            const bool plant = i % 5 == 0;
            cloud->points.push_back({x, y, ground + (plant ? 0.5f + 3 * jitter(rng) : 0.0f), 120, 110, 90, 255});
            cloud->classes.push_back(plant ? std::uint8_t(3 + i % 3) : std::uint8_t(2));
        }
    }
};

using Sample = std::tuple<std::int64_t, std::int64_t, float, float, float, int, int>;

// Resamples the terrain's ground with the given block size and returns the points sorted, so that
// runs with different blocks can be compared one by one. A refused run is reported through ok and
// error and is not a test failure here; callers that expect success must check ok or the result.
std::vector<Sample> runBlocks(const Terrain& t, double blockSize, std::string* error = nullptr,
                              const hgrid::Boundary* boundary = nullptr, bool* ok = nullptr,
                              std::string* warning = nullptr)
{
    // Only class 2 passes, so shrub heights stay out of the grid.
    hgrid::ClassFilter ground{};
    ground[2] = true;
    hgrid::BoxReader reader;
    hgrid::BoxHasPoints test;
    double lo[2], hi[2];
    EXPECT_TRUE(hgrid::memorySource(t.cloud, ground, {}, &reader, &test, lo, hi));
    ResParams p;
    p.spacing = 0.5f;
    p.interpolateEmpty = true;
    // The middle of the hole is about 3 m from the nearest ground, well within this limit, so the
    // whole hole can be filled.
    p.maxFillDistance = 8;
    std::vector<Sample> out;
    hgrid::Stats stats;
    // The counters hold pointers to these atomics, which must therefore live until the run has
    // returned.
    std::atomic<std::int32_t> total{0}, done{0};
    hgrid::Counters counters;
    counters.totalBlocks = &total;
    counters.blocksDone = &done;
    const bool r = hgrid::resampleBlocks(
        p, lo, hi, blockSize, 20, reader, test,
        [&](const std::vector<ResPoint>& pts) {
            for (const ResPoint& q : pts)
                out.emplace_back(q.cellI, q.cellJ, q.x, q.y, q.z, q.isInterpolated, q.isLimit);
        },
        counters, stats, error, boundary);
    if (ok) *ok = r;
    if (warning) *warning = stats.warning;
    // Checked only on success, because a refused run need not have gone through its blocks.
    if (r) { EXPECT_EQ(done.load(), total.load()); }
    // Points arrive block by block, in an order that depends on the block size. The tuple starts
    // with the cell indices, so sorting brings both runs into the same cell order.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(HeightGridBlocks, BlocksOf200And50MetresMakeTheSamePoints)
{
    const Terrain t;
    // A 200 m block is wider than the 120 x 90 m terrain, while 50 m blocks must put edges inside
    // it.
    const std::vector<Sample> wide = runBlocks(t, 200), narrow = runBlocks(t, 50);
    // At 0.5 m spacing the terrain has about 240 x 180 = 43200 cells.
    ASSERT_GT(wide.size(), 40000u);
    ASSERT_EQ(wide.size(), narrow.size());
    // The same cells with the same flags and positions; a filled cell's height is summed in an order that
    // follows the block's grid, so it may differ in its float's last bits.
    std::size_t exact = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const Sample &a = wide[i], &b = narrow[i];
        ASSERT_EQ(std::get<0>(a), std::get<0>(b));
        ASSERT_EQ(std::get<1>(a), std::get<1>(b));
        ASSERT_EQ(std::get<5>(a), std::get<5>(b)) << "the pond fills the same from either side of a block edge";
        ASSERT_NEAR(std::get<2>(a), std::get<2>(b), 1e-4);
        ASSERT_NEAR(std::get<3>(a), std::get<3>(b), 1e-4);
        ASSERT_NEAR(std::get<4>(a), std::get<4>(b), 1e-4);
        exact += a == b;
    }
    // The subtraction can't wrap below zero, since the size was asserted to be above 40000.
    EXPECT_GT(exact, wide.size() - 100) << "all but a few filled cells bit for bit";
    std::size_t filled = 0;
    for (const Sample& s : wide) filled += std::get<5>(s);
    // The hole covers about 28 square metres, some 113 cells of 0.25 square metres.
    EXPECT_GT(filled, 50u) << "the pond was filled";
    // Sorting has put the points of one cell next to each other, so comparing each with the one
    // before it is enough to look for a second fill.
    for (std::size_t i = 1; i < wide.size(); ++i)
        ASSERT_FALSE(std::get<0>(wide[i]) == std::get<0>(wide[i - 1]) && std::get<1>(wide[i]) == std::get<1>(wide[i - 1]) &&
                     std::get<5>(wide[i]) && std::get<5>(wide[i - 1]))
            << "no cell is filled twice";
}

TEST(HeightGridBlocks, ABlockWhoseFillGridWouldNotFitSkipsTheFillWithAWarning)
{
    const Terrain t;
    platform::setPhysicalMemoryProbe([] { return platform::PhysicalMemory{1u << 30, 1u << 20}; });  // 1 MiB free
    std::string error, warning;
    bool ok = false;
    const std::vector<Sample> made = runBlocks(t, 200, &error, nullptr, &ok, &warning);
    // The probe is global. It is reset before the first assertion, because a failing ASSERT leaves
    // the test at once and would pass the false memory figures on to later tests.
    platform::setPhysicalMemoryProbe({});
    ASSERT_TRUE(ok) << error;
    // rfind with position 0 matches only at the start, so the rest of the message is free to
    // change.
    EXPECT_EQ(warning.rfind("Empty-cell interpolation skipped: ", 0), 0u) << warning;
    ASSERT_FALSE(made.empty()) << "the measured cells are still made";
    for (const Sample& s : made) ASSERT_EQ(std::get<5>(s), 0) << "nothing is filled";
}

TEST(HeightGridBlocks, ABoundaryKeepsTheGridInsideAndOneBesideTheCloudIsRefused)
{
    const Terrain t;
    hgrid::Boundary inside;
    inside.segments = {seg(20, 20, 60, 20), seg(60, 20, 60, 60), seg(60, 60, 20, 60), seg(20, 60, 20, 20)};
    inside.computeBounds();
    bool ok = false;
    std::string error;
    const std::vector<Sample> clipped = runBlocks(t, 200, &error, &inside, &ok);
    ASSERT_TRUE(ok) << error;
    ASSERT_FALSE(clipped.empty());
    std::size_t limit = 0;
    for (const Sample& s : clipped) {
        // One grid spacing of 0.5 m is allowed beyond the outline on either side.
        EXPECT_GE(std::get<2>(s), 20 - 0.5f);
        EXPECT_LE(std::get<2>(s), 60 + 0.5f);
        limit += std::get<6>(s);
    }
    // The outline is 160 m long, so this asks for more than one point per 1.6 m of it.
    EXPECT_GT(limit, 100u) << "the outline's own points";

    hgrid::Boundary beside;
    // The triangle starts at x 500, far from a terrain that ends at x 120. The run must fail with
    // a message and not return an empty success.
    beside.segments = {seg(500, 0, 510, 0), seg(510, 0, 510, 10), seg(510, 10, 500, 0)};
    beside.computeBounds();
    EXPECT_TRUE(runBlocks(t, 200, &error, &beside, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "the boundary does not reach the cloud");
}

TEST(HeightGridBlocks, KeepLowestCellsEqualCloudComparesMinimumRaster)
{
    if (platform::findExecutable("CloudCompare").empty()) GTEST_SKIP() << "CloudCompare is not installed";
    const double s = 0.5;
    auto cloud = std::make_shared<LoadedOctree>();
    std::mt19937 rng(21);
    // Starting at 0.3 keeps the point pushed next, at 0.25, 0.25, the minimum in both x and y.
    // Cells centred on it span 0 to 0.5, which matches the floor(x / s) used for cell numbers
    // below.
    std::uniform_real_distribution<float> u(0.3f, 30.0f), noise(0, 0.4f);
    // CloudCompare centres its cells on the data's minimum: that point sits on one of our cell centres.
    cloud->points.push_back({float(0.5 * s), float(0.5 * s), 49.0f, 0, 0, 0, 255});
    for (int i = 0; i < 30000; ++i) {
        const float x = u(rng), y = u(rng);
        cloud->points.push_back({x, y, 50 + 0.1f * x - 0.05f * y + noise(rng), 0, 0, 0, 255});
    }
    // Gives all points the one class the filter below lets through, so both programs see the same
    // cloud.
    cloud->classes.assign(cloud->points.size(), 2);
    test::TempDir dir;
    const auto ascii = dir / "points.asc";
    {
        // The inner scope closes the stream, so the file is complete before the other program
        // reads it. Nine significant digits are enough to restore a float exactly.
        std::ofstream f(ascii);
        f.precision(9);
        for (const OctPoint& p : cloud->points) f << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    platform::ChildRun run;
    // env sets the Qt platform to offscreen, so the program runs without a display.
    run.argv = {"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "CloudCompare", "-SILENT", "-C_EXPORT_FMT", "ASC", "-O",
                ascii.string(), "-RASTERIZE", "-GRID_STEP", "0.5", "-PROJ", "MIN", "-OUTPUT_CLOUD"};
    run.workingDir = dir.path();
    run.timeoutMs = 120000;
    platform::ChildResult result;
    std::string error;
    ASSERT_TRUE(platform::runProcess(run, result, error)) << error;
    ASSERT_TRUE(result.succeeded()) << result.output << result.errors;
    std::map<std::pair<std::int64_t, std::int64_t>, double> theirs;
    // The output's name is chosen by CloudCompare, so the file is found by the _RASTER in it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().find("_RASTER") == std::string::npos) continue;
        std::ifstream f(entry.path());
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream in(line);
            double x, y, z;
            // A cell centre at 0.75 gives floor(1.5) = 1, the same number our cells carry. Lines
            // that don't begin with three numbers are ignored.
            if (in >> x >> y >> z) theirs[{std::int64_t(std::floor(x / s)), std::int64_t(std::floor(y / s))}] = z;
        }
    }
    // Points spread over 30 x 30 m touch about 60 x 60 = 3600 cells.
    ASSERT_GT(theirs.size(), 3000u) << result.output;

    hgrid::ClassFilter ground{};
    ground[2] = true;
    hgrid::BoxReader reader;
    hgrid::BoxHasPoints test;
    double lo[2], hi[2];
    ASSERT_TRUE(hgrid::memorySource(cloud, ground, {}, &reader, &test, lo, hi));
    ResParams p;
    p.spacing = float(s);
    p.keep = 1;  // the lowest point of each cell
    // Rejecting outliers could drop the very lowest point, which CloudCompare's MIN projection
    // keeps.
    p.rejectOutliers = false;
    p.recoverRejected = false;
    hgrid::Stats stats;
    std::map<std::pair<std::int64_t, std::int64_t>, double> ours;
    ASSERT_TRUE(hgrid::resampleBlocks(p, lo, hi, 200, 20, reader, test,
                                      [&](const std::vector<ResPoint>& pts) {
                                          for (const ResPoint& q : pts) ours[{q.cellI, q.cellJ}] = q.z;
                                      },
                                      {}, stats, &error, nullptr))
        << error;
    std::size_t compared = 0;
    for (const auto& [cell, z] : ours) {
        const auto it = theirs.find(cell);
        // Cells that only we have are skipped here; the count after the loop keeps the test from
        // passing by skipping too many.
        if (it == theirs.end()) continue;
        ++compared;
        ASSERT_NEAR(z, it->second, 0.001) << "cell " << cell.first << " " << cell.second;
    }
    EXPECT_GT(compared, ours.size() * 99 / 100) << "almost every cell is in both";
}

}  // namespace
}  // namespace zelt
