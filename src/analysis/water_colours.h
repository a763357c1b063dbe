#pragma once
// The colour a stretch of shore is drawn in, from its confidence: purple for a stretch the refinement drew (-1),
// else red (a guess at the scan's or a canopy's edge) through yellow to green (ground seen rising out of the water).
#include <array>
#include <cstdint>

namespace zelt::water {

std::array<std::uint8_t, 4> confidenceColour(float confidence);

}  // namespace zelt::water
