#include "scene/placement_delta.h"

#include <algorithm>
#include <cmath>

namespace zelt {

ObjectPlacement placementOf(const draw::Object& object) { return {object.pv, object.rt, object.sc}; }

ObjectPlacement placementFromArray(const std::array<double, 9>& v)
{
    return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}};
}

std::array<double, 9> placementToArray(const ObjectPlacement& p)
{
    return {p.pivot.x, p.pivot.y, p.pivot.z, p.rotation.x, p.rotation.y, p.rotation.z, p.scale.x, p.scale.y, p.scale.z};
}

PlacementMatrices placementMatrices(const ObjectPlacement& placement)
{
    const draw::Mat3 r = draw::rotationFromEulerDeg(placement.rotation);
    const glm::dvec3 s = draw::safeScale(placement.scale);
    PlacementMatrices out;
    const draw::Mat3 rt = draw::transpose(r);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            out.m[i][j] = r[i][j] * s[int(j)];
            out.inverse[i][j] = rt[i][j] / s[int(i)];
        }
    return out;
}

PlacementDelta placementDelta(const ObjectPlacement& from, const ObjectPlacement& to)
{
    const PlacementMatrices before = placementMatrices(from), after = placementMatrices(to);
    PlacementDelta d;
    d.oldPivot = from.pivot;
    d.newPivot = to.pivot;
    d.a = draw::multiply(after.m, before.inverse);
    d.normal = draw::transpose(draw::multiply(before.m, after.inverse));
    return d;
}

glm::dvec3 PlacementDelta::point(const glm::dvec3& p) const { return draw::multiply(a, p - oldPivot) + newPivot; }

glm::dvec3 PlacementDelta::direction(const glm::dvec3& v) const { return draw::multiply(a, v); }

glm::dvec3 PlacementDelta::normalOf(const glm::dvec3& n) const
{
    const glm::dvec3 m = draw::multiply(normal, n);
    const double length = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    return length > 1e-15 ? m / length : n;
}

bool placementsEqual(const ObjectPlacement& a, const ObjectPlacement& b)
{
    const std::array<double, 9> x = placementToArray(a), y = placementToArray(b);
    for (std::size_t i = 0; i < 9; ++i)
        if (!(std::fabs(x[i] - y[i]) <= std::max(std::fabs(y[i]), 1.0) * 1e-12)) return false;
    return true;
}

}  // namespace zelt
