#pragma once
// Small geometric functions of the building stages. A ring is a closed polygon of (x, y) points without its
// first point repeated; a plane (a, b, c) is z = a x + b y + c; a byte mask is columns x rows bytes, row-major.
#include <array>
#include <cstdint>
#include <vector>

namespace zelt::buildings {

using Point2 = std::array<double, 2>;
using Ring = std::vector<Point2>;

// The least distance from p to an edge of the ring; 1e300 for an empty ring.
double distanceToRing(const Ring& ring, Point2 p);
// Even-odd rule: a point on a ring's left side is inside, on its right side outside; false for an empty ring.
bool pointInRing(const Ring& ring, Point2 p);
// Positive counter-clockwise; 0 for an empty ring.
double signedArea(const Ring& ring);
// The value of rank min(floor((n - 1) q + 0.5), n - 1) after a partial sort (reorders the list); 0 when empty.
double quantile(std::vector<double>& values, double q);
// The upward unit normal of z = a x + b y + c.
std::array<double, 3> planeNormal(const std::array<double, 3>& plane);
// The angle folded into [-pi/4, pi/4): its deviation from the nearest of four directions a quarter turn apart.
double foldQuarterTurn(double radians);
// Marks (1) the cells whose centre lies inside the rings by the even-odd rule, row by row; the mask is resized
// to columns x rows and cleared first.
void rasterizeRings(const std::vector<Ring>& rings, double x0, double y0, double cell, std::int32_t columns,
                    std::int32_t rows, std::vector<std::uint8_t>& mask);

}  // namespace zelt::buildings
