#pragma once
// The lattice hash and the value noises every texture of the valley is made of. Their exact integer
// arithmetic is part of the output: other constants build another valley.
#include <cmath>
#include <cstdint>

namespace zelt::synth::river {

inline std::uint32_t lowbias32(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

inline std::uint32_t hashCorner(std::int32_t ix, std::int32_t iy, std::uint32_t seed)
{
    const std::uint32_t a = lowbias32(seed * 0xC2B2AE3Du + std::uint32_t(iy) * 0x85EBCA77u + 0x165667B1u);
    return lowbias32(a + std::uint32_t(ix) * 0x9E3779B1u);
}

// Smooth noise in [-1, 1) on the unit lattice, quintic fade.
double valueNoise(double x, double y, std::uint32_t seed);
// Normalised sum of value-noise octaves, in [-1, 1).
double fractalNoise(double x, double y, int octaves, std::uint32_t seed);
// The same on a 3D lattice with a cubic fade (the patchy foliage of tree crowns).
double valueNoise3(double x, double y, double z, std::uint32_t seed);

}  // namespace zelt::synth::river
