/*
 * Turns a confidence into an opaque colour by blending in a straight line between neighbouring
 * colours of a three-colour scale.
 */
#include "analysis/water_colours.h"

#include <algorithm>
#include <cmath>

namespace zelt::water {

std::array<std::uint8_t, 4> confidenceColour(float c)
{
    if (c == -1.0f) return {175, 90, 235, 255};
    // A confidence up to 0.15 gives 0, 0.575 gives 0.5 and 1 gives 1.
    const float t = std::clamp((c - 0.15f) / 0.85f, 0.0f, 1.0f);
    struct Rgb {
        float r, g, b;
    };
    constexpr Rgb red{230, 55, 45}, yellow{245, 200, 40}, green{45, 195, 85};
    const bool low = t < 0.5f;
    const Rgb a = low ? red : yellow, b = low ? yellow : green;
    const float f = low ? 2 * t : 2 * (t - 0.5f);
    auto mix = [f](float x, float y) { return std::uint8_t(std::lroundf(x + (y - x) * f)); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
}

}  // namespace zelt::water
