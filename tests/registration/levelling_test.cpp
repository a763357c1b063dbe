/*
 * Checks nearest-neighbour normals, the rotation vector conversion and the levelling plane fit
 * against shapes whose answer is known beforehand: a flat patch, a sphere, a tilted box room, a
 * ground with a wall. The clouds are generated in the tests, so each expected normal, offset or
 * angle follows from the construction. In the tilted room test the fitted plane is passed on to
 * the levelling rotation, which must turn its normal upright.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <vector>

#include "cloud/features/kd_tree.h"
#include "registration/knn_normals.h"
#include "registration/levelling_plane.h"
#include "registration/rigid_pose.h"

namespace zelt {
namespace {

// The tree is built over the same points before the estimate, and the output is sized beforehand.
// Cloud, tree and output go in by pointer, so they must stay alive during the call.
std::vector<float> knnNormals(const std::vector<float>& xyz, int k, std::array<double, 3> viewpoint)
{
    KdTree tree;
    tree.build(xyz.data(), int(xyz.size() / 3));
    std::vector<float> normals(xyz.size(), 0.0f);
    estimateNormalsKnn(xyz.size() / 3, {k, &xyz, &tree, &normals, viewpoint});
    return normals;
}

TEST(EstimateNormalsKnn, FacesTheViewpointAndGivesUpOnTwoNeighbours)
{
    std::vector<float> patch;
    for (int i = 0; i < 80; ++i)
        for (int j = 0; j < 80; ++j) patch.insert(patch.end(), {i * 0.05f, j * 0.05f, 0.0f});
    for (const double viewZ : {2.0, -2.0}) {
        const std::vector<float> normals = knnNormals(patch, 16, {1, 1, viewZ});
        for (std::size_t i = 0; i < patch.size() / 3; ++i) ASSERT_NEAR(normals[3 * i + 2], viewZ > 0 ? 1 : -1, 1e-5) << i;
    }
    // With only two points no plane is defined, so both get the fallback normal (0, 0, 1) even
    // though 16 neighbours were asked for.
    EXPECT_EQ(knnNormals({0, 0, 0, 1, 0, 0}, 16, {0, 0, 0}), (std::vector<float>{0, 0, 1, 0, 0, 1}));
    // Sphere: normals point along the radius, inward toward a viewpoint at the centre.
    std::vector<float> sphere;
    std::mt19937 random(3);
    std::normal_distribution<double> g;
    for (int i = 0; i < 20000; ++i) {
        Eigen::Vector3d v(g(random), g(random), g(random));
        // Normalising a Gaussian triple spreads directions evenly over the sphere; the factor sets
        // its radius to 2 m.
        v = 2 * v.normalized();
        sphere.insert(sphere.end(), {float(v.x()), float(v.y()), float(v.z())});
    }
    const std::vector<float> normals = knnNormals(sphere, 20, {0, 0, 0});
    int within2Degrees = 0;
    for (std::size_t i = 0; i < sphere.size() / 3; ++i) {
        // The minus sign turns the inward normal outward and the division by the radius leaves a
        // cosine: point (2, 0, 0) with normal (-1, 0, 0) gives 2 / 2 = 1.
        const double dot = -(normals[3 * i] * sphere[3 * i] + normals[3 * i + 1] * sphere[3 * i + 1] +
                             normals[3 * i + 2] * sphere[3 * i + 2]) / 2;
        within2Degrees += dot > std::cos(2 * M_PI / 180);
    }
    EXPECT_GT(within2Degrees, 0.95 * 20000);
}

TEST(RotationFromVector, MatchesAngleAxis)
{
    // A general rotation, a half turn, where the sine vanishes, and an angle so small that
    // dividing by it is delicate.
    for (const Eigen::Vector3d& w : {Eigen::Vector3d(0.3, -0.2, 1.1), Eigen::Vector3d(0, 0, M_PI), Eigen::Vector3d(1e-13, 0, 0)}) {
        const auto r = rotationFromVector({w.x(), w.y(), w.z()});
        const Eigen::Matrix3d expected =
            w.norm() > 0 ? Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix() : Eigen::Matrix3d::Identity();
        // The result is stored row by row: i = 5 is row 1, column 2.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], expected(i / 3, i % 3), 1e-12);
    }
}

// A 6 x 8 m room 3 m high scanned from 1.5 m above its floor (the scanner at the origin), optionally tilted.
std::vector<float> room(double tiltDegrees)
{
    std::vector<float> xyz;
    // The axis lies in the horizontal plane, so the floor's normal leans from vertical by exactly
    // the given angle. angleToTiltedUpDegrees must use the same axis.
    const Eigen::Matrix3d tilt = Eigen::AngleAxisd(tiltDegrees * M_PI / 180, Eigen::Vector3d(1, 0.4, 0).normalized()).toRotationMatrix();
    auto add = [&](double x, double y, double z) {
        const Eigen::Vector3d p = tilt * Eigen::Vector3d(x, y, z);
        xyz.insert(xyz.end(), {float(p.x()), float(p.y()), float(p.z())});
    };
    for (double x = -3; x <= 3; x += 0.03)
        for (double y = -4; y <= 4; y += 0.03) add(x, y, -1.5), add(x, y, 1.5);
    for (double z = -1.5; z <= 1.5; z += 0.03) {
        for (double x = -3; x <= 3; x += 0.03) add(x, -4, z), add(x, 4, z);
        for (double y = -4; y <= 4; y += 0.03) add(-3, y, z), add(3, y, z);
    }
    return xyz;
}

double angleToTiltedUpDegrees(const LevellingPlane& plane, double tiltDegrees)
{
    const Eigen::Vector3d up =
        Eigen::AngleAxisd(tiltDegrees * M_PI / 180, Eigen::Vector3d(1, 0.4, 0).normalized()) * Eigen::Vector3d::UnitZ();
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
    const double dot = std::clamp(up.dot(Eigen::Vector3d(plane.normal[0], plane.normal[1], plane.normal[2])), -1.0, 1.0);
    return std::acos(dot) * 180 / M_PI;
}

TEST(FitLevellingPlane, LevelsATiltedRoomScan)
{
    const LevellingPlane plane = fitLevellingPlane(room(0.5), 0.005);
    ASSERT_TRUE(plane.found);
    EXPECT_LT(angleToTiltedUpDegrees(plane, 0.5), 0.01);
    // The tilt turns about the origin, so the floor keeps its distance of 1.5 m; the negative sign
    // tells it from the equally large ceiling at +1.5.
    EXPECT_NEAR(plane.offset, -1.5, 0.01);
    const auto r = levellingRotation(plane);
    const auto& n = plane.normal;
    // The third row times the normal is the z component after levelling; for a unit normal, 1
    // means it points straight up.
    EXPECT_NEAR(r[6] * n[0] + r[7] * n[1] + r[8] * n[2], 1, 1e-12);
}

TEST(FitLevellingPlane, CloudOffItsScannerTakesTheLowPercentileSlab)
{
    // A 10 x 10 m ground 20 m away from the origin with a wall rising from it: not scanner-centred.
    std::vector<float> xyz;
    for (double x = 20; x <= 30; x += 0.1)
        for (double y = 0; y <= 10; y += 0.1) xyz.insert(xyz.end(), {float(x), float(y), 7.0f});
    for (double z = 7; z <= 15; z += 0.1)
        for (double y = 0; y <= 10; y += 0.1) xyz.insert(xyz.end(), {30.0f, float(y), float(z)});
    const LevellingPlane plane = fitLevellingPlane(xyz, 0.01);
    ASSERT_TRUE(plane.found);
    EXPECT_NEAR(plane.offset, 7, 1e-4);
    EXPECT_NEAR(plane.normal[2], 1, 1e-9);
}

TEST(FitLevellingPlane, TooFewPointsOrTooNarrowAreNotFound)
{
    std::vector<float> few;
    // 23 columns and 22 rows at 0.1 m span 2.2 by 2.1 m, so this patch is wider than the strip
    // below.
    for (int i = 0; i < 499; ++i) few.insert(few.end(), {float(i % 23) * 0.1f, float(i / 23) * 0.1f, -1});
    EXPECT_FALSE(fitLevellingPlane(few, 0.1).found);
    std::vector<float> strip;  // 1.4 m wide
    for (double x = 0; x <= 20; x += 0.05)
        for (double y = 0; y <= 1.4; y += 0.05) strip.insert(strip.end(), {float(x), float(y), 0.0f});
    const LevellingPlane narrow = fitLevellingPlane(strip, 0.05);
    // The support is reported even on refusal, and shows that the strip did gather points on its
    // plane.
    EXPECT_GT(narrow.support, 300);
    EXPECT_FALSE(narrow.found);
}

TEST(LevellingRotation, UpsideDownNormalTurnsAboutX)
{
    LevellingPlane plane;
    plane.normal = {0, 0, -1};
    // A normal opposite to z has no unique turning axis, since their cross product is zero. The
    // comparison is exact, so a rounded sine of pi would fail it.
    EXPECT_EQ(levellingRotation(plane), (std::array<double, 9>{1, 0, 0, 0, -1, 0, 0, 0, -1}));
    plane.normal = {0, 0, 1};
    EXPECT_EQ(levellingRotation(plane), (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace zelt
