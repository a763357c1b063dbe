#pragma once
// The colour ramp every residual of the program is shown on: the clouds painted by residual, the Clouds table's
// swatches and the site map's links.
#include <array>
#include <cstdint>

namespace zelt {

// The colour of a distance on the scale (bytes by truncation): blue at 0, green at half, red at the scale,
// magenta beyond, grey for no neighbour (a negative distance).
std::array<std::uint8_t, 3> residualColourBytes(double distance, double scale);

}  // namespace zelt
