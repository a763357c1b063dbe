// The view's space changes: world and render space round trips with a far-off cloud origin, a slot's own points
// (pivots) posed and placed at that origin, pixel rays that pass back through their pixel in both projections, the
// UI scale clamp and the perpendicular from a midpoint.
#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/common/view_maths.h"
#include "cloud/loaded_octree.h"

namespace zelt {
namespace {

// The image size that frameFor's aspect ratio comes from; a ray or projection asked for with
// another size would not match the frame.
constexpr int kWidth = 800, kHeight = 600;
struct Pixel {
    float x, y;
};

// The base matrix and the projection flag are written after the build, so the frame belongs to
// this cloud and projection whatever the build put there.
CameraFrame frameFor(const LoadedOctree& cloud, bool orthographic)
{
    CameraSettings cam;
    cam.orthographic = orthographic;
    cam.yaw = 0.7f;
    cam.pitch = 0.4f;
    cam.orbitDistance = 25.0f;
    cam.framed = true;
    CameraFrame f = buildCameraFrame(cam, nullptr, false, VrPoses{}, float(kWidth) / float(kHeight));
    f.base = cloudBaseMatrix(cloud.centre);
    f.orthographic = orthographic;
    return f;
}

LoadedOctree farCloud()
{
    LoadedOctree cloud;
    cloud.cloudMin[0] = 512345.25;
    cloud.cloudMin[1] = 6789012.5;
    cloud.cloudMin[2] = 140.0;
    cloud.centre[0] = 10.0f;
    cloud.centre[1] = 20.0f;
    cloud.centre[2] = 3.0f;
    return cloud;
}

TEST(ViewMaths, WorldAndRenderRoundTripAtSurveyCoordinates)
{
    const LoadedOctree cloud = farCloud();
    const CameraFrame f = frameFor(cloud, false);
    // The cloud's minimum itself, a point beyond it on each axis and a point below it on each
    // axis.
    for (const glm::dvec3 world : {glm::dvec3(512345.25, 6789012.5, 140.0), glm::dvec3(512360.125, 6789030.75, 151.5),
                                   glm::dvec3(512300.0, 6788990.0, 120.25)}) {
        const glm::vec3 render = worldToRender(f, &cloud, world);
        EXPECT_LT(glm::length(renderToWorld(f, &cloud, render) - world), 1e-4);
    }
    // Render space is Y up: the world's Z goes to render Y.
    const glm::vec3 a = worldToRender(f, &cloud, {512345.25, 6789012.5, 140.0});
    const glm::vec3 b = worldToRender(f, &cloud, {512345.25, 6789012.5, 141.0});
    EXPECT_NEAR(b.y - a.y, 1.0f, 1e-4f);
}

TEST(ViewMaths, ASlotPointIsPosedThenPlacedAtItsCloudsOrigin)
{
    const LoadedOctree cloud = farCloud();
    // A quarter turn about Z and 5 m along X: the local point (2, 0, 1) goes to (5, 2, 1) before the origin.
    const PoseMatrix pose = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    // The cloud's minimum is added to the posed point: 512345.25 + 5, 6789012.5 + 2 and 140 + 1.
    // The centre takes no part in this.
    const glm::dvec3 world = slotPointToWorld(pose, &cloud, {2.0, 0.0, 1.0});
    EXPECT_NEAR(world.x, 512350.25, 1e-6);
    EXPECT_NEAR(world.y, 6789014.5, 1e-6);
    EXPECT_NEAR(world.z, 141.0, 1e-9);
    // The way back takes off the origin first and then undoes the pose; the other order would turn
    // the origin too.
    EXPECT_LT(glm::length(worldToSlotPoint(pose, &cloud, world) - glm::dvec3(2.0, 0.0, 1.0)), 1e-9);
    // A null cloud counts as an origin of zero, so the identity pose returns the point unchanged.
    EXPECT_LT(glm::length(slotPointToWorld(kIdentityPose, nullptr, {2.0, 0.0, 1.0}) - glm::dvec3(2.0, 0.0, 1.0)), 1e-12);
}

TEST(ViewMaths, APixelsRayPassesBackThroughThatPixelInBothProjections)
{
    const LoadedOctree cloud = farCloud();
    for (bool ortho : {false, true}) {
        const CameraFrame f = frameFor(cloud, ortho);
        // The image centre and two opposite corners, where an error in scale or in an axis's sign
        // shows most.
        for (const Pixel px : {Pixel{400, 300}, Pixel{10, 590}, Pixel{790, 12}}) {
            ViewRay ray;
            ASSERT_TRUE(screenRay(f, kWidth, kHeight, px.x, px.y, ray));
            EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
            // Points at several distances must all land on the one pixel; a ray with a right start
            // but a wrong direction would drift as t grows.
            for (float t : {1.0f, 20.0f, 60.0f}) {
                float x = 0, y = 0;
                ASSERT_TRUE(renderToScreen(f, kWidth, kHeight, ray.origin + ray.direction * t, x, y)) << ortho;
                EXPECT_NEAR(x, px.x, 0.05f) << ortho << " t=" << t;
                EXPECT_NEAR(y, px.y, 0.05f) << ortho << " t=" << t;
            }
            glm::dvec3 world;
            // Both depths are passed each time and the projection picks one: 7 for perspective, 25
            // for orthographic, measured from the ray's origin.
            ASSERT_TRUE(screenToWorldAtDepth(f, &cloud, kWidth, kHeight, px.x, px.y, 7.0f, 25.0f, world));
            const glm::vec3 back = worldToRender(f, &cloud, world);
            EXPECT_NEAR(glm::length(back - ray.origin), ortho ? 25.0f : 7.0f, 1e-3f) << ortho;
        }
    }
    ViewRay ray;
    // A width of 0 must be refused, as pixel positions are divided by the image size.
    EXPECT_FALSE(screenRay(frameFor(cloud, false), 0, kHeight, 1, 1, ray)) << "an empty image has no rays";
}

TEST(ViewMaths, RayPlaneHitFailsOnlyForARayAlongThePlane)
{
    // The ray starts at y = 5 and points up, so it meets the plane y = 0 at t = -5.
    ViewRay ray{{0, 5, 0}, {0, 1, 0}};
    glm::vec3 hit;
    ASSERT_TRUE(rayPlaneHit(ray, {0, 0, 0}, {0, 1, 0}, hit)) << "a plane behind the ray still gives a point";
    EXPECT_NEAR(hit.y, 0.0f, 1e-6f);
    // This direction is at right angles to the normal, so the division for t would be by zero.
    EXPECT_FALSE(rayPlaneHit(ViewRay{{0, 5, 0}, {1, 0, 0}}, {0, 0, 0}, {0, 1, 0}, hit));
}

TEST(ViewMaths, UiScaleIsClampedBeforeItScales)
{
    // The scale is held to 0.6 to 2.5: 3.0 gives 10 * 2.5 = 25 and 0.5 gives 10 * 0.6 = 6. NaN
    // counts as a scale of 1.
    struct Case { float scale, expected; } cases[] = {{1.0f, 10.0f}, {3.0f, 25.0f}, {0.5f, 6.0f}, {2.5f, 25.0f}, {0.6f, 6.0f}, {NAN, 10.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(uiScaledPx(10.0f, c.scale), c.expected) << c.scale;
}

TEST(ViewMaths, PerpendicularFromMidpoint)
{
    const glm::dvec3 a(0, 0, 0), b(10, 0, 0);
    // The midpoint is (5, 0, 0), so the offset to the third point is (2, 3, -2); taking off its
    // part along a-b leaves (0, 3, -2).
    const glm::dvec3 r = perpendicularFromMidpoint(a, b, {7, 3, -2});
    EXPECT_NEAR(glm::length(r - glm::dvec3(0, 3, -2)), 0.0, 1e-12);
    // With both ends equal there is no direction to remove, and the whole offset comes back
    // instead of NaN.
    EXPECT_NEAR(glm::length(perpendicularFromMidpoint(a, a, {1, 2, 3}) - glm::dvec3(1, 2, 3)), 0.0, 1e-12);
}

}  // namespace
}  // namespace zelt
