#include "scene/geometry.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace zelt {

bool isFinite(const glm::dvec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::dvec3 unitOrZ(const glm::dvec3& v)
{
    const double len = glm::length(v);
    if (!(len > 1e-15) || !std::isfinite(len)) return {0.0, 0.0, 1.0};
    return v / len;
}

glm::dvec3 perpendicularUnit(const glm::dvec3& v)
{
    const glm::dvec3 u = unitOrZ(v);
    const glm::dvec3 a = std::fabs(u.x) < 0.9 ? glm::dvec3(1.0, 0.0, 0.0) : glm::dvec3(0.0, 1.0, 0.0);
    const glm::dvec3 w = a - glm::dot(a, u) * u;
    const double len = glm::length(w);
    if (!(len > 1e-15)) return {0.0, 0.0, 1.0};
    return w / len;
}

}  // namespace zelt

namespace zelt::draw {

bool circleThroughThreePoints(const glm::dvec3& p1, const glm::dvec3& p2, const glm::dvec3& p3,
                              glm::dvec3& centre, glm::dvec3& normal, double& radius)
{
    const glm::dvec3 u = p2 - p1;
    const glm::dvec3 v = p3 - p1;
    const glm::dvec3 n = glm::cross(u, v);
    const double uu = glm::dot(u, u);
    const double vv = glm::dot(v, v);
    const double m = std::max(uu, vv);
    const double nn = glm::dot(n, n);
    if (!(m > 0.0) || !(nn > 1e-12 * m * m)) return false;
    const glm::dvec3 c = p1 + glm::cross(uu * v - vv * u, n) / (2.0 * nn);
    if (!isFinite(c)) return false;
    centre = c;
    normal = unitOrZ(n);
    radius = glm::length(c - p1);
    return true;
}

bool arcFromThreePoints(const glm::dvec3& start, const glm::dvec3& middle, const glm::dvec3& end,
                        glm::dvec3& centre, double& radius, glm::dvec3& axisX, glm::dvec3& axisY,
                        double& sweep)
{
    glm::dvec3 c, n;
    double r = 0.0;
    if (!circleThroughThreePoints(start, middle, end, c, n, r)) return false;
    const glm::dvec3 x = unitOrZ(start - c);
    const glm::dvec3 y = glm::cross(n, x);
    constexpr double kTwoPi = 6.283185307179586;
    auto angleOf = [&](const glm::dvec3& p) {
        const glm::dvec3 d = p - c;
        double a = std::atan2(glm::dot(d, y), glm::dot(d, x));
        while (a < 0.0) a += kTwoPi;
        return a;
    };
    const double am = angleOf(middle);
    const double ae = angleOf(end);
    centre = c;
    radius = r;
    axisX = x;
    axisY = y;
    sweep = ae >= am ? ae : ae - kTwoPi;
    return true;
}

glm::dvec3 EllipseFrame::pointAt(double t) const
{
    return c + u * (a * std::cos(t)) + v * (b * std::sin(t));
}

}  // namespace zelt::draw
