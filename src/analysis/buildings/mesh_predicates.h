#pragma once
// Plane predicates on corners given by index: ring areas, inside tests, proper crossings and the test whether a
// bridge between two corners is free of the rings' edges.
#include "analysis/buildings/ring_geometry.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zelt::buildings {

using CornerEdge = std::pair<std::int32_t, std::int32_t>;

// Signed area of a ring of corner indices, positive counter-clockwise; 0 for an empty ring.
double indexedRingArea(const std::vector<Point2>& corners, const std::vector<std::int32_t>& ring);

// Even-odd inside test of a point against a ring of corner indices.
bool insideIndexedRing(const std::vector<Point2>& corners, const std::vector<std::int32_t>& ring, Point2 p);

// Proper crossing: each segment's ends lie strictly on opposite sides of the other (beyond 1e-10); touching,
// collinear and shared ends do not count.
bool segmentsCross(Point2 p1, Point2 p2, Point2 q1, Point2 q2);

// True when the segment between corners a and b is degenerate, is a ring edge, crosses one of the edges, runs
// through a corner of one, or has an end inside one.
bool diagonalBlocked(const std::vector<Point2>& corners, std::int32_t a, std::int32_t b,
                     const std::vector<CornerEdge>& ringEdges, const std::vector<CornerEdge>& extraEdges);

}  // namespace zelt::buildings
