/*
 * Maps a distance to colour bytes through two linear segments that meet at half the scale.
 */
#include "registration/residual_ramp.h"

#include <algorithm>

namespace zelt {

std::array<std::uint8_t, 3> residualColourBytes(double distance, double scale)
{
    if (distance < 0) return {90, 90, 95};
    // The floor prevents a division by zero. Distance 0.025 on scale 0.05 gives 0.5, hence (40,
    // 220, 80).
    const double h = distance / std::max(scale, 0.001);
    double r, g, b;
    if (h <= 0.5) {
        const double t = 2 * h;
        r = 40, g = 90 + 130 * t, b = 255 - 175 * t;
    } else if (h <= 1) {
        const double t = 2 * (h - 0.5);
        r = 40 + 200 * t, g = 220 - 160 * t, b = 80 - 40 * t;
    } else {
        r = 220, g = 60, b = 220;
    }
    return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
}

}  // namespace zelt
