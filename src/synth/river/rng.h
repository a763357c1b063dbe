#pragma once
// The river generator's one random source: SplitMix64 with a polar-method Gaussian. Its exact arithmetic and
// order of draws are part of the output: the same seed must give the same valley and the same flight.
#include <cstdint>

namespace zelt::synth::river {

class Rng {
public:
    explicit Rng(std::uint64_t x) : state(x * 0x9E3779B97F4A7C15ull + 0xC37D6E4ACEB75932ull) {}

    std::uint64_t next();  // one SplitMix64 step: the mixed 64-bit output
    double uniform();      // [0, 1): the top 53 bits of next()
    double range(double a, double b) { return a + uniform() * (b - a); }
    bool chance(double p) { return uniform() < p; }
    int rangeInt(int lo, int hi) { return lo + int(uniform() * (hi - lo + 1)); }  // lo .. hi inclusive, one draw
    double gauss();  // standard normal; draws on every second call only

    std::uint64_t state;
    double cached = 0;
    bool hasCached = false;
};

}  // namespace zelt::synth::river
