/*
 * Checks the camera arithmetic step by step, then the steps joined in buildCameraFrame.
 * CameraSettings is both input and state: framing and headset following write the orbit centre,
 * distance, speed or roll into it, and the view and projection are then computed from it. Cloud
 * coordinates have z up and reach the y-up render space through the base matrix, so the tests
 * convert their expected positions with the same matrix. Most matrices are judged by where they
 * put known points, after the divide by w, rather than by their elements.
 */
#include "cloud/loaded_octree.h"
#include "render/view_camera.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace {

using zelt::CameraSettings;
using zelt::DepthCut;
using zelt::OctPoint;

// A NaN coordinate marks a deleted point. One is enough for the point to be left out, even when
// its other coordinates are ordinary numbers.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

OctPoint pt(float x, float y, float z)
{
    OctPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// Takes a point in view space, where the camera looks down -z, through the projection and the
// divide by w. A perspective w is 0 in the plane of the eye, so points must lie off it; in an
// orthographic projection w is 1 and the divide changes nothing.
glm::vec3 ndc(const glm::mat4& projection, const glm::vec3& viewPoint)
{
    const glm::vec4 c = projection * glm::vec4(viewPoint, 1.0f);
    return glm::vec3(c) / c.w;
}

// The tolerance is absolute and applies to each component, so large coordinates need a wider one
// than the default, as the follow cube's corners do with 1e-3.
void expectNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// cutZ is a view-space z, so a cut in front of the eye is negative: -37 lies 37 m ahead. The
// nearest and furthest depths keep their defaults, as the projection tests set only the cut
// itself.
DepthCut activeCut(float cutZ)
{
    DepthCut c;
    c.active = true;
    c.cutZ = cutZ;
    return c;
}

TEST(CameraProjection, PerspectiveNearPlaneFollowsTheOrbitDistance)
{
    struct Case {
        float distance;
        bool freeFly;
        DepthCut cut;
        float nearPlane;
    };
    // The orbit rows fit 0.004 of the distance held between 0.02 and 4: 1 gives 0.004 and is
    // raised to 0.02, 100 gives 0.4, and 5000 gives 20 and is held at 4. An active cut replaces
    // this with -cutZ, still no less than 0.02.
    const Case cases[] = {
        {1.0f, false, {}, 0.02f},
        {100.0f, false, {}, 0.4f},
        {5000.0f, false, {}, 4.0f},
        {5000.0f, true, {}, 0.02f},                  // free-fly keeps the near plane close
        {100.0f, false, activeCut(-37.0f), 37.0f},   // the cut moves the near plane into the cloud
        {100.0f, false, activeCut(5.0f), 0.02f},     // a cut behind the eye is held at the minimum
    };
    for (const Case& c : cases) {
        CameraSettings cam;
        cam.orbitDistance = c.distance;
        cam.freeFly = c.freeFly;
        const auto p = zelt::cameraProjection(cam, 1.5f, c.cut);
        EXPECT_FALSE(p.orthographic);
        EXPECT_NEAR(p.nearPlane, c.nearPlane, 1e-5f) << "distance " << c.distance;
        EXPECT_FLOAT_EQ(p.farPlane, 8000.0f);
        EXPECT_EQ(p.orthoEquivalentDistance, 0.0f);
        // Depth runs 0..1 from the near to the far plane, and y points down the screen.
        EXPECT_NEAR(ndc(p.projection, {0, 0, -p.nearPlane}).z, 0.0f, 1e-5f);
        EXPECT_NEAR(ndc(p.projection, {0, 0, -p.farPlane}).z, 1.0f, 1e-4f);
        // A point above the view axis gets a negative y, because y grows downwards on the screen.
        EXPECT_LT(ndc(p.projection, {0, 1, -10}).y, 0.0f);
    }
}

TEST(CameraProjection, OrthographicDepthRangeAndCut)
{
    CameraSettings cam;
    cam.orthographic = true;
    cam.orbitDistance = 50.0f;
    const float aspect = 2.0f;

    const auto plain = zelt::cameraProjection(cam, aspect, DepthCut{});
    EXPECT_TRUE(plain.orthographic);
    EXPECT_FLOAT_EQ(plain.nearPlane, -8000.0f);
    EXPECT_FLOAT_EQ(plain.farPlane, 8000.0f);
    // The distance at which a perspective view would show the same height. The half height is 0.42
    // * 50 = 21, and the perspective shows 0.46630767 of half height per unit of distance, so the
    // result is about 45.03.
    EXPECT_NEAR(plain.orthoEquivalentDistance, 21.0f / 0.46630767f, 1e-3f);
    // The half height is 0.42 of the distance, the width follows the aspect.
    expectNear(ndc(plain.projection, {42.0f, 21.0f, 0}), {1.0f, -1.0f, 0.5f});

    // The cut shifts the depth range instead of shortening it: near moves to 30 and far to 30 +
    // 16000, the same 16000 of depth as without a cut.
    const auto cut = zelt::cameraProjection(cam, aspect, activeCut(-30.0f));
    EXPECT_FLOAT_EQ(cut.nearPlane, 30.0f);
    EXPECT_FLOAT_EQ(cut.farPlane, 16030.0f);
    EXPECT_NEAR(ndc(cut.projection, {0, 0, -30.0f}).z, 0.0f, 1e-5f);

    // The half height would be 0, so it is held at 0.001, which keeps the projection from dividing
    // by zero.
    cam.orbitDistance = 0.0f;  // a collapsed zoom still gives a usable volume
    EXPECT_NEAR(zelt::cameraProjection(cam, aspect, DepthCut{}).orthoEquivalentDistance, 0.001f / 0.46630767f,
                1e-6f);
}

TEST(DepthCut, PercentAndMetresAlongTheView)
{
    // Looking down -z from the origin: points from 10 m to 110 m in front of the eye.
    const glm::mat4 view(1.0f);
    // With an identity view, a point's z is its view depth. The NaN point has z = 500 and would
    // become the nearest if it were counted, and the box of +-1000 is so much larger that using it
    // instead of the points would show at once.
    std::vector<OctPoint> points = {pt(0, 0, -10), pt(1, 0, -60), pt(kNaN, 0, 500), pt(0, 2, -110)};
    const float mn[3] = {-1000, -1000, -1000}, mx[3] = {1000, 1000, 1000};
    struct Case {
        int mode;
        float amount;
        bool active;
        float cutZ;
    };
    // Mode 0 takes a percentage of the depth between the nearest and furthest point, mode 1 takes
    // metres. The depth is 100, so 10 percent cuts at -10 - 10 = -20 and 25 m at -35. The cut
    // stops at 99.9 percent of the depth, and an amount of zero or less leaves it off.
    const Case cases[] = {
        {0, 50.0f, true, -60.0f},             // halfway between the nearest and furthest point
        {0, 10.0f, true, -20.0f},
        {1, 25.0f, true, -35.0f},
        {1, 1000.0f, true, -10.0f - 99.9f},   // more than the depth: the far face stays
        {0, 0.0f, false, 0.0f},
        {1, -3.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        const DepthCut cut = zelt::depthCut(c.mode, c.amount, view, points, mn, mx);
        EXPECT_EQ(cut.active, c.active) << c.mode << " " << c.amount;
        EXPECT_NEAR(cut.cutZ, c.cutZ, 1e-3f) << c.mode << " " << c.amount;
        if (c.amount > 0) {
            EXPECT_FLOAT_EQ(cut.nearest, -10.0f);   // the NaN point is skipped
            EXPECT_FLOAT_EQ(cut.furthest, -110.0f);
        }
    }
}

TEST(DepthCut, FallsBackToTheBoxForEmptyOrFlatClouds)
{
    // The view moves everything 20 back, so the box's z of 0 to 4 becomes -20 to -16. The two flat
    // points both land at -18, which is also the box's halfway cut, so it is the nearest and
    // furthest values that tell the box from the points.
    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -20));
    const float mn[3] = {0, 0, 0}, mx[3] = {4, 4, 4};
    for (const std::vector<OctPoint>& points :
         {std::vector<OctPoint>{}, std::vector<OctPoint>{pt(1, 1, 2), pt(3, 1, 2)}}) {
        const DepthCut cut = zelt::depthCut(0, 50.0f, view, points, mn, mx);
        EXPECT_TRUE(cut.active);
        EXPECT_FLOAT_EQ(cut.nearest, -16.0f);
        EXPECT_FLOAT_EQ(cut.furthest, -20.0f);
        EXPECT_FLOAT_EQ(cut.cutZ, -18.0f);
    }
}

TEST(CloudBase, ZUpBecomesYUpAroundTheCentre)
{
    // The centre is subtracted first, then (x, y, z) becomes (x, z, -y). For example (10, 21, 30)
    // is (0, 1, 0) from the centre and ends at (0, 0, -1).
    const float centre[3] = {10, 20, 30};
    const glm::mat4 b = zelt::cloudBaseMatrix(centre);
    expectNear(glm::vec3(b * glm::vec4(10, 20, 30, 1)), {0, 0, 0});
    expectNear(glm::vec3(b * glm::vec4(10, 20, 31, 1)), {0, 1, 0});   // up
    expectNear(glm::vec3(b * glm::vec4(10, 21, 30, 1)), {0, 0, -1});  // north goes into the screen
    expectNear(glm::vec3(b * glm::vec4(11, 20, 30, 1)), {1, 0, 0});
}

TEST(Framing, FromTheBoxOrFromThePoints)
{
    zelt::LoadedOctree cloud;
    const float mn[3] = {0, 0, 0}, mx[3] = {4, 2, 1}, c[3] = {2, 1, 0.5f};
    std::copy(mn, mn + 3, cloud.boundsMin);
    std::copy(mx, mx + 3, cloud.boundsMax);
    std::copy(c, c + 3, cloud.centre);
    const glm::mat4 b = zelt::cloudBaseMatrix(cloud.centre);
    // Half of each side of the 4 x 2 x 1 box, squared and summed: the root of 5.25, about 2.29.
    // The distance is then about 5.04 and the fly speed about 1.37.
    const float halfDiagonal = std::sqrt(4.0f + 1.0f + 0.25f);

    // No points: the octree box.
    CameraSettings cam;
    zelt::frameFirstView(cam, cloud, true, b);
    EXPECT_TRUE(cam.framed);
    expectNear(cam.orbitCentre, {0, 0, 0});
    EXPECT_NEAR(cam.orbitDistance, 2.2f * halfDiagonal, 1e-4f);
    EXPECT_NEAR(cam.flySpeed, 0.6f * halfDiagonal, 1e-4f);

    // Edited points framed by what is left of them; deleted (NaN) points do not count.
    cloud.points = {pt(0, 0, 0), pt(kNaN, kNaN, kNaN), pt(0.1f, 0.1f, 0.1f)};
    CameraSettings edited;
    zelt::frameFirstView(edited, cloud, true, b);
    // The two points left have a half diagonal of about 0.087, which would give a distance of 0.19
    // and a speed of 0.05. Here both results are themselves raised to 0.3.
    EXPECT_NEAR(edited.orbitDistance, 0.3f, 1e-6f);  // a tiny cluster is held at the minimum
    EXPECT_NEAR(edited.flySpeed, 0.3f, 1e-6f);
    expectNear(edited.orbitCentre, glm::vec3(b * glm::vec4(0.05f, 0.05f, 0.05f, 1)));

    // Without point edits the box is used; an already framed view is left alone.
    CameraSettings unedited;
    zelt::frameFirstView(unedited, cloud, false, b);
    EXPECT_NEAR(unedited.orbitDistance, 2.2f * halfDiagonal, 1e-4f);
    // 7 is a distance no framing here would produce. The framed flag set by the call above must
    // make the next call return without touching it, or the user's zoom would be lost.
    unedited.orbitDistance = 7.0f;
    zelt::frameFirstView(unedited, cloud, true, b);
    EXPECT_EQ(unedited.orbitDistance, 7.0f);

    // Every point deleted: no framing from points.
    zelt::Framing f;
    EXPECT_FALSE(zelt::frameFromPoints({pt(kNaN, 0, 0)}, b, f));
}

TEST(Framing, ABoxAndASelection)
{
    struct Case {
        const char* what;
        glm::vec3 lo, hi;
        float distance, speed;
    };
    // The flat box has a half diagonal of 7.071, times 2.2 and 0.6. For a single point the half
    // diagonal is raised to 0.3, so the distance is 0.66, while the speed of 0.18 is raised to 0.3
    // by its own minimum.
    for (const Case& c : {Case{"10 x 10 x 0", {0, 0, 0}, {10, 10, 0}, 15.556f, 4.243f},
                          Case{"a point", {3, 3, 3}, {3, 3, 3}, 0.66f, 0.3f}}) {
        CameraSettings cam;
        frameBox(cam, glm::mat4(1.0f), c.lo, c.hi);
        EXPECT_NEAR(cam.orbitDistance, c.distance, 1e-3f) << c.what;
        EXPECT_NEAR(cam.flySpeed, c.speed, 1e-3f) << c.what;
        EXPECT_TRUE(cam.framed) << c.what;
    }
    CameraSettings cam;
    cam.flySpeed = 9.0f;
    frameSelectionAt(cam, {1, 2, 3}, 0.01f);
    EXPECT_EQ(cam.orbitDistance, 0.3f);  // r raised to 0.05: 2.4 r = 0.12, raised to 0.3
    EXPECT_EQ(cam.flySpeed, 9.0f);
    frameSelectionAt(cam, {1, 2, 3}, 2.0f);
    EXPECT_FLOAT_EQ(cam.orbitDistance, 4.8f);
}

TEST(CameraView, OrbitAndFreeFlyLookWhereTheAnglesSay)
{
    CameraSettings cam;
    cam.orbitCentre = {1, 2, 3};
    cam.orbitDistance = 10.0f;
    for (float yaw : {0.0f, 0.7f, -2.5f}) {
        for (float pitch : {0.0f, 0.6f, -1.2f}) {
            cam.yaw = yaw;
            cam.pitch = pitch;
            const auto v = zelt::cameraView(cam);
            // In orbit, viewDirection points from the centre out to the eye, so the camera looks
            // against it. In free-fly, further down, the camera looks along it. Changing its sign
            // for one mode would turn the other round.
            expectNear(v.eye, cam.orbitCentre + zelt::viewDirection(yaw, pitch) * 10.0f);
            expectNear(glm::vec3(v.view * glm::vec4(cam.orbitCentre, 1)), {0, 0, -10});
            // The orbit's right and up vectors are the screen's.
            expectNear(glm::vec3(v.view * glm::vec4(zelt::directionFromYaw(yaw), 0)), {1, 0, 0});
            expectNear(glm::vec3(v.view * glm::vec4(zelt::directionFromYawPitch(yaw, pitch), 0)), {0, 1, 0});
        }
    }
    cam.yaw = 0.4f;
    cam.pitch = 0.2f;
    cam.roll = 0.5f;
    const auto rolled = zelt::cameraView(cam);
    const glm::vec3 up = glm::vec3(rolled.view * glm::vec4(zelt::directionFromYawPitch(cam.yaw, cam.pitch), 0));
    // Roll turns the picture about the view axis, so the orbit's up vector leans by 0.5 rad: its
    // length splits into cos 0.5 upwards and sin 0.5 sideways. Either side is accepted.
    EXPECT_NEAR(up.y, std::cos(0.5f), 1e-4f);
    EXPECT_NEAR(std::fabs(up.x), std::sin(0.5f), 1e-4f);

    CameraSettings fly;
    fly.freeFly = true;
    fly.freeFlyEye = {5, 5, 5};
    fly.yaw = 1.0f;
    fly.pitch = -0.3f;
    const auto v = zelt::cameraView(fly);
    expectNear(v.eye, fly.freeFlyEye);
    expectNear(glm::vec3(v.view * glm::vec4(fly.freeFlyEye + 3.0f * zelt::viewDirection(1.0f, -0.3f), 1)),
               {0, 0, -3});
}

TEST(RotateByQuaternion, AgreesWithTheRotationItStandsFor)
{
    // The components are passed by name in the order x, y, z, w, because the function takes a
    // plain vec4 while glm's quaternion constructor takes w first. angleAxis needs a unit axis,
    // hence the normalize.
    const glm::vec3 v(0.3f, -1.2f, 2.0f);
    for (const glm::quat q : {glm::angleAxis(0.0f, glm::vec3(0, 0, 1)), glm::angleAxis(1.1f, glm::vec3(0, 1, 0)),
                              glm::angleAxis(-2.9f, glm::normalize(glm::vec3(1, 2, 3)))})
        expectNear(zelt::rotateByQuaternion(glm::vec4(q.x, q.y, q.z, q.w), v), glm::mat3_cast(q) * v);
}

// A headset at `position` turned by yaw about up, then pitched, then rolled about its own forward axis.
glm::mat4 headsetPose(glm::vec3 position, float yaw, float pitch, float roll)
{
    // glm multiplies each new step on the right, so a point meets the roll first, then the pitch,
    // the yaw and last the translation. That makes each turn happen about the headset's own axes.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
    m = glm::rotate(m, yaw, glm::vec3(0, 1, 0));
    m = glm::rotate(m, pitch, glm::vec3(1, 0, 0));
    return glm::rotate(m, roll, glm::vec3(0, 0, 1));
}

TEST(FollowHeadset, OrbitTakesTheHeadsetsPlaceAndTurn)
{
    CameraSettings cam;
    cam.followRoll = true;
    cam.orbitDistance = 3.0f;
    const glm::mat4 pose = headsetPose({1, 1.6f, -2}, 0.8f, 0.3f, 0.4f);
    // The orbit centre, not the eye, goes to the headset. The eye stays orbitDistance behind it,
    // so the comparison below uses directions only.
    zelt::followHeadsetPose(cam, true, pose);
    expectNear(cam.orbitCentre, {1, 1.6f, -2});
    // The camera then sees the world as the headset does: its forward and up axes are the screen's.
    const auto v = zelt::cameraView(cam);
    const glm::mat3 r(pose);
    expectNear(glm::vec3(v.view * glm::vec4(r * glm::vec3(0, 0, -1), 0)), {0, 0, -1});
    expectNear(glm::vec3(v.view * glm::vec4(r * glm::vec3(0, 1, 0), 0)), {0, 1, 0});

    // Looking straight up the roll cannot be measured and keeps its value.
    const float roll = cam.roll;
    // At a pitch of a quarter turn the forward axis is vertical and there is no level direction to
    // measure roll against. The pose's own roll of 1.0 must not reach the camera.
    zelt::followHeadsetPose(cam, true, headsetPose({0, 0, 0}, 0.0f, 1.5707964f, 1.0f));
    EXPECT_EQ(cam.roll, roll);
    // Without follow-roll, or outside the mode, the roll is 0.
    cam.followRoll = false;
    zelt::followHeadsetPose(cam, true, pose);
    EXPECT_EQ(cam.roll, 0.0f);
    // A roll other than 0 is put in first, so that the reset can be seen.
    cam.roll = 0.3f;
    zelt::followHeadsetPose(cam, false, pose);
    EXPECT_EQ(cam.roll, 0.0f);
}

TEST(FollowCube, OneCornerOnTheHeadsetTheDiagonalThroughTheEye)
{
    const float centre[3] = {5, 5, 5};
    const glm::mat4 b = zelt::cloudBaseMatrix(centre);
    struct Case {
        glm::vec3 headset, eye;
    };
    const Case cases[] = {{{0, 0, 0}, {3, 4, 1}}, {{1, 1, 1}, {1, 1, 6}} /* straight up: the other helper axis */};
    for (const Case& c : cases) {
        const auto cube = zelt::followCube(c.headset, c.eye, 60.0f, b);
        ASSERT_TRUE(cube.valid);
        EXPECT_NEAR(glm::length(cube.cubeQ), 1.0f, 1e-5f);
        // The headset is a corner and the eye the centre, so their distance is half the diagonal,
        // which is the half edge times the root of 3. In the first case the distance is the root
        // of 26, about 5.10, and the half edge about 2.94.
        const float h = glm::length(c.eye - c.headset) / std::sqrt(3.0f);
        EXPECT_NEAR(cube.cubeC.w, h, 1e-5f);
        // cubeC stays in cloud coordinates with the half edge in w, while the corners are in
        // render space and so go through the base matrix.
        expectNear(glm::vec3(cube.cubeC), c.eye);
        expectNear(cube.corners[0], glm::vec3(b * glm::vec4(c.headset, 1)), 1e-3f);
        // Corner 7 is corner 0 mirrored through the eye. Corners 1 and 2 are both neighbours of
        // corner 0, so the edges to them are 2h long and at right angles.
        expectNear(cube.corners[7], glm::vec3(b * glm::vec4(2.0f * c.eye - c.headset, 1)), 1e-3f);
        EXPECT_NEAR(glm::distance(cube.corners[0], cube.corners[1]), 2.0f * h, 1e-3f);
        EXPECT_NEAR(glm::dot(cube.corners[1] - cube.corners[0], cube.corners[2] - cube.corners[0]), 0.0f, 1e-3f);
    }
    // With headset and eye in one place the diagonal has no direction. The result is marked
    // invalid and holds the identity rotation and a zero centre rather than NaN from a division by
    // zero.
    const auto off = zelt::followCube({1, 1, 1}, {1, 1, 1}, 60.0f, b);
    EXPECT_FALSE(off.valid);
    EXPECT_EQ(off.cubeQ, glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(off.cubeC, glm::vec4(0.0f));
}

TEST(PhoneWindow, AppliesOnlyToThePerspectiveOrbit)
{
    CameraSettings cam;
    cam.phoneWindowActive = true;
    EXPECT_TRUE(zelt::phoneWindowApplies(cam));
    for (int which = 0; which < 4; ++which) {
        // A fresh copy each round, so exactly one condition is broken at a time. The check before
        // the loop shows that the window is enabled by default.
        CameraSettings c = cam;
        if (which == 0) c.orthographic = true;
        if (which == 1) c.freeFly = true;
        if (which == 2) c.orthoTile = true;
        if (which == 3) c.phoneWindowEnabled = false;
        EXPECT_FALSE(zelt::phoneWindowApplies(c)) << which;
    }
}

TEST(PhoneWindow, TheWindowStaysFixedWhileTheEyeMoves)
{
    CameraSettings cam;
    cam.orbitCentre = {2, 0, -1};
    cam.orbitDistance = 10.0f;
    cam.yaw = 0.6f;
    cam.pitch = 0.25f;
    const float aspect = 1.6f;
    const auto own = zelt::cameraProjection(cam, aspect, DepthCut{});

    // Without an offset the window is the ordinary orbit view.
    const auto still = zelt::phoneWindow(cam, aspect, own.nearPlane, own.farPlane);
    const auto orbit = zelt::cameraView(cam);
    const glm::vec4 probe(3, 1, 0.5f, 1);
    // The clip coordinates are compared after dividing by w, because two projections may differ by
    // a common factor and still give the same picture. The third component makes the depth agree
    // too.
    const glm::vec4 a = own.projection * orbit.view * probe, b = still.projection * still.view * probe;
    expectNear(glm::vec3(a) / a.w, glm::vec3(b) / b.w);

    // With the eye moved, the orbit centre and the window's right edge stay where they were on screen.
    for (const glm::vec3 offset : {glm::vec3(0.3f, -0.2f, 0), glm::vec3(-1, 0.5f, 2)}) {
        cam.phoneEyeOffset = offset;
        const auto w = zelt::phoneWindow(cam, aspect, own.nearPlane, own.farPlane);
        const glm::vec3 r = zelt::directionFromYaw(cam.yaw), d = zelt::viewDirection(cam.yaw, cam.pitch);
        // The offset is measured in the screen's axes: x to the right, y up and z away from the
        // orbit centre. An offset with z = 2 therefore puts the eye 12 from the centre along d.
        expectNear(w.eye, cam.orbitCentre + d * 10.0f + offset.x * r +
                              offset.y * zelt::directionFromYawPitch(cam.yaw, cam.pitch) + offset.z * d);
        const glm::mat4 vp = w.projection * w.view;
        auto screen = [&](glm::vec3 p) {
            const glm::vec4 c = vp * glm::vec4(p, 1);
            return glm::vec3(c) / c.w;
        };
        const glm::vec3 mid = screen(cam.orbitCentre);
        EXPECT_NEAR(mid.x, 0.0f, 1e-4f);
        EXPECT_NEAR(mid.y, 0.0f, 1e-4f);
        // The window stands in the plane of the orbit centre with a half width of 0.46630767 * 10
        // * 1.6, about 7.46. That point must stay at the right edge whichever way the eye moves.
        EXPECT_NEAR(screen(cam.orbitCentre + 0.46630767f * 10.0f * aspect * r).x, 1.0f, 1e-3f);
    }
}

TEST(CameraFrame, PutsTheStepsTogether)
{
    zelt::LoadedOctree cloud;
    const float mx[3] = {10, 10, 10}, c[3] = {5, 5, 5};
    std::copy(mx, mx + 3, cloud.boundsMax);
    std::copy(c, c + 3, cloud.centre);
    CameraSettings cam;
    zelt::VrPoses poses;

    const auto first = zelt::buildCameraFrame(cam, &cloud, false, poses, 1.0f);
    EXPECT_TRUE(cam.framed);
    EXPECT_NEAR(cam.orbitDistance, 2.2f * std::sqrt(75.0f), 1e-3f);
    EXPECT_FALSE(first.cube.valid);
    EXPECT_FALSE(first.cutMeasured);
    const glm::mat4 mvp = first.projection * first.view * first.base;
    for (int i = 0; i < 4; ++i) expectNear(glm::vec3(first.mvp[i]), glm::vec3(mvp[i]));

    // The explicit camera replaces view, projection and eye; near and far stay the view's own.
    cam.orthoTile = true;
    cam.explicitView = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    cam.explicitProjection = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 5.0f);
    cam.explicitEye = {7, 8, 9};
    const auto tile = zelt::buildCameraFrame(cam, &cloud, false, poses, 1.0f);
    EXPECT_EQ(tile.view, cam.explicitView);
    EXPECT_EQ(tile.projection, cam.explicitProjection);
    EXPECT_EQ(tile.eye, cam.explicitEye);
    EXPECT_FLOAT_EQ(tile.nearPlane, first.nearPlane);
    EXPECT_FLOAT_EQ(tile.farPlane, 8000.0f);

    // Follow mode with a live headset: the orbit centre moves to it and the cube is made.
    cam.orthoTile = false;
    cam.followHeadset = true;
    poses.running = true;
    poses.headsetValid = true;
    poses.trackingSpace = glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0));
    poses.headset = glm::translate(glm::mat4(1.0f), glm::vec3(0, 1.5f, 0));
    const auto follow = zelt::buildCameraFrame(cam, &cloud, false, poses, 1.0f);
    // Undoing the tracking space's shift of -1 raises the headset from 1.5 to 2.5. That is a
    // position in cloud coordinates, so the base matrix turns (0, 2.5, 0) into (-5, -5, 2.5).
    const glm::vec3 headsetRender = glm::vec3(first.base * glm::vec4(0, 2.5f, 0, 1));  // out of tracking space
    expectNear(cam.orbitCentre, headsetRender);
    expectNear(glm::vec3(follow.headset[3]), headsetRender);
    EXPECT_TRUE(follow.cube.valid);
    // Losing the headset alone is enough to drop the cube, though follow mode is on and the
    // session still runs.
    poses.headsetValid = false;
    EXPECT_FALSE(zelt::buildCameraFrame(cam, &cloud, false, poses, 1.0f).cube.valid);
}

TEST(CameraFrame, TheFirstPictureOfAWideSiteHoldsItWhole)
{
    // Sites wider than the fixed far plane reaches, in perspective and orthographic; the small one keeps 8000.
    struct Case {
        float x, y, z;
        bool orthographic;
        bool wide;
    };
    // The 5000 x 2300 x 80 site has a half diagonal of about 2752 and is framed from 2.2 times
    // that, about 6055, so its far side can lie near 8807, past 8000. The small site is framed
    // from about 130 and needs no more than the fixed range.
    const Case cases[] = {
        {16500, 7600, 120, false, true}, {16500, 7600, 120, true, true}, {5000, 2300, 80, false, true},
        {5000, 2300, 80, true, true},    {100, 60, 20, false, false},    {100, 60, 20, true, false},
    };
    for (const Case& c : cases) {
        zelt::LoadedOctree cloud;
        const float mx[3] = {c.x, c.y, c.z}, centre[3] = {c.x / 2, c.y / 2, c.z / 2};
        std::copy(mx, mx + 3, cloud.boundsMax);
        std::copy(centre, centre + 3, cloud.centre);
        CameraSettings cam;
        cam.orthographic = c.orthographic;
        cam.pitch = 0.6f;
        const auto f = zelt::buildCameraFrame(cam, &cloud, false, zelt::VrPoses{}, 1.6f);
        if (c.wide) {
            EXPECT_GT(f.farPlane, 8000.0f);
        } else {
            EXPECT_FLOAT_EQ(f.farPlane, 8000.0f);
            if (c.orthographic) { EXPECT_FLOAT_EQ(f.nearPlane, -8000.0f); }
        }
        for (int i = 0; i < 8; ++i) {
            // The bits of i pick the low or high end of x, y and z: corner 5, binary 101, is (x,
            // 0, z).
            const glm::vec4 corner(i & 1 ? c.x : 0, i & 2 ? c.y : 0, i & 4 ? c.z : 0, 1);
            const glm::vec4 clip = f.mvp * corner;
            // A corner behind the eye has a negative w, and the divide could then mirror it into
            // the picture and pass the checks below, so the test stops here.
            ASSERT_GT(clip.w, 0.0f);
            const glm::vec3 p = glm::vec3(clip) / clip.w;
            EXPECT_LE(std::abs(p.x), 1.0f) << c.x << " corner " << i;
            EXPECT_LE(std::abs(p.y), 1.0f) << c.x << " corner " << i;
            EXPECT_GE(p.z, 0.0f) << c.x << " corner " << i;
            EXPECT_LT(p.z, 1.0f) << c.x << " corner " << i << (c.orthographic ? " ortho" : " perspective");
        }
    }
}

}  // namespace
