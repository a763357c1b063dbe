// Water detection through the whole cloud read from disk, started as the panel's button starts it on a cloud
// loaded only in part (an overview of its octree): the shore it draws on WATER matches the search of the same
// cloud loaded whole, its summary, one undo step, a cancel that draws nothing, and the summary of a run stopped
// at the piece limit.
#include "analysis/water_detect.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/part.h"
#include "app/analysis/water_tools.h"
#include "app/analysis/water_job_records.h"
#include "app/drafting/command_host.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "scene/undo_stack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <thread>

namespace zelt {
namespace {

// Writes a small lake site to a LAS file, builds its octree and loads only part of it, then drives
// the water job through the app. A run goes from the selected sample through start() to finish(),
// which waits for the job's done flag and then has the app land the result on the test's own
// thread; waterLines() reads back what was drawn. Two tests run the real search, while the third
// hands the app a finished job built by hand. Points are held relative to cloudMin, drawn lines
// are in world coordinates, and site metres are world minus kEast and kNorth.
constexpr double kEast = 600000, kNorth = 5000000;

struct WholeWaterOfApp : test::AppFixture {
    std::string folder;
    std::shared_ptr<LoadedOctree> partial;
    void SetUp() override
    {
        AppFixture::SetUp();
        // An 80 x 80 m site every 0.25 m: a lake of radius 18 m at its middle, the ground 0.5 m above the water.
        const auto las = dir / "lake.las";
        LasFileSink sink("whole-cloud water test");
        std::string error;
        ASSERT_TRUE(sink.open(las, false, &error)) << error;
        // LAS stores coordinates as scaled 32-bit integers, so the offset keeps them small: at a
        // millimetre scale a northing of 5,000,000 m would need 5e9 steps, more than 32 bits hold.
        sink.setOffset(kEast, kNorth, 0);
        for (int j = 0; j < 320; ++j)
            for (int i = 0; i < 320; ++i) {
                // Points sit at the middle of 0.25 m squares, from 0.125 to 79.875 m, which makes
                // 320 x 320 = 102,400 points at 16 per square metre.
                const double x = 0.125 + 0.25 * i, y = 0.125 + 0.25 * j;
                const bool water = std::hypot(x - 40, y - 40) < 18;
                LasPointIn p;
                p.x = kEast + x, p.y = kNorth + y, p.z = water ? 210.0 : 210.5;
                // LAS colours have 16 bits, so the 8-bit shades are multiplied by 256; the
                // largest, 160, gives 40960 and still fits.
                p.red = std::uint16_t((water ? 40 : 150) * 256), p.green = std::uint16_t((water ? 80 : 120) * 256);
                p.blue = std::uint16_t((water ? 160 : 60) * 256);
                // 9 is water and 2 is ground in the LAS classes.
                p.classification = water ? 9 : 2;
                sink.add(p);
            }
        ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
        OctreeBuildOptions options;
        // Nodes far smaller than the 102,400 points give the tree many nodes, without which a load
        // could not stop part of the way.
        options.maxPointsPerNode = 2000;
        options.gridResolution = 16;
        folder = (dir / "lake.las.octree").string();
        ASSERT_TRUE(buildOctree(las.string(), folder, &options, nullptr, &error)) << error;
        partial = load(20000);
        // The whole suite rests on this: were all points in memory, a search of the loaded points
        // would give the same shore and prove nothing about reading from disk.
        ASSERT_LT(partial->points.size(), partial->filePoints) << "an overview only";
        list->addLoadedCloud(partial, las.string());
        list->selectCloud(0);
        app->cloudList.current = partial;
        app->analysis.settings.waterWhole = true;
        app->analysis.settings.waterCell = 0.5f;
        app->analysis.settings.waterPieceM = 0.05f;  // 50,000 points a piece: a few pieces over the lake
    }
    // Loads the same octree under a cap on the number of points: 20,000 gives the overview,
    // 10,000,000 the whole cloud. It uses EXPECT because gtest's ASSERT macros cannot return from
    // a function that has a result.
    std::shared_ptr<LoadedOctree> load(std::uint64_t budget)
    {
        auto cloud = std::make_shared<LoadedOctree>();
        std::string error;
        EXPECT_TRUE(loadOctreeAt(folder, 30, budget, cloud.get(), &error, {}, nullptr, nullptr)) << error;
        return cloud;
    }
    // The loaded points within 2 m of the lake's west part (site 30, 40) as the point selection.
    std::vector<OctPoint> selectSample()
    {
        std::vector<OctPoint> sample;
        // The mask, the count and the generation describe one selection, so they change together
        // under this lock, held until the return.
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(partial->points.size(), 0);
        int taken = 0;
        for (std::size_t i = 0; i < partial->points.size(); ++i) {
            const OctPoint& p = partial->points[i];
            // Adding cloudMin gives world coordinates, and taking off kEast and kNorth gives site
            // metres. The circle's centre is 10 m from the lake's, so its farthest point is 12 m
            // out, well inside the 18 m radius: the sample is water only.
            if (std::hypot(p.x + partial->cloudMin[0] - kEast - 30, p.y + partial->cloudMin[1] - kNorth - 40) < 2)
                app->shared.pointSelectionMask[i] = 1, ++taken, sample.push_back(p);
        }
        app->shared.selectedPointCount = taken;
        ++app->shared.selectionGeneration;
        return sample;
    }
    // Gives back the job the app now holds; it is null when none was started, and the callers then
    // show the status text as the reason.
    std::shared_ptr<WaterJob> start()
    {
        app->analysis.water.detectWater();
        return app->analysis.water.water;
    }
    std::string finish(const std::shared_ptr<WaterJob>& job)
    {
        // Waits at most 60,000 x 5 ms, about 300 s, so a job that hangs fails the test instead of
        // blocking it.
        for (int i = 0; i < 60000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(job->done.load());
        app->analysis.water.finishWater();
        return app->shared.statusText();
    }
    std::vector<std::array<std::array<double, 3>, 2>> waterLines()
    {
        std::vector<std::array<std::array<double, 3>, 2>> out;
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Drawing& d = app->shared.drawing;
        for (const draw::Entity& e : d.entities) {
            // Comparing up to the field's size stops at the terminator of the shorter name, so
            // WATER2 does not pass for WATER.
            if (e.k != draw::KindLine || std::strncmp(e.li, "WATER", sizeof e.li) != 0) continue;
            // A line holds references to its points, so the ends are looked up in the drawing and
            // copied out while the lock is held.
            const draw::DrawPoint* a = d.findPoint(e.pts[0]);
            const draw::DrawPoint* b = d.findPoint(e.pts[1]);
            out.push_back({{{a->p.x, a->p.y, a->p.z}, {b->p.x, b->p.y, b->p.z}}});
        }
        return out;
    }
};

// Distance in plan from a point to a segment, with height ignored. The projection is clamped to
// the ends: for (3, 4) and a segment from (0, 0) to (2, 0), t is 6 / 4 = 1.5, cut to 1, and the
// distance is hypot(1, 4) = 4.12. A segment of no length counts as its first point.
double toSegment(double px, double py, const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - a[0]) * dx + (py - a[1]) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (a[0] + t * dx), py - (a[1] + t * dy));
}

TEST_F(WholeWaterOfApp, APartlyLoadedCloudIsSearchedFromDiskAsTheSameCloudLoadedWhole)
{
    const std::vector<OctPoint> sample = selectSample();
    ASSERT_GE(sample.size(), 10u);
    const std::shared_ptr<WaterJob> job = start();
    ASSERT_TRUE(job) << app->shared.statusText();
    // Read before finish(), which replaces the text with the summary. The 0.05 M points a piece
    // show as 0 here.
    EXPECT_EQ(app->shared.statusText(),
              "Detect water: following the water through the whole cloud, read from disk (0 M points a piece)...");
    ASSERT_TRUE(job->progress);
    const std::string status = finish(job);
    const std::regex summary(
        R"(Detect water \(whole cloud\): (\d+) segments on WATER, 0 drawn before replaced \(Ctrl\+Z undoes\) -- )"
        R"((\d+) pieces of (\d+) m read from disk \((\d+\.\d) M points\), level 210\.00 to 210\.00 m \(\d+\.\d s\); )"
        R"(from lake\.las)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(status, m, summary)) << status;
    const auto lines = waterLines();
    EXPECT_EQ(std::to_string(lines.size()), m[1].str());
    EXPECT_GE(std::stoi(m[2].str()), 2) << "the lake reaches into the pieces beside the first";
    // With one decimal, 0.1 M stands for at least some 50,000 points, more than the 20,000 the
    // overview may hold.
    EXPECT_GE(std::stod(m[4].str()), 0.1) << "more than the loaded overview";
    EXPECT_EQ(app->analysis.water.lastCell, 0.5);

    // The same cloud loaded whole, searched in memory by the engine: the truth, in world coordinates.
    const std::shared_ptr<LoadedOctree> whole = load(10000000);
    ASSERT_EQ(whole->points.size(), whole->filePoints);
    water::Params p;
    p.cell = 0.5f;
    water::Result truth;
    std::string error;
    // The sample came from the partial load and goes in unchanged beside the whole cloud's points,
    // so both loads must have the same cloudMin.
    ASSERT_TRUE(water::detect(sample, whole->points.data(), whole->points.size(), p, &truth, &error, nullptr)) << error;
    for (const auto& l : lines)
        for (const auto& end : l) {
            // Starting this high makes an empty truth fail the check below.
            double nearest = 1e30;
            for (const water::ShoreLine& s : truth.lines)
                for (std::size_t i = 0; i < s.points.size(); ++i) {
                    const auto& a = s.points[i];
                    // The shore is a closed ring: after the last point the index wraps to the
                    // first, so the closing edge is measured too.
                    const auto& b = s.points[(i + 1) % s.points.size()];
                    nearest = std::min(nearest, toSegment(end[0] - whole->cloudMin[0], end[1] - whole->cloudMin[1], a, b));
                }
            EXPECT_LE(nearest, 0.5) << "within a cell of the shore of the cloud loaded whole";
            EXPECT_NEAR(end[2], 210.0, 0.02);
        }

    // One undo step takes every line back.
    app->commands.undoRedo(true);
    EXPECT_TRUE(waterLines().empty());
}

TEST_F(WholeWaterOfApp, ACancelledRunDrawsNothing)
{
    selectSample();
    const std::shared_ptr<WaterJob> job = start();
    ASSERT_TRUE(job) << app->shared.statusText();
    // Cancelling only raises a flag; finish() is still needed to wait for the thread and let the
    // app clear its job.
    job->progress->cancel.store(true);
    EXPECT_EQ(finish(job), "Detect water: cancelled -- nothing was drawn");
    EXPECT_TRUE(waterLines().empty());
    EXPECT_FALSE(app->analysis.water.water) << "the next run may start";
}

TEST_F(WholeWaterOfApp, TheSummaryOfARunStoppedAtThePieceLimitSaysTheWaterGoesOn)
{
    // A finished run as its thread leaves it: one new stretch of shore, its counters, and the limit reached.
    auto job = std::make_shared<WaterJob>();
    job->whole = true;
    job->ok = true;
    job->cloud = partial;
    job->pose = list->clouds[0].pose;
    job->origin = {partial->cloudMin[0], partial->cloudMin[1], partial->cloudMin[2]};
    job->progress = std::make_shared<water::WholeProgress>();
    // Shown as 1.2 M points in the summary.
    job->progress->pointsRead.store(1234567);
    job->stats.piecesRead = 400, job->stats.side = 60, job->stats.cell = 0.5, job->stats.tolerance = 0.1;
    job->stats.levelLow = 10, job->stats.levelHigh = 10.25, job->stats.stopped = true;
    // The summary gives cells as area: 8 cells of 0.5 x 0.5 m make the 2 m2 under trees.
    job->stats.underTreesCells = 8, job->stats.interpolated = 3, job->stats.straightUnderVeg = 2;
    WaterSegment s;
    s.a = {kEast + 10, kNorth + 10, 210}, s.b = {kEast + 20, kNorth + 10, 210};
    job->segments.push_back(s);
    job->seconds = 2.5;
    job->done.store(true);
    // Takes the place of detectWater(): finishWater() picks the job up from here, so no thread
    // runs and the numbers are fixed.
    app->analysis.water.water = job;
    app->analysis.water.finishWater();
    char levels[64];
    // The job's levels are relative to the cloud's origin, so the text expected adds cloudMin's
    // height to 10 and 10.25.
    std::snprintf(levels, sizeof levels, "level %.2f to %.2f m", partial->cloudMin[2] + 10, partial->cloudMin[2] + 10.25);
    EXPECT_EQ(app->shared.statusText(),
              std::string("Detect water (whole cloud): 1 segments on WATER, 0 drawn before replaced (Ctrl+Z undoes) -- 400 "
                          "pieces of 60 m read from disk (1.2 M points), ") +
                  levels +
                  "; 2 m2 taken in under trees, 3 low-confidence stretches interpolated; 2 stretches drawn straight "
                  "under vegetation; STOPPED at 400 pieces -- the water goes on (2.5 s)");
    EXPECT_EQ(waterLines().size(), 1u);
    EXPECT_EQ(app->analysis.water.lastCell, 0.5);
}

}  // namespace
}  // namespace zelt
