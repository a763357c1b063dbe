#pragma once
// The line pieces a frame hands to the GPU: those that may put a pixel in the view. A piece whose two ends lie
// beyond one side of the view, past a margin wider than any line the view draws, is left out; the pieces kept
// keep their order, so the picture is the one the whole list draws.
#include <cstddef>
#include <vector>

#include <glm/mat4x4.hpp>

#include "cloud/octree/octree_format.h"

namespace zelt {

// Pixels beyond the view's edges within which a piece is kept: half the widest line (8 px) and its smoothed edge,
// with room to spare.
inline constexpr float kPieceMarginPixels = 16.0f;

// Appends to `out` the pairs of `pieces` (two vertices each) that may show in a `width` x `height` view under
// `clip` (positions to clip space); a piece with an end that is not a number is kept.
void appendPiecesInView(const std::vector<OctPoint>& pieces, const glm::mat4& clip, int width, int height,
                        std::vector<OctPoint>& out);

}  // namespace zelt
