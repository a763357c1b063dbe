/*
 * Steps a 64-bit counter and scrambles it for each draw. uniform() spends one step, while gauss()
 * rejects pairs of uniforms outside the unit disc, then returns one normal and caches its partner
 * for the next call.
 */
#include "synth/river/rng.h"

#include <cmath>

namespace zelt::synth::river {

std::uint64_t Rng::next()
{
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::uniform() { return double(next() >> 11) * 0x1.0p-53; }

double Rng::gauss()
{
    if (hasCached) {
        hasCached = false;
        return cached;
    }
    double u = 0, v = 0, s = 0;
    // A sum of exactly 0 is redrawn too, because the logarithm and division below would not be
    // finite.
    do {
        u = 2 * uniform() - 1;
        v = 2 * uniform() - 1;
        s = u * u + v * v;
    } while (s >= 1 || s == 0);
    const double f = std::sqrt(-2 * std::log(s) / s);
    cached = v * f;
    hasCached = true;
    return u * f;
}

}  // namespace zelt::synth::river
