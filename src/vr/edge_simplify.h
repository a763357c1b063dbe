#pragma once
// Cleaning a traced outline: joining segments into chains, Douglas-Peucker straightening, and squaring a chain
// onto its dominant right-angle directions.
#include "vr/edge_outline.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zelt {

// A chain of 2D points; a closed chain repeats its first point at the end.
using PlaneChain = std::vector<glm::vec2>;

// Segments joined end to end (ends matched on a 1/8192 m lattice), open chains started at their open ends.
std::vector<PlaneChain> chainSegments(const std::vector<PlaneSegment>& segments);
// The chain's points that lie farther than the tolerance from the straightened chain, with its two ends.
PlaneChain simplifyDouglasPeucker(const PlaneChain& chain, float tolerance);
// The points a traced outline came from, in cells, for the right-angle snap's fit of the walls: the points
// within `band` of a wall's line are its own.
struct WallSupport {
    const std::vector<glm::vec2>* points = nullptr;  // kept by the caller
    double band = 0.02, cell = 0.05;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cells;
    static std::int64_t key(std::int64_t column, std::int64_t row) { return column * 1000003LL + row; }
};
WallSupport wallSupport(const std::vector<glm::vec2>& points, float band);

// Rotates the chain onto its dominant direction, makes runs of nearly horizontal or vertical segments exactly
// so (within the angle tolerance in degrees), turns diagonal stubs shorter than the stub length between two
// walls into sharp corners, and rotates back. Chains of fewer than two segments stay as they are. With
// `support`, the direction found from the straight segments is refined by a least-squares fit of the points
// along the walls: a segment's ends alone leave the direction off by their offsets over the wall's length.
void snapRightAngles(PlaneChain& chain, float angleDegrees, float stubLength, const WallSupport* support = nullptr);

}  // namespace zelt
