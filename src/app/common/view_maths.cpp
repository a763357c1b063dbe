/*
 * Carries points between world coordinates, render space, a cloud slot's own space and image
 * pixels. The cloud's minimum corner serves as the origin; it is taken off before the narrowing to
 * floats and added back after the widening to doubles, so both directions must be given the same
 * cloud and frame. screenToWorldAtDepth chains screenRay and renderToWorld, and renderToScreen
 * goes the opposite way. Where a function returns false, its output is not to be used.
 */
#include "app/common/view_maths.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "cloud/loaded_octree.h"

namespace zelt {
namespace {

glm::dvec3 cloudOrigin(const LoadedOctree* cloud)
{
    return cloud ? glm::dvec3(cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]) : glm::dvec3(0.0);
}

}  // namespace

glm::vec3 worldToRender(const CameraFrame& frame, const LoadedOctree* cloud, const glm::dvec3& world)
{
    // The shift by the origin in doubles first: world coordinates are too large for floats.
    const glm::dvec3 relative = world - cloudOrigin(cloud);
    return glm::vec3(glm::dmat4(frame.base) * glm::dvec4(relative, 1.0));
}

glm::dvec3 renderToWorld(const CameraFrame& frame, const LoadedOctree* cloud, const glm::vec3& render)
{
    // The matrix is widened before it is inverted, so the way back runs in doubles throughout.
    const glm::dvec4 relative = glm::inverse(glm::dmat4(frame.base)) * glm::dvec4(glm::dvec3(render), 1.0);
    return glm::dvec3(relative) + cloudOrigin(cloud);
}

glm::dvec3 slotPointToWorld(const PoseMatrix& pose, const LoadedOctree* cloud, const glm::dvec3& local)
{
    // make_mat4 reads the array column by column, so a pose keeps its translation in elements 12
    // to 14.
    return glm::dvec3(glm::make_mat4(pose.data()) * glm::dvec4(local, 1.0)) + cloudOrigin(cloud);
}

glm::dvec3 worldToSlotPoint(const PoseMatrix& pose, const LoadedOctree* cloud, const glm::dvec3& world)
{
    return glm::dvec3(glm::inverse(glm::make_mat4(pose.data())) * glm::dvec4(world - cloudOrigin(cloud), 1.0));
}

bool screenRay(const CameraFrame& frame, int width, int height, float x, float y, ViewRay& out)
{
    if (width <= 0 || height <= 0) return false;
    const glm::dmat4 inverse = glm::inverse(glm::dmat4(frame.viewProjection));
    // Pixels map to -1 .. 1: in an image 800 wide, x = 200 gives 200 / 800 * 2 - 1 = -0.5.
    const double nx = double(x) / width * 2.0 - 1.0, ny = double(y) / height * 2.0 - 1.0;
    const glm::dvec4 n = inverse * glm::dvec4(nx, ny, 0.0, 1.0), f = inverse * glm::dvec4(nx, ny, 1.0, 1.0);
    // A zero w cannot be divided by, so such a pixel has no ray.
    if (n.w == 0.0 || f.w == 0.0) return false;
    const glm::dvec3 nearPoint = glm::dvec3(n) / n.w, d = glm::dvec3(f) / f.w - nearPoint;
    const double length = glm::length(d);
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    out.origin = glm::vec3(nearPoint);
    out.direction = glm::vec3(d / length);
    return true;
}

bool renderToScreen(const CameraFrame& frame, int width, int height, const glm::vec3& render, float& x, float& y)
{
    const glm::vec4 c = frame.viewProjection * glm::vec4(render, 1.0f);
    // Refuses points at or behind the eye, where the division would mirror or blow up the
    // position, and a NaN w as well.
    if (!(c.w > 1e-6f)) return false;
    x = (c.x / c.w * 0.5f + 0.5f) * float(width);
    y = (c.y / c.w * 0.5f + 0.5f) * float(height);
    return std::isfinite(x) && std::isfinite(y);
}

bool screenToWorldAtDepth(const CameraFrame& frame, const LoadedOctree* cloud, int width, int height, float x,
                          float y, float depth, float orbitDistance, glm::dvec3& world)
{
    ViewRay ray;
    if (!screenRay(frame, width, height, x, y, ray)) return false;
    // An orthographic view ignores the depth argument altogether.
    const float d = frame.orthographic ? orbitDistance : depth;
    world = renderToWorld(frame, cloud, ray.origin + ray.direction * d);
    return true;
}

bool rayPlaneHit(const ViewRay& ray, const glm::vec3& planePoint, const glm::vec3& planeNormal, glm::vec3& hit)
{
    const float along = glm::dot(planeNormal, ray.direction);
    // The limit also scales with the normal's length, so pass a unit normal. A negative t below is
    // accepted.
    if (!(std::fabs(along) >= 1e-6f)) return false;
    const float t = glm::dot(planeNormal, planePoint - ray.origin) / along;
    hit = ray.origin + ray.direction * t;
    return true;
}

float uiScaledPx(float pixels, float uiScale)
{
    // A NaN would pass through clamp, so a scale that is not finite becomes 1 first. At scale 3,
    // 10 pixels give 25.
    const float s = std::isfinite(uiScale) ? std::clamp(uiScale, 0.6f, 2.5f) : 1.0f;
    return pixels * s;
}

glm::dvec3 perpendicularFromMidpoint(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& p)
{
    const glm::dvec3 m = (a + b) * 0.5, u = b - a, pm = p - m;
    const double uu = glm::dot(u, u);
    // Compares a squared length, so ends closer than about 1e-9 count as one point and the
    // division by uu is avoided.
    if (uu <= 1e-18) return pm;
    // Takes off the part along the line: a = (0,0,0), b = (4,0,0), p = (3,5,0) give pm = (1,5,0),
    // the factor 4 / 16 and the result (0,5,0).
    return pm - u * (glm::dot(pm, u) / uu);
}

}  // namespace zelt
