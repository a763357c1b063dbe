#include "synth/river/rng.h"

#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace
}  // namespace zelt::synth::river
