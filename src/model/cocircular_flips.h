#pragma once
// Settling the diagonal of quads whose four points lie (nearly) on one circle, where the Delaunay rule leaves
// the choice open (every cell of a regular grid): the diagonal whose end heights differ less wins.
#include <cstddef>

#include "model/delaunay2d.h"

namespace zelt {

// Up to 8 rounds of flips over the unconstrained interior edges; returns the number of flips. tolerance bounds
// the scaled in-circle value counted as cocircular (callers pass 1e-6). With tieBreak equal height differences
// go to the diagonal whose lexicographically smaller end is smaller. Nothing happens with fewer than 2
// triangles, a heights list not one per point, or a triangle index out of range.
std::size_t flipNearCocircular(TriangleList& triangles, const PlanePoints& points, const std::vector<double>& heights,
                               const EdgeList& constraints, double tolerance, bool tieBreak);
// The same flips in the same order over a triangulation without constraints whose sides' twins delaunay2d gave:
// no edge table is made, and after the first round only the edges that flips changed are looked at again.
// Twins not three per triangle fall back to the form above.
std::size_t flipNearCocircular(TriangleList& triangles, const std::vector<std::int32_t>& twins, const PlanePoints& points,
                               const std::vector<double>& heights, double tolerance, bool tieBreak);

}  // namespace zelt
