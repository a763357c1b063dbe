#pragma once
// A block's Delaunay triangles near the block only, made from the points near it rather than from all it read:
// the triangles are kept only where they are provably those of all the points.
#include <array>
#include <cstdint>
#include <vector>

#include "model/delaunay2d.h"

namespace zelt::hgrid {

// How near the block the positions are triangulated: those within `margin` of the block, and those within
// `edgeBand` of the sides of the box round all of them, so that the hull there is the hull of them all (a band
// all round: the near-collinear points along a hull side take part in the cocircular flips). Every triangle that
// meets the block widened by `guard` must be proved.
struct NearBlockBox {
    double block[4];  // x0, y0, x1, y1
    double guard, margin, edgeBand;
};

// The Delaunay triangles and twins (as delaunay2d gives them) of the triangulated positions of `vertices` near the
// block, with `kept` the vertices they index (ascending), when every triangle meeting the block widened by the
// guard is one of the triangulation of all the positions and every hull side there a side of their hull; false
// (nothing usable) when that is not shown, or when the box would hold every vertex. `strips` and `overlap` as for
// delaunay2dInStrips.
bool delaunayNearBlock(const PlanePoints& positions, const NearBlockBox& box, unsigned strips, double overlap,
                       std::vector<std::uint32_t>& kept, TriangleList& triangles, std::vector<std::int32_t>& twins);

}  // namespace zelt::hgrid
