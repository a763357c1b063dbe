/*
 * Three tests set our registration steps beside Open3D's on identical input: the scoring of a
 * pose, the FPFH descriptors and the normals. Each runs our code in this process, writes the same
 * points to a temporary directory, calls the Python script through runOpen3d and compares what it
 * prints or writes back. Without Open3D the tests skip. The clouds and poses go over in the units
 * our code uses, and settings such as the neighbour count or the radius are passed alike to both
 * sides, so that a difference comes from the computation and not from its input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cloud/features/kd_tree.h"
#include "open3d_side.h"
#include "registration/cloud_stats.h"
#include "registration/fpfh.h"
#include "registration/knn_normals.h"
#include "registration/reg_threads.h"
#include "registration/register_pair.h"
#include "registration/voxel_sampling.h"
#include "scan_job_pairs.h"

namespace zelt {
namespace {

// Holds the thread count for one scope. The destructor also runs when an ASSERT or a skip returns
// early from the test, so the pinned count can't leak into later tests of the same process.
struct PinnedThreads {
    explicit PinnedThreads(int count) { pinHardwareThreads(count); }
    ~PinnedThreads() { pinHardwareThreads(-1); }
};

// The pose as sixteen numbers, row by row: three of the rotation, then that row's shift, with the
// constant bottom row last. std::to_string keeps six decimals, so an entry is rounded by 5e-7 at
// most, far below the tolerances it is judged by.
std::string poseArguments(const RigidPose& pose)
{
    std::string s;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) s += std::to_string(pose.r[row * 3 + col]) + " ";
        s += std::to_string(pose.t[row]) + " ";
    }
    return s + "0 0 0 1";
}

// Open3D's evaluate_registration on our pose, at our evaluation distance, against our "[eval]" figures.
TEST(Open3dCheck, EvaluationOfOurPoseAgrees)
{
    ZELT_REQUIRE_OPEN3D();
    PinnedThreads pinned(4);
    ASSERT_TRUE(test::scanJob().ok);
    std::vector<test::RegistrationCase> cases = test::neighbourPairs(1, 5);
    cases.push_back(test::cropPairs(3).at(1));
    test::TempDir dir;
    for (const test::RegistrationCase& c : cases) {
        const PipelineResult r = registerPair(c.reference, c.moving, PipelineParams{}, nullptr);
        ASSERT_TRUE(r.ok) << c.name;
        test::writeFloats(dir / "ref.f32", c.reference);
        test::writeFloats(dir / "mov.f32", c.moving);
        // The evaluation distance comes from our own result, so both sides count a point as
        // matched within the same reach; another distance would change fitness and RMSE alike.
        const auto lines = test::runOpen3d("evaluate " + (dir / "ref.f32").string() + " " +
                                           (dir / "mov.f32").string() + " " + std::to_string(r.evalDistance) + " " +
                                           poseArguments(r.pose));
        ASSERT_EQ(lines.size(), 1u) << c.name;
        const std::vector<double> v = test::numbersOf(lines[0]);
        ASSERT_EQ(v.size(), 2u) << lines[0];
        std::printf("%-26s fitness ours %.4f Open3D %.4f, RMSE ours %.2f mm Open3D %.2f mm\n", c.name.c_str(),
                    r.evalOverlap, v[0], r.evalRmse * 1000, v[1] * 1000);
        // Fitness is a share, so its tolerance is absolute; the RMSE's is relative: at 5 mm Open3D
        // may differ by 0.5 mm.
        EXPECT_NEAR(v[0], r.evalOverlap, 0.02) << c.name;
        EXPECT_NEAR(v[1], r.evalRmse, 0.1 * r.evalRmse) << c.name;
    }
}

// Mutual nearest-descriptor matches of a station pair's keypoints whose reference keypoint lies within two voxels
// of the true correspondent: with our descriptors at least 0.8 times the share with Open3D's, on the same keypoints
// and normals and through the same matching.
TEST(Open3dCheck, FpfhMatchesNearlyAsWellAsOpen3ds)
{
    ZELT_REQUIRE_OPEN3D();
    PinnedThreads pinned(4);
    ASSERT_TRUE(test::scanJob().ok);
    const test::RegistrationCase c = test::neighbourPairs(1, 11).at(0);
    const double voxel = 0.2;
    std::vector<float> refK, movK, refN, movN, refF, movF;
    voxelCentroids(c.reference, voxel, refK);
    voxelCentroids(c.moving, voxel, movK);
    KdTree refTree, movTree;
    refTree.build(refK.data(), int(refK.size() / 3));
    movTree.build(movK.data(), int(movK.size() / 3));
    estimateKeypointNormals(refK, refTree, 24, {0, 0, 0}, refN);
    estimateKeypointNormals(movK, movTree, 24, {0, 0, 0}, movN);
    computeFpfh(refK, refN, refTree, 40, refF);
    computeFpfh(movK, movN, movTree, 40, movF);

    test::TempDir dir;
    // Each call overwrites the same three files, so the result is read back before the next cloud
    // is written. The 40 must stay equal to the one given to computeFpfh above.
    const auto open3dFpfh = [&](const std::vector<float>& points, const std::vector<float>& normals) {
        test::writeFloats(dir / "points.f32", points);
        test::writeFloats(dir / "normals.f32", normals);
        test::runOpen3d("fpfh " + (dir / "points.f32").string() + " " + (dir / "normals.f32").string() + " 40 " +
                        (dir / "fpfh.f32").string());
        return test::readFloats(dir / "fpfh.f32");
    };
    const std::vector<float> refO = open3dFpfh(refK, refN), movO = open3dFpfh(movK, movN);
    // matchKeypoints is told only the number of keypoints, so both descriptor sets need the same
    // length for the same points.
    ASSERT_EQ(refO.size(), refF.size());
    ASSERT_EQ(movO.size(), movF.size());

    std::vector<float> movedK;
    // The true pose brings the moving keypoints into the reference frame, where a right match lies
    // close to its partner. The descriptors stay as computed in the scans' own frames.
    transformXyz(movK, c.truth, movedK);
    const auto share = [&](const std::vector<float>& mov, const std::vector<float>& ref) {
        const Correspondences pairs = matchKeypoints(mov, movK.size() / 3, ref, refK.size() / 3, nullptr);
        int near = 0;
        for (std::size_t i = 0; i < pairs.source.size(); ++i) {
            const float* a = &movedK[3 * std::size_t(pairs.source[i])];
            const float* b = &refK[3 * std::size_t(pairs.reference[i])];
            // The comparison adds 1 or 0. With voxels of 0.2 a match counts up to 0.4 apart, which
            // leaves room for the two scans' centroids falling at different spots of one surface.
            near += std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) <= 2 * voxel;
        }
        return pairs.source.empty() ? 0.0 : double(near) / double(pairs.source.size());
    };
    const double ours = share(movF, refF), theirs = share(movO, refO);
    std::printf("correct mutual matches: ours %.1f%%, Open3D %.1f%%\n", 100 * ours, 100 * theirs);
    EXPECT_GE(ours, 0.8 * theirs);
    // The ratio alone would pass if neither side matched anything, as 0 >= 0.8 * 0; this floor
    // rules that out.
    EXPECT_GT(ours, 0.05);
}

struct Surface {
    const char* name;
    std::vector<float> points;
};

// Three surfaces of 6000 points with noise of 0.001, drawn from one fixed seed so that each run
// tests the same points. Each pass of the loop takes one pair a, b for all three shapes.
std::vector<Surface> surfaces()
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> noise(0, 0.001);
    std::vector<Surface> out{{"plane", {}}, {"sphere", {}}, {"cylinder", {}}};
    for (int i = 0; i < 6000; ++i) {
        const double a = u(random), b = u(random);
        // A plane tilted about x, 4 m square.
        const double x = 4 * a - 2, y = 4 * b - 2;
        // The factors 0.8 and 0.6 form a unit direction, so the tilt keeps lengths: y = 2 lands at
        // (1.6, 1.2), still 2 from the x axis.
        out[0].points.insert(out[0].points.end(), {float(x), float(0.8 * y), float(0.6 * y + noise(random))});
        // A sphere of radius 1.5.
        const double z = 2 * a - 1, phi = 2 * M_PI * b, rho = std::sqrt(1 - z * z), r = 1.5 + noise(random);
        // A height z drawn evenly over [-1, 1] spreads points evenly over a sphere's area; an even
        // polar angle would crowd them at the poles.
        out[1].points.insert(out[1].points.end(), {float(r * rho * std::cos(phi)), float(r * rho * std::sin(phi)), float(r * z)});
        // A cylinder of radius 0.8, 3 m tall.
        const double rc = 0.8 + noise(random);
        out[2].points.insert(out[2].points.end(), {float(rc * std::cos(phi)), float(rc * std::sin(phi)), float(3 * a)});
    }
    return out;
}

// Takes unit normals, and `theirs` must be at least as long as `ours`, whose length sets the loop.
// The absolute dot product is held against cos 2° = 0.99939, so opposite normals agree, while a
// normal left at zero counts as a miss. No points give 0, which fails the 95 % check.
double shareWithinTwoDegrees(const std::vector<float>& ours, const std::vector<float>& theirs)
{
    std::size_t within = 0, n = ours.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        double d = 0;
        for (int a = 0; a < 3; ++a) d += double(ours[3 * i + a]) * theirs[3 * i + a];
        within += std::fabs(d) >= std::cos(2 * M_PI / 180);
    }
    return n ? double(within) / double(n) : 0;
}

// Both normal estimations against Open3D's estimate_normals (k nearest, and within a radius) on a plane, a
// sphere and a cylinder: 95 % of the normals within 2 degrees, sign aside.
TEST(Open3dCheck, NormalsAgreeOnPlaneSphereAndCylinder)
{
    ZELT_REQUIRE_OPEN3D();
    test::TempDir dir;
    const double radius = 0.15;
    for (const Surface& s : surfaces()) {
        test::writeFloats(dir / "points.f32", s.points);
        const std::size_t n = s.points.size() / 3;

        KdTree tree;
        tree.build(s.points.data(), int(n));
        // Sized beforehand, since estimateNormalsKnn gets only a pointer to it among its
        // arguments. The 24 there and in the script's "knn 24" must change together.
        std::vector<float> knn(n * 3, 0.0f);
        estimateNormalsKnn(n, {24, &s.points, &tree, &knn, {0, 0, 0}});
        test::runOpen3d("normals " + (dir / "points.f32").string() + " knn 24 " + (dir / "knn.f32").string());
        const double knnShare = shareWithinTwoDegrees(knn, test::readFloats(dir / "knn.f32"));

        VoxelHash hash;
        // The search radius serves as the cell size too.
        hash.build(s.points, radius);
        std::vector<float> local;
        estimateNormals(s.points, hash, radius, local);
        test::runOpen3d("normals " + (dir / "points.f32").string() + " radius " + std::to_string(radius) + " " +
                        (dir / "radius.f32").string());
        const double radiusShare = shareWithinTwoDegrees(local, test::readFloats(dir / "radius.f32"));
        std::printf("%-9s within 2 deg of Open3D: k nearest %.1f%%, radius %.1f%%\n", s.name, 100 * knnShare,
                    100 * radiusShare);
        EXPECT_GE(knnShare, 0.95) << s.name;
        EXPECT_GE(radiusShare, 0.95) << s.name;
    }
}

}  // namespace
}  // namespace zelt
