#pragma once
// The blend of a point's own colour with its class colour, in fixed point so that every place that blends
// (the loaded points in the view, the streamed points on the streaming threads) gives the same byte.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zelt {

// The class colour mix (0..1, clamped) as a weight of 0 to 65,536.
inline std::int32_t classBlendWeight(float mix)
{
    const float m = std::clamp(std::isnan(mix) ? 0.0f : mix, 0.0f, 1.0f);
    return std::int32_t(std::lround(double(m) * 65536.0));
}

// One channel: weight 65,536 gives exactly the class colour k, 0 the own colour c.
inline std::uint8_t blendClassChannel(std::uint8_t c, std::uint8_t k, std::int32_t weight)
{
    const std::int32_t own = c;
    return std::uint8_t(own + ((weight * (std::int32_t(k) - own) + 32768) >> 16));
}

}  // namespace zelt
