#pragma once
// Touching house footprints made to share their dividing wall exactly: near corners of different footprints
// meet at their mean, corners near a neighbour's wall move onto it.
#include "analysis/buildings/outline_block.h"

#include <vector>

namespace zelt::buildings {

// Only the footprints' points change; more than 6000 vertices in all leaves them as they are.
void snapTouchingFootprints(std::vector<Footprint>& footprints, double snapDistance);

}  // namespace zelt::buildings
