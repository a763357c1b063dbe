#pragma once
// Orientation and in-circle tests of plane points whose signs are exact: a fast floating-point value when its
// error bound proves the sign, else an exact expansion. Every triangulation of the program decides with these.
#include <glm/vec2.hpp>

namespace zelt {

// (c.v - a.v)(b.u - a.u) - (b.v - a.v)(c.u - a.u): positive when a, b, c turn counter-clockwise. The value is
// approximate, its sign exact.
double orient2d(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c);

// Positive when d lies strictly inside the circle through a, b, c taken counter-clockwise (negative outside);
// the sign is exact.
double incircle2d(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c, const glm::dvec2& d);

}  // namespace zelt
