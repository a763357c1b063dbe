// Vertex detaching and the rotation matrix shared by the edit kernels and the modify commands.
#include <cmath>

#include <glm/geometric.hpp>

#include "cad/cad_break_geometry.h"
#include "cad/cad_curve_queries.h"

namespace zelt::draw {

std::uint32_t detachPoint(Drawing& drawing, std::uint32_t entityId, std::size_t index)
{
    Entity* e = drawing.findEntity(entityId);
    if (!e || index >= e->pts.size()) return 0;
    const std::uint32_t old = e->pts[index];
    if (drawing.entitiesUsingPoint(old).size() < 2) return old;
    const DrawPoint* p = drawing.findPoint(old);
    if (!p) return old;
    const DrawPoint copy = *p;
    const std::uint32_t id =
        drawing.createPoint(copy.p, copy.li, copy.rgba.data(), static_cast<std::uint8_t>(copy.f & ~kPointStandalone));
    if (id == 0) return old;
    // Looked up again: no reference into the stores is kept across an addition.
    e = drawing.findEntity(entityId);
    e->pts[index] = id;
    return id;
}

Transform rotationAbout(const glm::dvec3& c, const glm::dvec3& axis, double degrees)
{
    const glm::dvec3 u = unitVector(axis);
    const double a = degrees * 3.141592653589793 / 180.0;
    const double co = std::cos(a), si = std::sin(a), k = 1.0 - co;
    const double x = u.x, y = u.y, z = u.z;
    Transform m{};
    m[0] = {x * x * k + co, x * y * k - z * si, x * z * k + y * si, 0.0};
    m[1] = {x * y * k + z * si, y * y * k + co, y * z * k - x * si, 0.0};
    m[2] = {x * z * k - y * si, y * z * k + x * si, z * z * k + co, 0.0};
    if (glm::dot(u, u) == 0.0) {
        // No axis: no rotation rather than a collapse onto the point.
        m[0] = {1, 0, 0, 0};
        m[1] = {0, 1, 0, 0};
        m[2] = {0, 0, 1, 0};
    }
    for (int r = 0; r < 3; ++r) m[r][3] = c[r] - (m[r][0] * c.x + m[r][1] * c.y + m[r][2] * c.z);
    return m;
}

}  // namespace zelt::draw
