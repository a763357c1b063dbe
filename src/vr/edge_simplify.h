#pragma once
// Cleaning a traced outline: joining segments into chains, Douglas-Peucker straightening, and squaring a chain
// onto its dominant right-angle directions.
#include "vr/edge_outline.h"

#include <glm/glm.hpp>

#include <vector>

namespace zelt {

// A chain of 2D points; a closed chain repeats its first point at the end.
using PlaneChain = std::vector<glm::vec2>;

// Segments joined end to end (ends matched on a 1/8192 m lattice), open chains started at their open ends.
std::vector<PlaneChain> chainSegments(const std::vector<PlaneSegment>& segments);
// The chain's points that lie farther than the tolerance from the straightened chain, with its two ends.
PlaneChain simplifyDouglasPeucker(const PlaneChain& chain, float tolerance);
// Rotates the chain onto its dominant direction, makes runs of nearly horizontal or vertical segments exactly
// so (within the angle tolerance in degrees), turns diagonal stubs shorter than the stub length between two
// walls into sharp corners, and rotates back. Chains of fewer than two segments stay as they are.
void snapRightAngles(PlaneChain& chain, float angleDegrees, float stubLength);

}  // namespace zelt
