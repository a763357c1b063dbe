#pragma once
// Moving between the 3D view's three spaces: world coordinates (doubles, Z up), render space (floats, the
// world point less the current cloud's origin, turned by the frame's base matrix; Y up) and the view image's
// pixels (origin top-left, y down). Pure functions over the camera of the view's last frame.
#include <glm/vec3.hpp>

#include "cloud/cloud_pose.h"
#include "render/view_camera.h"

namespace zelt {

struct LoadedOctree;

// M x (p - origin), M the frame's world-to-render (base) matrix; no cloud means a zero origin.
glm::vec3 worldToRender(const CameraFrame& frame, const LoadedOctree* cloud, const glm::dvec3& world);
glm::dvec3 renderToWorld(const CameraFrame& frame, const LoadedOctree* cloud, const glm::vec3& render);

// A cloud slot's own point (relative to its cloud's origin, before the slot's pose: pivots, picked points) in
// world coordinates: pose x local + origin; and back. No cloud means a zero origin.
glm::dvec3 slotPointToWorld(const PoseMatrix& pose, const LoadedOctree* cloud, const glm::dvec3& local);
glm::dvec3 worldToSlotPoint(const PoseMatrix& pose, const LoadedOctree* cloud, const glm::dvec3& world);

struct ViewRay {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit
};
// The ray under a pixel of a width x height view image, in render space: the inverse view-projection at depth 0
// and 1 (Vulkan clip space, so y is not flipped). False when the matrices give no direction.
bool screenRay(const CameraFrame& frame, int width, int height, float x, float y, ViewRay& out);
// The pixel a render-space point lands on; false behind the eye.
bool renderToScreen(const CameraFrame& frame, int width, int height, const glm::vec3& render, float& x, float& y);
// The world point on the cursor ray at `depth` from its origin; an orthographic view uses the orbit distance.
bool screenToWorldAtDepth(const CameraFrame& frame, const LoadedOctree* cloud, int width, int height, float x,
                          float y, float depth, float orbitDistance, glm::dvec3& world);
// A ray's hit on a plane; false only for a ray parallel to it (a plane behind the eye still gives a point).
bool rayPlaneHit(const ViewRay& ray, const glm::vec3& planePoint, const glm::vec3& planeNormal, glm::vec3& hit);

// Pixels scaled by the UI scale, the scale held to 0.6 .. 2.5 first.
float uiScaledPx(float pixels, float uiScale);
// The part of p - (a + b) / 2 perpendicular to the line a-b; p - a's midpoint unchanged for a = b.
glm::dvec3 perpendicularFromMidpoint(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& p);

}  // namespace zelt
