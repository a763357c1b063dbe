/*
 * Thins small generated clouds and checks the results against properties worked out separately:
 * refusals, spacing, edge detection, the limits of the sensitivity, the plane normal and
 * cancelling. Most tests build points with floorPoints, wrap them with cloudOf and call
 * subsampleCloud directly, so the result can be read as soon as it returns. The last test goes
 * through SubsampleJob instead and takes the result after done is set. The first parameter picks
 * the mode: 1 keeps edges, while 0 and 7 thin by distance alone.
 */
#include "render/subsample_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "cloud/loaded_octree.h"

namespace zelt {
namespace {

LoadedOctree cloudOf(std::vector<OctPoint> points)
{
    LoadedOctree c;
    c.points = std::move(points);
    return c;
}

// A floor sampled every `step` metres over side x side metres.
std::vector<OctPoint> floorPoints(float side, float step)
{
    std::vector<OctPoint> p;
    // Repeated float addition rounds, so a side need not hold exactly side / step points; tests
    // compare with points.size() instead of a fixed count.
    for (float x = 0; x < side; x += step)
        for (float y = 0; y < side; y += step) p.push_back({x, y, 0, 1, 1, 1, 200});
    return p;
}

TEST(Subsample, RefusesBadInputWithItsSentence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN coordinate hides a point, so this cloud has points but none visible and gets a
    // different sentence from the empty one.
    std::vector<OctPoint> hidden = {{nan, 0, 0}, {nan, 1, 1}};
    std::vector<OctPoint> longCloud = {{0, 0, 0}, {3000, 0, 0}};
    struct Case {
        std::vector<OctPoint> points;
        SubsampleParams params;
        const char* error;
    };
    // The long cloud spans 3000 m at 0.001 m, which is 3,000,000 spacings along x, and is refused
    // for that.
    const Case cases[] = {
        {{}, {0, 0.05f, 0.01f, 0.5f}, "no points"},
        {floorPoints(1, 0.1f), {0, 0, 0.01f, 0.5f}, "the minimum distance must be positive"},
        {floorPoints(1, 0.1f), {0, -1, 0.01f, 0.5f}, "the minimum distance must be positive"},
        {floorPoints(1, 0.1f), {0, nan, 0.01f, 0.5f}, "the minimum distance must be positive"},
        {floorPoints(1, 0.1f), {1, 0.05f, 0, 0.5f}, "the minimum distance must be positive"},
        {longCloud, {0, 0.001f, 0.01f, 0.5f}, "the minimum distance is too small for this cloud's extent"},
        {hidden, {0, 0.05f, 0.01f, 0.5f}, "no visible points"},
        {floorPoints(1, 0.1f), {0, 0.05f, 0, 0.5f}, ""},  // Spatial ignores the edge distance
    };
    for (const Case& c : cases) {
        JobProgress run;
        SubsampleResult r;
        EXPECT_EQ(subsampleCloud(cloudOf(c.points), c.params, run, r), *c.error == 0);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(Subsample, KeepsTheEarlierOfTwoClosePointsAndLeavesEveryKeptPairAtTheDistance)
{
    JobProgress run;
    SubsampleResult r;
    // 0.04 apart: the second goes; exactly 0.0625 apart (a float-exact distance) both stay.
    ASSERT_TRUE(subsampleCloud(cloudOf({{0, 0, 0}, {0.04f, 0, 0}, {1, 0, 0}, {1.0625f, 0, 0}}), {7, 0.0625f, 0, 0}, run, r));
    EXPECT_EQ(r.removed, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(r.keptCount, 3u);

    std::vector<OctPoint> points = floorPoints(2, 0.01f);
    // The hidden point counts as neither removed nor kept, hence visibleCount is one below the
    // input size.
    points[5].x = std::nanf("");
    const LoadedOctree cloud = cloudOf(points);
    ASSERT_TRUE(subsampleCloud(cloud, {0, 0.05f, 0.01f, 0.5f}, run, r));
    EXPECT_EQ(r.removed.size() + r.keptCount, r.visibleCount);
    EXPECT_EQ(r.visibleCount, points.size() - 1);
    EXPECT_TRUE(std::is_sorted(r.removed.begin(), r.removed.end()));
    std::vector<bool> gone(points.size(), false);
    for (std::uint32_t i : r.removed) gone[i] = true;
    // Kept points are rebuilt from the removed indices. The NaN point is not among those, so it is
    // skipped by hand; any distance to it would be NaN and fail the comparison below.
    std::vector<OctPoint> kept;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!gone[i] && !std::isnan(points[i].x)) kept.push_back(points[i]);
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = i + 1; j < kept.size(); ++j) {
            // Every point lies at z = 0, so x and y give the full distance, compared squared.
            const float dx = kept[i].x - kept[j].x, dy = kept[i].y - kept[j].y;
            ASSERT_GE(dx * dx + dy * dy, 0.05f * 0.05f) << i << " " << j;
        }
    EXPECT_FLOAT_EQ(run.progress.load(), 1.0f);
}

TEST(Subsample, KeepEdgesFindsNoEdgeOnAnEvenFloorAndFindsTheStepOfAStair)
{
    JobProgress run;
    SubsampleResult r;
    ASSERT_TRUE(subsampleCloud(cloudOf(floorPoints(2, 0.01f)), {1, 0.05f, 0.01f, 0.5f}, run, r));
    // Cells were examined, so the zero edge counts below are a finding and not the result of no
    // work.
    EXPECT_GT(r.cells, 0u);
    EXPECT_EQ(r.edgeCells, 0u);
    EXPECT_EQ(r.edgePoints, 0u);
    // A wall standing on the floor: the cells along the crease are edges, kept at the finer spacing.
    std::vector<OctPoint> stair = floorPoints(2, 0.01f);
    // The wall stands at x = 1.005, between the floor columns near 1.00 and 1.01, and starts at z
    // = 0.01, so it repeats no floor point.
    for (float y = 0; y < 2; y += 0.01f)
        for (float z = 0.01f; z < 1; z += 0.01f) stair.push_back({1.005f, y, z, 1, 1, 1, 200});
    ASSERT_TRUE(subsampleCloud(cloudOf(stair), {1, 0.05f, 0.01f, 0.5f}, run, r));
    EXPECT_GT(r.edgeCells, 0u);
    EXPECT_GT(r.edgePoints, 0u);
    EXPECT_EQ(r.removed.size() + r.keptCount, r.visibleCount);
}

TEST(Subsample, AKeepEdgesSensitivityOutsideZeroToOneCountsAsItsEnd)
{
    std::vector<OctPoint> stair = floorPoints(2, 0.01f);
    for (float y = 0; y < 2; y += 0.01f)
        for (float z = 0.01f; z < 0.5f; z += 0.01f) stair.push_back({1.005f + 0.2f * z, y, z, 1, 1, 1, 200});
    // Each pair is a sensitivity outside the range and the end it must behave as: 2 as 1, -1 as 0.
    const std::pair<float, float> same[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const auto& [given, limit] : same) {
        JobProgress run;
        SubsampleResult a, b;
        ASSERT_TRUE(subsampleCloud(cloudOf(stair), {1, 0.05f, 0.01f, given}, run, a));
        ASSERT_TRUE(subsampleCloud(cloudOf(stair), {1, 0.05f, 0.01f, limit}, run, b));
        EXPECT_EQ(a.removed, b.removed) << given << " as " << limit;
        EXPECT_EQ(a.edgeCells, b.edgeCells) << given << " as " << limit;
    }
}

TEST(Subsample, TheSmallestEigenvectorIsTheNormalOfAPlane)
{
    double values[3], v[3];
    // Six values hold a symmetric matrix as its upper triangle, row by row: xx, xy, xz, yy, yz,
    // zz. Here the diagonal is 3, 1, 2, so the smallest eigenvalue is 1 and its vector lies along
    // y.
    const double diagonal[6] = {3, 0, 0, 1, 0, 2};
    eigenSym3Analytic(diagonal, values, v);
    EXPECT_DOUBLE_EQ(values[0], 1);
    EXPECT_DOUBLE_EQ(values[2], 3);
    EXPECT_EQ(v[1], 1);
    // The spread of points on the plane x + y + z = 0: the normal is (1, 1, 1) / sqrt(3), up to sign.
    const double m[6] = {2, -1, -1, 2, -1, 2};
    eigenSym3Analytic(m, values, v);
    EXPECT_NEAR(values[0], 0, 1e-9);
    EXPECT_NEAR(values[1], 3, 1e-9);
    EXPECT_NEAR(values[2], 3, 1e-9);
    // A unit vector's components sum to at most sqrt(3) in size, and only when all three are
    // equal, so this one sum checks direction and length whatever the sign.
    EXPECT_NEAR(std::abs(v[0] + v[1] + v[2]), std::sqrt(3.0), 1e-9);
}

TEST(Subsample, ACancelledJobLeavesNothingToTake)
{
    // About a million points give the worker enough to do that the cancel normally lands while it
    // is still running.
    auto cloud = std::make_shared<LoadedOctree>(cloudOf(floorPoints(10, 0.01f)));
    SubsampleJob job;
    ASSERT_TRUE(job.start(cloud, {0, 0.05f, 0.01f, 0.5f}));
    EXPECT_TRUE(job.cancel());
    EXPECT_FALSE(job.done.load());
    EXPECT_FALSE(job.running.load());
    // The same job object must accept a new start after a cancel.
    ASSERT_TRUE(job.start(cloud, {0, 0.5f, 0.01f, 0.5f}));
    // Waits at most 4000 x 5 ms, about 20 s, so a stuck job fails the test instead of hanging it.
    for (int i = 0; i < 4000 && !job.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(job.done.load());
    const SubsampleResult r = job.takeResult();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.removed.size() + r.keptCount, r.visibleCount);
}

}  // namespace
}  // namespace zelt
