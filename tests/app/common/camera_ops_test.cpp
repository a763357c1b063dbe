// Aiming the 3D view's camera: the orbit pivot moved onto a point in each camera mode, the camera turned to face
// the work plane (and left alone without one), and the double-click's nearest-surface rule.
#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/common/camera_ops.h"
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

// Each cloud answers by the aperture: the widening stops at the first aperture where any cloud finds a point, and
// every cloud found within it competes for the nearer surface.
TEST(CameraOps, TheDoubleClickAsksEveryShownCloudAtTheFirstApertureThatFindsAnything)
{
    struct Cloud {
        float needs;  // the smallest aperture that finds its point
        PivotCandidate point;
    };
    struct Case {
        const char* name;
        std::vector<Cloud> clouds;
        std::size_t found;
        int winner;  // index into the clouds
    };
    const std::vector<float> apertures = {12.0f, 48.0f, 192.0f, 1000.0f};
    const std::vector<Case> cases = {
        {"no cloud", {}, 0, -1},
        {"nothing anywhere", {{2000.0f, {}}}, 0, -1},
        // The second cloud overlaps the first on a nearer surface: it wins though the first is nearer on screen.
        {"overlapping clouds", {{0.0f, {{0, 0, 0}, 10.0f, 1.0f}}, {0.0f, {{1, 0, 0}, 5.0f, 9.0f}}}, 2, 1},
        // Only the second finds a point at 12 px: the first, nearer but beside the cursor, is not asked wider.
        {"the first aperture that finds", {{40.0f, {{0, 0, 0}, 2.0f, 900.0f}}, {10.0f, {{1, 0, 0}, 8.0f, 64.0f}}}, 1, 1},
        {"found only wide", {{100.0f, {{0, 0, 0}, 2.0f, 900.0f}}, {150.0f, {{1, 0, 0}, 8.0f, 64.0f}}}, 2, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> asked;
        const std::vector<PivotCandidate> found =
            pivotCandidates(c.clouds.size(), apertures, [&](std::size_t i, float aperture, PivotCandidate& out) {
                asked.push_back(aperture);
                if (aperture < c.clouds[i].needs) return false;
                out = c.clouds[i].point;
                return true;
            });
        EXPECT_EQ(found.size(), c.found) << c.name;
        const int best = nearestSurfaceCandidate(found);
        if (c.winner < 0) {
            EXPECT_EQ(best, -1) << c.name;
            continue;
        }
        ASSERT_GE(best, 0) << c.name;
        EXPECT_EQ(found[std::size_t(best)].relative, c.clouds[std::size_t(c.winner)].point.relative) << c.name;
    }
}

// A guide cast through the view: across the sphere when the ray meets it, else as long as its diameter round the
// ray's closest approach, and never starting behind the eye's 5 cm.
TEST(CameraOps, ACastGuideSpansTheCloudsSphereOrItsDiameterBesideIt)
{
    constexpr float kW = 800, kH = 600;
    CameraSettings cam;
    cam.orbitDistance = 10.0f;
    cam.framed = true;
    const CameraFrame frame = buildCameraFrame(cam, nullptr, false, VrPoses{}, kW / kH);
    auto pixelOf = [&](const glm::vec3& p) {
        const glm::vec4 c = frame.viewProjection * glm::vec4(p, 1.0f);
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * kW, (c.y / c.w * 0.5f + 0.5f) * kH);
    };
    struct Case {
        const char* name;
        glm::vec3 through;  // a render-space point the cursor lies over
        float radius;
        float length;       // of the guide (0: the eye is inside)
    };
    const glm::vec3 eye = frame.eye;
    const std::vector<Case> cases = {
        {"through the centre", {0, 0, 0}, 2.0f, 4.0f},
        // The ray passes some 2.9 m beside a sphere of 1 m: a 2 m piece centred where it comes closest.
        {"beside the sphere", {3, 0, 0}, 1.0f, 2.0f},
        // The eye inside the sphere: from 5 cm ahead of the ray's start to the far side.
        {"from inside", {0, 0, 0}, 30.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const glm::vec2 at = pixelOf(c.through);
        glm::vec3 from, to;
        ASSERT_TRUE(castGuideSegment(frame.viewProjection, at.x, at.y, kW, kH, c.radius, from, to)) << c.name;
        // Both ends on the ray through the point.
        const glm::vec3 ray = glm::normalize(c.through - eye);
        EXPECT_LT(glm::length(glm::cross(glm::normalize(to - from), ray)), 1e-3f) << c.name;
        if (c.length > 0.0f) {
            // Centred on the ray's closest approach to the sphere's centre.
            const float closest = -glm::dot(eye, ray);
            EXPECT_NEAR(glm::length(to - from), c.length, 0.02f) << c.name;
            EXPECT_NEAR(glm::length(from - eye), closest - c.radius, 0.05f) << c.name;
        } else {
            EXPECT_GT(glm::dot(from - eye, ray), 0.0f) << c.name << ": starts ahead of the eye";
            EXPECT_NEAR(glm::length(to), 30.0f, 0.05f) << c.name << ": ends on the far side";
        }
    }
    glm::vec3 from, to;
    EXPECT_FALSE(castGuideSegment(frame.viewProjection, 0, 0, 0, kH, 1.0f, from, to)) << "a view with no size";
    // A sphere of no size at the centre leaves nothing to span: no guide of zero length.
    const glm::vec2 centre = pixelOf({0, 0, 0});
    EXPECT_FALSE(castGuideSegment(frame.viewProjection, centre.x, centre.y, kW, kH, 0.0f, from, to));
}

}  // namespace
}  // namespace zelt
