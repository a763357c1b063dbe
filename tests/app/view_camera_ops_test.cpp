// Aiming the 3D view's camera: the orbit pivot moved onto a point in each camera mode, the camera turned to face
// the work plane (and left alone without one), and the double-click's nearest-surface rule.
#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/view_camera_ops.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

constexpr float kHalfPi = 1.57079632679f;

TEST(CameraOps, ThePivotMovesOntoAPointInEachCameraMode)
{
    struct Case {
        const char* name;
        bool orthographic, firstPerson;
        glm::vec3 eye, pivot;
        float distance, yaw, pitch;
    };
    // The orbit looks from +z (yaw 0, pitch 0): the eye lies on +z of the centre.
    const std::vector<Case> cases = {
        {"perspective: the point's depth", false, false, {0, 0, 10}, {3, 1, 4}, 6.0f, 0.0f, 0.0f},
        {"perspective: a point at the eye's depth", false, false, {0, 0, 10}, {2, 0, 10}, 2.0f, 0.0f, 0.0f},
        {"perspective: at the eye", false, false, {0, 0, 10}, {0, 0, 10}, 0.05f, 0.0f, 0.0f},
        {"orthographic keeps its distance", true, false, {0, 0, 10}, {3, 1, 4}, 10.0f, 0.0f, 0.0f},
        {"first person: from the eye", false, true, {0, 5, 0}, {0, 0, 0}, 5.0f, 0.0f, kHalfPi},
    };
    for (const Case& c : cases) {
        CameraSettings cam;
        cam.orbitDistance = 10.0f;
        cam.orthographic = c.orthographic;
        cam.freeFly = c.firstPerson;
        setOrbitPivot(cam, c.eye, c.pivot);
        EXPECT_EQ(cam.orbitCentre, c.pivot) << c.name;
        EXPECT_NEAR(cam.orbitDistance, c.distance, 1e-4f) << c.name;
        EXPECT_NEAR(cam.yaw, c.yaw, 1e-4f) << c.name;
        EXPECT_NEAR(cam.pitch, c.pitch, 1e-4f) << c.name;
    }
}

TEST(CameraOps, LookingAtTheWorkPlaneFacesItOrLeavesTheCameraWithoutOne)
{
    VrShared shared;
    CameraSettings cam;
    cam.yaw = 0.3f;
    cam.pitch = 0.2f;
    const float centre[3] = {1.0f, 2.0f, 0.0f};
    const glm::mat4 base = cloudBaseMatrix(centre);
    EXPECT_FALSE(lookAtWorkPlane(cam, base, shared));
    EXPECT_FLOAT_EQ(cam.yaw, 0.3f);
    shared.workPlaneOn = 1;
    shared.workPlaneNormal = {0, 0, 0};
    EXPECT_FALSE(lookAtWorkPlane(cam, base, shared)) << "a zero normal";

    // A level plane 3 m up: straight down from above, its X axis to the right; a wall facing +x: level.
    struct Case {
        std::array<float, 3> normal;
        float pitch, yaw;
    };
    for (const Case& c : {Case{{0, 0, 1}, kHalfPi, 0.0f}, Case{{1, 0, 0}, 0.0f, kHalfPi}}) {
        shared.workPlaneNormal = c.normal;
        shared.workPlaneOrigin = {1, 2, 3};
        cam.freeFly = true;
        ASSERT_TRUE(lookAtWorkPlane(cam, base, shared));
        EXPECT_FALSE(cam.freeFly);
        EXPECT_NEAR(cam.pitch, c.pitch, 1e-4f);
        EXPECT_NEAR(cam.yaw, c.yaw, 1e-4f);
        const glm::vec3 expected(base * glm::vec4(1, 2, 3, 1));
        EXPECT_LT(glm::length(cam.orbitCentre - expected), 1e-5f);
    }
}

TEST(CameraOps, TheDoubleClickTakesTheNearestSurfaceThenTheNearestOnScreen)
{
    struct Case {
        std::vector<PivotCandidate> candidates;
        int expect;
    };
    const std::vector<Case> cases = {
        {{}, -1},
        // 0.1 m behind the nearest at 10 m lies within the 0.2 m of 2 %: the one nearer the cursor wins.
        {{{{0, 0, 0}, 10.0f, 25.0f}, {{1, 0, 0}, 10.1f, 1.0f}}, 1},
        {{{{0, 0, 0}, 10.0f, 25.0f}, {{1, 0, 0}, 10.5f, 1.0f}}, 0},
        // Close by, the band is 5 cm.
        {{{{0, 0, 0}, 1.0f, 9.0f}, {{1, 0, 0}, 1.04f, 4.0f}, {{2, 0, 0}, 1.06f, 1.0f}}, 1},
        // Equal on screen: the first.
        {{{{0, 0, 0}, 2.0f, 4.0f}, {{1, 0, 0}, 2.0f, 4.0f}}, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(nearestSurfaceCandidate(cases[i].candidates), cases[i].expect) << i;
}

}  // namespace
}  // namespace zelt
