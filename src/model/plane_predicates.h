#pragma once
// Orientation and in-circle tests of plane points whose signs are exact: a fast floating-point value when its
// error bound proves the sign, else an exact expansion. Every triangulation of the program decides with these.
#include <cmath>

#include <glm/vec2.hpp>

namespace zelt {

namespace predicates_detail {

constexpr double kEpsilon = 1.1102230246251565e-16;  // 2^-53
constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kIncircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

// The tests' values where the floating-point one cannot prove its sign.
double orient2dNearZero(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c);
double incircle2dNearZero(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c, const glm::dvec2& d);

}  // namespace predicates_detail

// (c.v - a.v)(b.u - a.u) - (b.v - a.v)(c.u - a.u): positive when a, b, c turn counter-clockwise. The value is
// approximate, its sign exact. The clear cases are decided here, in the caller's loop.
inline double orient2d(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c)
{
    const double left = (c.y - a.y) * (b.x - a.x);
    const double right = (b.y - a.y) * (c.x - a.x);
    const double det = left - right;
    const double bound = predicates_detail::kOrientBound * (std::fabs(left) + std::fabs(right));
    if (det > bound || -det > bound || !std::isfinite(det)) return det;
    return predicates_detail::orient2dNearZero(a, b, c);
}

// Positive when d lies strictly inside the circle through a, b, c taken counter-clockwise (negative outside);
// the sign is exact.
inline double incircle2d(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c, const glm::dvec2& d)
{
    const double adx = a.x - d.x, ady = a.y - d.y;
    const double bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    const double bc = bdx * cdy - cdx * bdy, ca = cdx * ady - adx * cdy, ab = adx * bdy - bdx * ady;
    const double la = adx * adx + ady * ady, lb = bdx * bdx + bdy * bdy, lc = cdx * cdx + cdy * cdy;
    const double det = la * bc + lb * ca + lc * ab;
    const double permanent = la * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) +
                             lb * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
                             lc * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
    const double bound = predicates_detail::kIncircleBound * permanent;
    if (det > bound || -det > bound || !std::isfinite(det)) return det;
    return predicates_detail::incircle2dNearZero(a, b, c, d);
}

}  // namespace zelt
