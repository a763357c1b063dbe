#include "cloud/cloud_pose.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

std::array<double, 3> placePoint(const PoseMatrix& m, std::array<double, 3> p)
{
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i)
        r[std::size_t(i)] = m[std::size_t(i)] * p[0] + m[std::size_t(4 + i)] * p[1] + m[std::size_t(8 + i)] * p[2] +
                            m[std::size_t(12 + i)];
    return r;
}

TEST(CloudPose, PlacesPointsAboutThePivot)
{
    struct Case {
        CloudTransform t;
        std::array<double, 3> pivot, local, world;
    };
    const Case cases[] = {
        {{{0, 0, 0}, {0, 0, 0}, 1}, {5, -2, 7}, {1, 2, 3}, {1, 2, 3}},
        {{{0, 0, 0}, {0, 0, 90}, 1}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}},
        {{{10, 0, 0}, {90, 0, 0}, 1}, {0, 0, 0}, {0, 1, 0}, {10, 0, 1}},
        {{{0, 0, 0}, {0, 90, 0}, 2}, {0, 0, 0}, {0, 0, 1}, {2, 0, 0}},
        // Rz Ry Rx: the X turn meets the point first.
        {{{0, 0, 0}, {90, 0, 90}, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{{0, 0, 0}, {90, 0, 90}, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const auto w = placePoint(poseFromTransform(c.t, c.pivot), c.local);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[std::size_t(i)], c.world[std::size_t(i)], 1e-12);
    }
}

TEST(CloudPose, TransformOfAPoseGivesTheTransformBack)
{
    const CloudTransform cases[] = {
        {{412345.6789, 5412345.4321, -3.5}, {10, -20, 30}, 1.25},
        {{0, 0, 0}, {-179, 89, 179}, 0.5},
        {{1, 2, 3}, {0, 0, -90}, 1},
    };
    const std::array<double, 3> pivot{3, -4, 5};
    for (const CloudTransform& t : cases) {
        const CloudTransform back = transformFromPose(poseFromTransform(t, pivot), pivot);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back.position[std::size_t(i)], t.position[std::size_t(i)], 1e-7);
            EXPECT_NEAR(back.rotation[std::size_t(i)], t.rotation[std::size_t(i)], 1e-7);
        }
        EXPECT_NEAR(back.scale, t.scale, 1e-12);
    }
}

TEST(CloudPose, GimbalCaseKeepsThePose)
{
    const CloudTransform t{{1, 2, 3}, {25, 90, 40}, 1};
    const PoseMatrix pose = poseFromTransform(t, {0, 0, 0});
    const PoseMatrix again = poseFromTransform(transformFromPose(pose, {0, 0, 0}), {0, 0, 0});
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(again[i], pose[i], 1e-9);
}

}  // namespace
}  // namespace zelt
