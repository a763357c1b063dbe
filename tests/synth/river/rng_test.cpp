#include "synth/river/noise.h"
#include "synth/river/rng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace zelt::synth::river {
namespace {

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

// An independent Python reading of the random source's description gives the same draws, bit for bit,
// including a seed formed past 32 bits and the Gaussian's cached second value.
TEST(RiverRng, MatchesAnIndependentReimplementation)
{
    if (std::system("/usr/bin/python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "no /usr/bin/python3";
    for (std::uint64_t x : {std::uint64_t(0), std::uint64_t(2026) * 977 + 41, std::uint64_t(4294967295u) * 7919 + 13}) {
        std::istringstream in(run("/usr/bin/python3 " ZELT_SOURCE_DIR "/tests/synth/river/rng_reference.py " +
                                  std::to_string(x)));
        Rng rng(x);
        for (int i = 0; i < 6; ++i) {
            double want = 0;
            ASSERT_TRUE(in >> want);
            EXPECT_EQ(rng.uniform(), want) << "seed " << x << " uniform " << i;
        }
        for (int i = 0; i < 7; ++i) {
            double want = 0;
            ASSERT_TRUE(in >> want);
            EXPECT_EQ(rng.gauss(), want) << "seed " << x << " gauss " << i;
        }
    }
}

// The lattice hash and the noises against an independent Python reading of their description: negative
// corners, seeds past 2^31 and a wrapping seed sum, bit for bit.
TEST(RiverNoise, MatchesAnIndependentReimplementation)
{
    if (std::system("/usr/bin/python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "no /usr/bin/python3";
    struct Case {
        double x, y, z;
        std::uint32_t seed;
    };
    const Case cases[] = {{0, 0, 0, 0},          {3.25, -7.5, 0.5, 2026},     {-1234.567, 89.01, -3.3, 4294967295u},
                          {17.3, 0.37, 9.9, 2037}, {1e5 + 0.125, -2e5, 7, 2147483648u}, {-0.001, -0.999, -2.5, 13}};
    std::string args;
    for (const Case& c : cases) {
        char arg[160];
        std::snprintf(arg, sizeof arg, " %.17g,%.17g,%.17g,%u", c.x, c.y, c.z, c.seed);
        args += arg;
    }
    std::istringstream in(run("/usr/bin/python3 " ZELT_SOURCE_DIR "/tests/synth/river/noise_reference.py" + args));
    for (const Case& c : cases) {
        std::uint64_t hash = 0;
        std::string value, fractal, value3;
        ASSERT_TRUE(in >> hash >> value >> fractal >> value3);
        EXPECT_EQ(hashCorner(int(std::floor(c.x)), int(std::floor(c.y)), c.seed), hash) << c.x;
        EXPECT_EQ(valueNoise(c.x, c.y, c.seed), std::strtod(value.c_str(), nullptr)) << c.x;
        EXPECT_EQ(fractalNoise(c.x, c.y, 3, c.seed), std::strtod(fractal.c_str(), nullptr)) << c.x;
        EXPECT_EQ(valueNoise3(c.x, c.y, c.z, c.seed), std::strtod(value3.c_str(), nullptr)) << c.x;
    }
    // One octave is the value noise itself, and a lattice point is its corner's hash.
    EXPECT_EQ(fractalNoise(3.7, -1.2, 1, 5), valueNoise(3.7, -1.2, 5));
    EXPECT_EQ(valueNoise(4, -3, 9), 2 * (hashCorner(4, -3, 9) / 4294967296.0) - 1);
}

}  // namespace
}  // namespace zelt::synth::river
