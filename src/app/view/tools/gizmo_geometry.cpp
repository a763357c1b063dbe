/*
 * Projects a three-axis gizmo to pixel positions and finds the handle a pointer is on.
 * gizmoScreenGeometry comes first, and gizmoHandleAt then works on its pixels alone, so the
 * geometry must come from the matrix and image size of the view that the pointer is in. No state
 * is kept between calls.
 */
#include "app/view/tools/gizmo_geometry.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

namespace zelt {
namespace {

constexpr float kBehindEye = 1e-5f;
constexpr float kCubeReach = 9.0f, kArrowReach = 7.0f, kRingReach = 6.0f;

bool project(const glm::mat4& viewProjection, int width, int height, const glm::vec3& p, glm::vec2& out)
{
    const glm::vec4 c = viewProjection * glm::vec4(p, 1.0f);
    // Written as a negated test so that a NaN is refused along with points behind the eye.
    if (!(c.w > kBehindEye)) return false;
    out = glm::vec2((c.x / c.w * 0.5f + 0.5f) * float(width), (c.y / c.w * 0.5f + 0.5f) * float(height));
    return std::isfinite(out.x) && std::isfinite(out.y);
}

}  // namespace

GizmoGeometry gizmoScreenGeometry(const glm::mat4& viewProjection, int width, int height, const glm::vec3& centre,
                                  const std::array<glm::vec3, 3>& axes, float orbitDistance)
{
    GizmoGeometry g;
    // An orbit distance of 10 gives 0.75, while 2 would give 0.15 and is raised to 0.25.
    const float size = std::max(0.075f * orbitDistance, 0.25f);
    if (!project(viewProjection, width, height, centre, g.centre)) return g;
    for (int a = 0; a < 3; ++a) {
        const glm::vec3 axis = axes[std::size_t(a)];
        if (!project(viewProjection, width, height, centre + axis * size, g.tip[std::size_t(a)]) ||
            !project(viewProjection, width, height, centre + axis * (1.3f * size), g.cube[std::size_t(a)]))
            return g;
        // The ring about an axis is spanned by the other two: axis 0 uses 1 and 2, axis 1 uses 2
        // and 0.
        const glm::vec3 u = axes[std::size_t((a + 1) % 3)], v = axes[std::size_t((a + 2) % 3)];
        for (int i = 0; i < GizmoGeometry::kRingPoints; ++i) {
            const float t = float(i) / float(GizmoGeometry::kRingPoints) * 6.28318530718f;
            const glm::vec3 p = centre + (u * std::cos(t) + v * std::sin(t)) * (0.85f * size);
            g.ringVisible[std::size_t(a)][std::size_t(i)] =
                project(viewProjection, width, height, p, g.ring[std::size_t(a)][std::size_t(i)]);
        }
    }
    g.valid = true;
    return g;
}

float distanceToSegment2d(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b)
{
    const glm::vec2 ab = b - a;
    const float lengthSquared = glm::dot(ab, ab);
    // A segment of no length gives t = 0, so the result is the distance to a and nothing is
    // divided by zero.
    const float t = lengthSquared > 0.0f ? std::clamp(glm::dot(p - a, ab) / lengthSquared, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

int gizmoHandleAt(const GizmoGeometry& g, const glm::vec2& pointer, bool cubes)
{
    if (!g.valid) return -1;
    if (cubes)
        for (int a = 0; a < 3; ++a)
            if (glm::length(g.cube[std::size_t(a)] - pointer) <= kCubeReach) return 6;
    // All arrows start at the centre, so a pointer close to it gets axis 0, the first one tested.
    for (int a = 0; a < 3; ++a)
        if (distanceToSegment2d(pointer, g.centre, g.tip[std::size_t(a)]) <= kArrowReach) return a;
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < GizmoGeometry::kRingPoints; ++i) {
            // The last point joins the first, 31 to 0, which closes the ring.
            const int j = (i + 1) % GizmoGeometry::kRingPoints;
            const auto& visible = g.ringVisible[std::size_t(a)];
            if (!visible[std::size_t(i)] || !visible[std::size_t(j)]) continue;
            if (distanceToSegment2d(pointer, g.ring[std::size_t(a)][std::size_t(i)], g.ring[std::size_t(a)][std::size_t(j)]) <=
                kRingReach)
                return 3 + a;
        }
    return -1;
}

}  // namespace zelt
