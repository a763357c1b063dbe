/*
 * Checks the point-to-plane alignment on a synthetic room whose answer is known, and the small
 * linear solver. The fixture samples the room twice, once as the reference with normals and a
 * search tree, once as a moving scan carried back through the inverse of the true pose. Each
 * alignment test adjusts that input, passes a start pose that the call updates in place, and
 * compares the result with the truth.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <vector>

#include "cloud/features/kd_tree.h"
#include "registration/point_to_plane.h"

namespace zelt {
namespace {

// The six faces of a 6 x 8 x 3 m room sampled every `step` from `phase`, with their inward normals.
void roomSurfaces(float step, float phase, std::vector<float>& points, std::vector<float>& normals)
{
    auto add = [&](float x, float y, float z, float nx, float ny, float nz) {
        points.insert(points.end(), {x, y, z});
        normals.insert(normals.end(), {nx, ny, nz});
    };
    // With phase 0 neighbouring faces share their edge points, so the same coordinates occur with
    // different normals.
    for (float a = phase; a < 6; a += step)
        for (float b = phase; b < 8; b += step) add(a, b, 0, 0, 0, 1), add(a, b, 3, 0, 0, -1);
    for (float a = phase; a < 6; a += step)
        for (float c = phase; c < 3; c += step) add(a, 0, c, 0, 1, 0), add(a, 8, c, 0, -1, 0);
    for (float b = phase; b < 8; b += step)
        for (float c = phase; c < 3; c += step) add(0, b, c, 1, 0, 0), add(6, b, c, -1, 0, 0);
}

RigidPose pose(double degrees, Eigen::Vector3d axis, Eigen::Vector3d t)
{
    const Eigen::Matrix3d r = Eigen::AngleAxisd(degrees * M_PI / 180, axis.normalized()).toRotationMatrix();
    RigidPose out;
    // Row by row: i = 5 reads row 1, column 2.
    for (int i = 0; i < 9; ++i) out.r[i] = r(i / 3, i % 3);
    out.t = {t.x(), t.y(), t.z()};
    return out;
}

// The input holds pointers to this object's own members, so a copied fixture would still point
// into the original.
struct Fixture {
    std::vector<float> reference, normals, moving, unused;
    KdTree tree;
    PointToPlaneInput in;
    Fixture()
    {
        roomSurfaces(0.05f, 0.0f, reference, normals);
        std::vector<float> sampled;
        // Against the 0.05 grid, 0.031 + 0.07k leaves 31, 1, 21, 41 or 11 mm, so no sample repeats
        // a reference coordinate within a face.
        roomSurfaces(0.07f, 0.031f, sampled, unused);
        // The moving scan holds the room in coordinates moved by the inverse of the truth.
        const RigidPose back = invertPose(truth());
        transformXyz(sampled, back, moving);
        tree.build(reference.data(), int(reference.size() / 3));
        in.referencePoints = &reference;
        in.referenceNormals = &normals;
        in.referenceTree = &tree;
        in.moving = &moving;
        in.initialGate = 0.5;
        in.smallestGate = 0.01;
        in.maxIterations = 60;
        in.maxSamples = 20000;
    }
    static RigidPose truth() { return pose(25, {0.1, 0.2, 1}, {0.5, -0.3, 0.1}); }
};

TEST(IcpPointToPlane, ConvergesFromTwentyCentimetresAndTwoDegrees)
{
    Fixture f;
    // The error is applied after the truth, in the reference frame; its shift is 0.197 m long.
    RigidPose start = composePoses(pose(2, {0.3, -0.5, 1}, {0.12, -0.1, 0.12}), Fixture::truth());
    PointToPlaneOutput out;
    const std::int32_t updates = icpPointToPlane(f.in, start, out);
    EXPECT_GT(updates, 1);
    EXPECT_TRUE(posesClose(start, Fixture::truth(), 0.01 * M_PI / 180, 0.001));
    EXPECT_LT(out.rmse, 0.005);  // room corners pair points with the neighbouring face
    EXPECT_GT(out.fraction, 0.9);
    EXPECT_LE(out.lastGate, 0.5);
    EXPECT_GE(out.lastGate, 0.01);
}

TEST(IcpPointToPlane, TooFewPointsOrCancelLeaveThePose)
{
    Fixture f;
    // 27 floats make nine points, all at (1, 1, 1).
    const std::vector<float> nine(27, 1.0f);
    f.in.moving = &nine;
    RigidPose start = Fixture::truth();
    PointToPlaneOutput out;
    EXPECT_EQ(icpPointToPlane(f.in, start, out), 0);
    // The full scan is restored so that only the cancel flag, set before the call, can stop the
    // run.
    f.in.moving = &f.moving;
    const std::atomic<std::uint8_t> cancel{1};
    f.in.cancel = &cancel;
    RigidPose off;
    EXPECT_EQ(icpPointToPlane(f.in, off, out), 0);
    EXPECT_EQ(off.t, (std::array<double, 3>{0, 0, 0}));
}

TEST(IcpPointToPlane, ExactPoseStopsAfterOneUpdate)
{
    Fixture f;
    const RigidPose back = invertPose(Fixture::truth());
    // Refills the vector the input already points to.
    transformXyz(f.reference, back, f.moving);  // the very reference points
    RigidPose start = Fixture::truth();
    PointToPlaneOutput out;
    EXPECT_EQ(icpPointToPlane(f.in, start, out), 1);
    EXPECT_LT(out.rmse, 1e-5);
}

TEST(SolveLinear, PivotsAndRefusesSingularSystems)
{
    // The zero in the first place forces a row exchange; the solution is 1, 2, 3, as 2 * 2 + 3 = 7
    // in the first row.
    double a[9] = {0, 2, 1, 1, 1, 1, 2, 1, 3}, b[3] = {7, 6, 13}, x[3];
    ASSERT_TRUE(solveLinear(a, b, x, 3));
    EXPECT_NEAR(x[0], 1, 1e-12);
    EXPECT_NEAR(x[1], 2, 1e-12);
    EXPECT_NEAR(x[2], 3, 1e-12);
    // The second row is twice the first, and so is its right side: solutions exist, but no single
    // one.
    double singular[4] = {1, 2, 2, 4}, c[2] = {1, 2}, y[2];
    EXPECT_FALSE(solveLinear(singular, c, y, 2));
}

}  // namespace
}  // namespace zelt
