#pragma once
// Wall squaring: a simplified outline rebuilt from straight walls, those near the building's main direction (or
// square to it) turned onto it and meeting at right angles.
#include "analysis/buildings/ring_geometry.h"
#include "analysis/buildings/run_records.h"
#include "analysis/buildings/trace_blocks.h"

#include <cstddef>
#include <vector>

namespace zelt::buildings {

// The squared outline of the traced ring, or an empty ring when squaring fails (the outline then stays
// simplified). The block, when given, is the block a house was cut from: walls inside it turn more readily.
Ring squareRing(const Ring& traced, const std::vector<std::size_t>& kept, double mainDirection,
                const BuildingParams& params, const BuildingBlock* block = nullptr);

}  // namespace zelt::buildings
