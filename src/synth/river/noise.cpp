/*
 * Turns integer lattice hashes into smooth, repeatable noise. Each call hashes the corners around
 * the point, blends them with a fade curve and maps the result from [0, 1) to [-1, 1). The fractal
 * version adds octaves of the plain noise. Nothing is stored between calls, so the same point and
 * seed give the same value on any thread.
 */
#include "synth/river/noise.h"

namespace zelt::synth::river {
namespace {

constexpr double kTo01 = 1.0 / 4294967296.0;

}  // namespace

double valueNoise(double x, double y, std::uint32_t seed)
{
    const double flx = std::floor(x), fly = std::floor(y);
    // Flooring first keeps cells whole below zero: x = -0.25 lies in cell -1 with fx = 0.75.
    const int ix = int(flx), iy = int(fly);
    const double fx = x - flx, fy = y - fly;
    // The fade has zero first and second derivatives at both ends, so cell borders leave no
    // creases in the terrain.
    const double u = fx * fx * fx * (fx * (6 * fx - 15) + 10);
    const double v = fy * fy * fy * (fy * (6 * fy - 15) + 10);
    const double c00 = hashCorner(ix, iy, seed) * kTo01;
    const double c10 = hashCorner(ix + 1, iy, seed) * kTo01;
    const double c01 = hashCorner(ix, iy + 1, seed) * kTo01;
    const double c11 = hashCorner(ix + 1, iy + 1, seed) * kTo01;
    return 2 * ((c00 * (1 - u) + c10 * u) * (1 - v) + (c01 * (1 - u) + c11 * u) * v) - 1;
}

double fractalNoise(double x, double y, int octaves, std::uint32_t seed)
{
    double a = 0.5, f = 1, total = 0, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // The shift and the new seed keep the octaves' lattices from lining up at the origin.
        total += a * valueNoise(f * x + 17.3 * i, f * y - 9.1 * i, seed + 101u * std::uint32_t(i));
        norm += a;
        a *= 0.5;
        f *= 2.03;
    }
    // Dividing by the summed amplitudes, 0.875 for three octaves, keeps the range; no octaves give
    // 0.
    return norm > 0 ? total / norm : 0;
}

double valueNoise3(double x, double y, double z, std::uint32_t seed)
{
    const double flx = std::floor(x), fly = std::floor(y), flz = std::floor(z);
    const int ix = int(flx), iy = int(fly), iz = int(flz);
    const double fx = x - flx, fy = y - fly, fz = z - flz;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy), sz = fz * fz * (3 - 2 * fz);
    auto corner = [&](int i, int j, int k) {
        return lowbias32(hashCorner(i, j, seed) + std::uint32_t(k) * 0x27D4EB2Fu) * kTo01;
    };
    double layer[2];
    for (int k = 0; k < 2; ++k) {
        const double y0 = corner(ix, iy, iz + k) * (1 - sx) + corner(ix + 1, iy, iz + k) * sx;
        const double y1 = corner(ix, iy + 1, iz + k) * (1 - sx) + corner(ix + 1, iy + 1, iz + k) * sx;
        layer[k] = y0 * (1 - sy) + y1 * sy;
    }
    return 2 * (layer[0] * (1 - sz) + layer[1] * sz) - 1;
}

}  // namespace zelt::synth::river
