#include "render/noise_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <shared_mutex>
#include <thread>

#include "cloud/loaded_octree.h"

namespace zelt {
namespace {

// A sloped terrain (z = 0.1 x) sampled every 0.25 m over 40 x 40 m, with a bird 5 m up and a multipath return
// 2 m down somewhere inside.
std::vector<OctPoint> terrain(std::size_t& bird, std::size_t& low)
{
    std::vector<OctPoint> points;
    for (int i = 0; i < 160; ++i)
        for (int j = 0; j < 160; ++j) {
            const float x = i * 0.25f, y = j * 0.25f;
            points.push_back({x, y, 0.1f * x, 100, 100, 100, 200});
        }
    bird = 8000;
    points[bird].z += 5.0f;
    low = 17000;
    points[low].z -= 2.0f;
    return points;
}

TEST(NoiseDetection, RefusesBadInputWithItsSentence)
{
    std::size_t bird = 0, low = 0;
    const std::vector<OctPoint> points = terrain(bird, low);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        NoiseParams params;
        bool empty;
        const char* error;
    };
    // Points spanning 1024 m both ways on a 0.25 m grid need more than 2^24 cells.
    std::vector<OctPoint> wide = {{0, 0, 0}, {1024, 1024, 0}};
    for (int i = 0; i < 10; ++i) wide.push_back({float(i), 0, 0});
    const Case cases[] = {
        {{0, 1, 0.5f, 0.3f}, true, "no point cloud"},
        {{1, 1, 0.5f, 0.3f}, false, "unknown algorithm"},
        {{0, 0, 0.5f, 0.3f}, false, "the cell size must be positive"},
        {{0, -1, 0.5f, 0.3f}, false, "the cell size must be positive"},
        {{0, nan, 0.5f, 0.3f}, false, "the cell size must be positive"},
        {{0, inf, 0.5f, 0.3f}, false, "the cell size must be positive"},
        {{0, 1, -0.1f, 0}, false, "tolerances cannot be negative"},
        {{0, 1, 0, 0}, false, "both tolerances are off -- set Above and/or Below"},
    };
    for (const Case& c : cases) {
        JobProgress run;
        GroundModel model;
        NoiseResult r;
        EXPECT_FALSE(detectNoise(c.empty ? std::span<const OctPoint>() : std::span<const OctPoint>(points), {}, c.params, 0,
                                 run, model, r));
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.indices.empty());
    }
    JobProgress run;
    GroundModel model;
    NoiseResult r;
    EXPECT_FALSE(detectNoise(wide, {}, {0, 0.25f, 0.5f, 0.3f}, 0, run, model, r));
    EXPECT_EQ(r.error, "cell size 0.25 m is too small for this extent (the grid would have 17 million cells); it must be "
                       "at least 0.26 m here");
    EXPECT_FALSE(detectNoise(wide, {}, {0, 0.25f, 0.5f, 0.3f}, 0, run, model, r, nullptr, {LengthUnit::usSurveyFoot}));
    EXPECT_EQ(r.error, "cell size 0.25 ft is too small for this extent (the grid would have 17 million cells); it must "
                       "be at least 0.26 ft here");
}

TEST(NoiseDetection, FindsThePointsOffTheSlopedGroundAndReusesTheModelForNewTolerances)
{
    std::size_t bird = 0, low = 0;
    std::vector<OctPoint> points = terrain(bird, low);
    points[3].x = std::nanf("");  // a deleted point takes no part
    JobProgress run;
    GroundModel model;
    NoiseResult r;
    ASSERT_TRUE(detectNoise(points, {}, {0, 1, 0.5f, 0.3f}, 7, run, model, r)) << r.error;
    EXPECT_EQ(r.indices, (std::vector<std::uint32_t>{std::uint32_t(bird), std::uint32_t(low)}));
    EXPECT_EQ(r.aboveCount, 1u);
    EXPECT_EQ(r.belowCount, 1u);
    EXPECT_EQ(r.visibleCount, points.size() - 1);
    EXPECT_EQ(r.cols, 40u);
    EXPECT_EQ(r.rows, 40u);
    EXPECT_EQ(r.typicalPerCell, 16u);
    EXPECT_FALSE(r.modelReused);
    EXPECT_FLOAT_EQ(run.progress.load(), 1.0f);

    // Only the upper side, and only the tolerance changed: the model is reused.
    ASSERT_TRUE(detectNoise(points, {}, {0, 1, 0.5f, 0}, 7, run, model, r));
    EXPECT_TRUE(r.modelReused);
    EXPECT_EQ(r.indices, (std::vector<std::uint32_t>{std::uint32_t(bird)}));
    EXPECT_EQ(r.belowCount, 0u);
    // A new points generation, or a section slab, builds it again.
    ASSERT_TRUE(detectNoise(points, {}, {0, 1, 0.5f, 0}, 8, run, model, r));
    EXPECT_FALSE(r.modelReused);
    const ClipSlab slab{{1, 0, 0}, 10, 5};  // x from 5 to 15: the bird (x = 12.5) inside, the low point outside
    ASSERT_TRUE(detectNoise(points, std::vector<ClipSlab>{slab}, {0, 1, 0.5f, 0.3f}, 8, run, model, r));
    EXPECT_FALSE(r.modelReused);
    EXPECT_EQ(r.indices, (std::vector<std::uint32_t>{std::uint32_t(bird)}));
}

TEST(NoiseDetection, TheJobReadsThePointsOfItsStartHandsOverItsResultAndACancelForgetsTheModel)
{
    std::size_t bird = 0, low = 0;
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->points = terrain(bird, low);
    NoiseJob job;
    auto wait = [&] {
        for (int i = 0; i < 2000 && !job.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return job.done.load();
    };
    // The job's own thread copies the points, under the points' read lock: while an edit holds the lock the
    // start returns at once, and the run reads the points as the edit left them, never half edited.
    std::shared_mutex pointsLock;
    std::atomic<std::uint64_t> pointsWrites{0};
    {
        std::unique_lock editing(pointsLock);
        pointsWrites.fetch_add(1);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(job.start(cloud, {0, 1, 0.5f, 0.3f}, {}, 1, nullptr, {&pointsLock, &pointsWrites}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the start waits for no copy";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(job.done.load()) << "the run waits for the edit";
        cloud->points[bird].z = 0.1f * cloud->points[bird].x;  // the bird deleted, as it were
    }
    ASSERT_TRUE(wait());
    NoiseResult r = job.takeResult();
    ASSERT_EQ(r.indices.size(), 1u) << "the run read the points after the edit";
    EXPECT_EQ(r.indices[0], low);
    cloud->points[bird].z += 5.0f;
    ASSERT_TRUE(job.start(cloud, {0, 1, 0.5f, 0.3f}, {}, 2, nullptr, {&pointsLock, &pointsWrites}));
    ASSERT_TRUE(wait());
    EXPECT_EQ(job.takeResult().indices.size(), 2u);
    EXPECT_FALSE(job.running.load());
    ASSERT_TRUE(job.start(cloud, {0, 1, 0.4f, 0.3f}, {}, 2));
    ASSERT_TRUE(wait());
    EXPECT_TRUE(job.takeResult().modelReused);
    job.cancel();
    ASSERT_TRUE(job.start(cloud, {0, 1, 0.4f, 0.3f}, {}, 2));
    ASSERT_TRUE(wait());
    EXPECT_FALSE(job.takeResult().modelReused) << "the cancel dropped the model";
}

}  // namespace
}  // namespace zelt
