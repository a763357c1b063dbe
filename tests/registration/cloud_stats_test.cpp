#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "cloud/features/kd_tree.h"
#include "registration/alignment_scores.h"
#include "registration/cloud_stats.h"

namespace zelt {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> grid(int n, float spacing)
{
    std::vector<float> xyz;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) xyz.insert(xyz.end(), {i * spacing, j * spacing, 1.0f});
    return xyz;
}

double spacingOf(const std::vector<float>& xyz)
{
    KdTree tree;
    tree.build(xyz.data(), int(xyz.size() / 3));
    return pointSpacing(xyz, tree);
}

TEST(PointSpacing, GridsOfKnownSpacing)
{
    for (const float spacing : {0.002f, 0.01f, 0.05f, 0.3f})
        EXPECT_NEAR(spacingOf(grid(120, spacing)), spacing, 0.01 * spacing) << spacing;
    EXPECT_EQ(spacingOf(std::vector<float>(31 * 3, 1.0f)), 0.01);
    EXPECT_EQ(spacingOf(std::vector<float>(64 * 3, 1.0f)), 1e-4);  // duplicates only
}

TEST(RobustExtent, IgnoresTheOutlyingThreePercent)
{
    std::vector<float> xyz = grid(100, 0.01f);  // 0.99 m square, z constant
    for (int i = 0; i < 200; ++i) xyz.insert(xyz.end(), {1000.0f, -1000.0f, 50.0f});
    EXPECT_NEAR(robustExtent(xyz), std::sqrt(2.0) * 0.95, 0.02);
    EXPECT_EQ(robustExtent(std::vector<float>(31 * 3, 1.0f)), 1.0);
    EXPECT_EQ(robustExtent(std::vector<float>(64 * 3, 1.0f)), 0.001);
}

TEST(RemoveStrayPoints, KeepsPointsOfFullCellsInOrder)
{
    // Cell 0.1: four points in cell -1 (floor of -0.05), one lonely point, a NaN and a far point.
    const std::vector<float> xyz{-0.05f, 0.01f, 0.01f, -0.02f, 0.02f, 0.02f, 5, 5, 5, -0.01f, 0.03f, 0.03f,
                                 kNaN,   0,     0,     -0.03f, 0.04f, 0.04f, 1e30f, 0, 0};
    std::vector<float> out;
    EXPECT_EQ(removeStrayPoints(xyz, 0.1, 4, out), 4);
    EXPECT_EQ(out, (std::vector<float>{-0.05f, 0.01f, 0.01f, -0.02f, 0.02f, 0.02f, -0.01f, 0.03f, 0.03f, -0.03f,
                                       0.04f, 0.04f}));
    EXPECT_EQ(removeStrayPoints(xyz, 0.1, 1, out), 7);  // a minimum below 2 filters nothing
    EXPECT_EQ(removeStrayPoints(xyz, 0, 4, out), 7);
}

TEST(VoxelCentroids, OneMeanPerVoxelInFirstPointOrder)
{
    const std::vector<float> xyz{0.5f, 0.5f, 0.5f, 2.5f, 0, 0, 0.25f, 0.25f, 0.25f, kNaN, 0, 0, 2.75f, 0, 0};
    std::vector<float> out;
    voxelCentroids(xyz, 1.0, out);
    EXPECT_EQ(out, (std::vector<float>{0.375f, 0.375f, 0.375f, 2.625f, 0, 0}));
}

TEST(RangeSphere, BinCountsAndCentring)
{
    struct Case {
        double bin;
        int azimuth, elevation;
    };
    for (const Case& c : {Case{0.8, 450, 225}, Case{30, 16, 8}, Case{1, 360, 180}, Case{45, 16, 8}, Case{10, 36, 18}}) {
        RangeSphere sphere;
        buildRangeSphere(sphere, {}, c.bin);
        EXPECT_EQ(sphere.azimuthBins, c.azimuth) << c.bin;
        EXPECT_EQ(sphere.elevationBins, c.elevation) << c.bin;
        EXPECT_EQ(sphere.ranges.size(), std::size_t(c.azimuth) * c.elevation);
        EXPECT_FALSE(sphere.centred);
    }
    // A room around the origin is centred; the same room seen from outside (all on one side) is not.
    std::vector<float> room, aside;
    for (int a = 0; a < 360; a += 2)
        for (int e = -80; e <= 80; e += 2) {
            const double az = a * M_PI / 180, el = e * M_PI / 180;
            const float x = float(3 * std::cos(el) * std::cos(az)), y = float(3 * std::cos(el) * std::sin(az)),
                        z = float(3 * std::sin(el));
            room.insert(room.end(), {x, y, z});
            aside.insert(aside.end(), {x + 20, y, z});
        }
    room.insert(room.end(), {0.01f, 0, 0, kNaN, 0, 0});  // too near, and NaN: ignored
    RangeSphere sphere;
    buildRangeSphere(sphere, room, 2.0);
    EXPECT_TRUE(sphere.centred);
    EXPECT_NEAR(rangeSphereRange(sphere, 1, 0.2f, 0.1f), 3.0f, 1e-4);
    EXPECT_EQ(rangeSphereRange(sphere, 0, 0, 1), 1e30f);  // straight up was never seen
    EXPECT_EQ(rangeSphereRange(sphere, 0, 0, 0), 1e30f);
    RangeSphere outside;
    buildRangeSphere(outside, aside, 2.0);
    EXPECT_FALSE(outside.centred);

    // Points inside the room violate its free space; points beyond its walls, at the origin or straight up do not.
    const std::vector<float> inside{1, 0, 0, 0, 1.5f, 0.5f}, beyond{4, 0, 0, 0.1f, 0, 0, 0, 0, 2};
    EXPECT_EQ(rangeSphereViolation(sphere, inside, RigidPose{}, 0.1, 1000), 1.0);
    EXPECT_EQ(rangeSphereViolation(sphere, beyond, RigidPose{}, 0.1, 1000), 0.0);
    EXPECT_EQ(rangeSphereViolation(outside, inside, RigidPose{}, 0.1, 1000), 0.0);
}

TEST(OverlapScore, CountsSamplesNearTheReference)
{
    const std::vector<float> reference = grid(50, 0.1f);
    KdTree tree;
    tree.build(reference.data(), int(reference.size() / 3));
    RigidPose lifted;
    lifted.t = {0, 0, 0.03};
    const OverlapScore near = overlapScore(tree, reference, lifted, 0.05, 1000);
    EXPECT_EQ(near.samples, 1250);  // stride 2500 / 1000 = 2
    EXPECT_EQ(near.inliers, 1250);
    EXPECT_NEAR(near.rmse, 0.03, 1e-6);
    EXPECT_EQ(near.fraction, 1.0);
    lifted.t = {0, 0, 1};
    const OverlapScore far = overlapScore(tree, reference, lifted, 0.05, 1000);
    EXPECT_EQ(far.inliers, 0);
    EXPECT_EQ(far.rmse, 0);
    EXPECT_EQ(far.fraction, 0);
    const OverlapScore empty = overlapScore(tree, {}, lifted, 0.05, 1000);
    EXPECT_EQ(empty.samples, 0);
}

// A floor seen by both scanners from above overlaps from one side; a floor seen from above laid on one seen from
// below (as the wall between two rooms laid against each other) from opposite sides.
TEST(OpposedFaceShare, CountsTheOverlapTheScannersSeeFromOppositeSides)
{
    const std::vector<float> floor = grid(50, 0.1f);
    KdTree tree;
    tree.build(floor.data(), int(floor.size() / 3));
    const std::array<double, 3> above{2.5, 2.5, 2.5};
    struct Case {
        std::array<double, 3> movingScanner;
        double lift, share;
    };
    // From above; from below; from below but landing nowhere; from just below, edge-on, on no plain side.
    const Case cases[] = {{{1.0, 4.0, 3.0}, 0.0, 0.0},
                          {{2.5, 2.5, -0.5}, 0.0, 1.0},
                          {{2.5, 2.5, -0.5}, 1.0, 0.0},
                          {{2.5, 2.5, 0.8}, 0.0, 0.0}};
    for (const Case& c : cases) {
        RigidPose pose;
        pose.t = {0, 0, c.lift};
        EXPECT_EQ(opposedFaceShare(tree, floor, floor, pose, above, c.movingScanner, 0.05, 1000), c.share)
            << c.movingScanner[2] << " " << c.lift;
    }
}

}  // namespace
}  // namespace zelt
