/*
 * Checks the thinning of clouds to one point per voxel, normal estimation, nearest-point distances
 * and the turning of normals toward a viewpoint. Clouds are flat float arrays with x, y and z per
 * point, so point i starts at 3 * i. The normal and distance tests first build a VoxelHash and
 * then query it, while the sampling tests work on the array alone. A point with a NaN coordinate
 * stays in its array and keeps its index, so results must still line up around it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "registration/reg_threads.h"
#include "registration/voxel_sampling.h"

namespace zelt {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// n points along x, `spacing` apart.
std::vector<float> line(std::size_t n, float spacing)
{
    std::vector<float> xyz;
    // The 0.001 offset keeps points off the voxel borders: at spacing 0.5 and voxel 1, point 2
    // lies at 1.001, inside the second voxel, where rounding cannot push it into the first.
    for (std::size_t i = 0; i < n; ++i) xyz.insert(xyz.end(), {float(i) * spacing + 0.001f, 0.5f, 0.5f});
    return xyz;
}

TEST(VoxelSample, IndicesByTable)
{
    struct Case {
        const char* what;
        std::vector<float> xyz;
        double voxel;
        std::size_t cap;
        std::vector<std::uint32_t> kept;
    };
    // Thinning spreads the kept points over the list: for 5 voxels and a cap of 2, floor(j * 5 /
    // 2) gives entries 0 and 2, not the first two.
    const Case cases[] = {
        {"empty", {}, 1, 10, {}},
        {"cap 0", line(10, 1), 1, 0, {}},
        {"first point per voxel", line(10, 0.5f), 1, 100, {0, 2, 4, 6, 8}},
        {"visiting stride 10 / (3 x 1)", line(10, 1), 1, 1, {0}},
        {"stride 2 visits even points", line(12, 0.25f), 1, 2, {0, 4}},  // stride 2: 0,2 | 4,6 | 8,10 -> thin 3 to 2
        {"even thinning 5 to 2", line(5, 1), 1, 2, {0, 2}},
        {"NaN x is skipped", {kNaN, 0, 0, 0.2f, 0, 0, 5, 0, 0}, 1, 10, {1, 2}},
        {"NaN y is skipped", {0.1f, kNaN, 0, 0.2f, 0, 0}, 1, 10, {1}},
        {"far z is skipped", {0.1f, 0, 1e30f, 0.2f, 0, 0}, 1, 10, {1}},
    };
    for (const Case& c : cases) {
        // The stale 99 must be gone afterwards, also where nothing is kept: an early return that
        // left the vector alone would fail the empty and cap 0 rows.
        std::vector<std::uint32_t> kept{99};
        voxelSampleIndices(c.xyz, c.voxel, c.cap, kept);
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

TEST(VoxelSample, PointsAndTagsFollowTheKeptIndices)
{
    const std::vector<float> xyz = line(6, 0.5f);
    std::vector<float> out;
    std::vector<std::uint8_t> tags;
    // At spacing 0.5 and voxel 1 the kept indices are 0, 2 and 4, so the first two tags come from
    // places 0 and 2.
    voxelSampleTagged(xyz, 1, 10, out, {7, 8, 9}, tags);
    EXPECT_EQ(tags, (std::vector<std::uint8_t>{7, 9, 0}));  // index 4 is past the tags
    std::vector<float> plain;
    voxelSample(xyz, 1, 10, plain);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(plain, (std::vector<float>{xyz[0], xyz[1], xyz[2], xyz[6], xyz[7], xyz[8], xyz[12], xyz[13], xyz[14]}));
}

TEST(EstimateNormals, PlaneGivesItsNormalAndSparsePointsGiveUp)
{
    std::vector<float> xyz;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            const float u = i * 0.02f, v = j * 0.02f;
            xyz.insert(xyz.end(), {u, v, 0.3f * u + 0.1f * v});  // normal along (-0.3, -0.1, 1)
        }
    // Point 10000 has no neighbour within the radius and point 10001 has no position; both must
    // still get an entry, the fallback (0, 0, 1).
    xyz.insert(xyz.end(), {50, 50, 50, kNaN, 0, 0});
    VoxelHash hash;
    hash.build(xyz, 0.05);
    std::vector<float> normals;
    estimateNormals(xyz, hash, 0.05, normals);
    const double length = std::sqrt(0.09 + 0.01 + 1);
    for (std::size_t i = 0; i < 10000; ++i) {
        // The absolute value accepts either sign, as a plane alone does not decide which side its
        // normal faces.
        const double dot = (-0.3 * normals[3 * i] - 0.1 * normals[3 * i + 1] + normals[3 * i + 2]) / length;
        ASSERT_NEAR(std::fabs(dot), 1, 1e-4) << i;
    }
    for (const std::size_t lonely : {10000u, 10001u})
        EXPECT_EQ(std::vector<float>(normals.begin() + 3 * lonely, normals.begin() + 3 * lonely + 3),
                  (std::vector<float>{0, 0, 1}));
}

TEST(EstimateNormals, QueriesInCellOrderGiveTheNormalsOfQueriesInFileOrder)
{
    // A noisy curved surface in shuffled order with hidden points, large enough for every thread: the index over
    // the array itself answers in its packed cell order, an index over a copy in file order; the normals match
    // bit for bit, and each cell keeps its points in file order.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 20), noise(-0.002f, 0.002f);
    std::vector<float> xyz;
    for (int i = 0; i < 200000; ++i) {
        const float x = u(rng), y = u(rng);
        if (i % 97 == 0) xyz.insert(xyz.end(), {kNaN, y, 0});
        else xyz.insert(xyz.end(), {x, y, 0.02f * x * x + std::sin(y) + noise(rng)});
    }
    // Equal values at another address: plain indexes the same points without being an index over
    // xyz itself.
    const std::vector<float> copy = xyz;
    VoxelHash packed, plain;
    packed.build(xyz, 0.15);
    plain.build(copy, 0.15);
    for (std::size_t s = 0; s < packed.keys.size(); ++s)
        for (std::uint32_t k = 1; k < packed.slotCount[s]; ++k)
            ASSERT_LT(packed.pointIndex[packed.slotStart[s] + k - 1], packed.pointIndex[packed.slotStart[s] + k]);
    std::vector<float> cellOrder, fileOrder;
    estimateNormals(xyz, packed, 0.15, cellOrder);
    estimateNormals(xyz, plain, 0.15, fileOrder);
    ASSERT_EQ(cellOrder.size(), xyz.size());
    EXPECT_EQ(0, std::memcmp(cellOrder.data(), fileOrder.data(), cellOrder.size() * sizeof(float)));
}

TEST(NearestDistances, MinusOneBeyondTheRadiusOrForNaN)
{
    const std::vector<float> reference{0, 0, 0};
    VoxelHash hash;
    hash.build(reference, 0.1);
    // The first point is sqrt(0.09 + 0.16) = 0.5 away, about five cells of 0.1, so the search has
    // to go well past the adjacent cells.
    const std::vector<float> tested{0.3f, 0.4f, 0, 2, 0, 0, kNaN, 0, 0};
    std::vector<float> out;
    nearestDistances(tested, hash, 1.0, out);
    EXPECT_EQ(out, (std::vector<float>{0.5f, -1, -1}));
    // The three results of the call before must not survive an empty input.
    nearestDistances({}, hash, 1.0, out);
    EXPECT_TRUE(out.empty());
}

TEST(NearestDistances, CancelLeavesUnreachedEntriesAtMinusOne)
{
    pinHardwareThreads(1);
    const std::vector<float> reference{0, 0, 0};
    VoxelHash hash;
    hash.build(reference, 0.1);
    // Every tested point lies on the reference point, so an entry that was computed in spite of
    // the cancel would read 0, not -1.
    const std::vector<float> tested(3 * 10000, 0.0f);
    std::atomic<std::uint8_t> cancel{1};
    std::vector<float> out;
    nearestDistances(tested, hash, 1.0, out, &cancel);
    EXPECT_EQ(out, std::vector<float>(10000, -1.0f));
    pinHardwareThreads(-1);
}

// Each normal faces the viewpoint afterwards; points beyond the normal count keep none; a NaN viewpoint leaves
// the record as it was, unmarked.
TEST(OrientNormalsToward, TurnsNormalsToTheScannerAndMarksTheRecord)
{
    MwCloud cloud;
    cloud.points = {0, 0, 0, 2, 0, 0, 0, 0, 5, 9, 9, 9};
    cloud.normals = {0, 0, -1, 1, 0, 0, 0, 0, 1};  // three normals for four points
    MwCloud unchanged = cloud;
    orientNormalsToward(unchanged, {0, kNaN, 0});
    EXPECT_EQ(unchanged.normals, cloud.normals);
    EXPECT_FALSE(unchanged.normalsOriented);

    // Point 1 at (2, 0, 0) sees the viewpoint along (-2, 0, 1); its normal (1, 0, 0) gives a dot
    // product of -2 and is turned round.
    orientNormalsToward(cloud, {0, 0, 1});
    EXPECT_EQ(cloud.normals, (std::vector<float>{0, 0, 1, -1, 0, 0, 0, 0, -1}));
    EXPECT_TRUE(cloud.normalsOriented);
    // A normal square to the line of sight stays as it is.
    MwCloud edgeOn;
    edgeOn.points = {0, 0, 0};
    edgeOn.normals = {1, 0, 0};
    orientNormalsToward(edgeOn, {0, 0, 3});
    EXPECT_EQ(edgeOn.normals, (std::vector<float>{1, 0, 0}));
}

}  // namespace
}  // namespace zelt
