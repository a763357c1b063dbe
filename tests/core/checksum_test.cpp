#include "core/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::uint32_t bitwiseCrc(const std::string& s, std::uint32_t poly)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ poly : c >> 1;
    }
    return ~c;
}

TEST(Checksum, KnownCheckValues)
{
    const std::string check = "123456789";
    EXPECT_EQ(zelt::crc32(check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(zelt::crc32c(check.data(), check.size()), 0xE3069283u);
    EXPECT_EQ(zelt::crc32(nullptr, 0), 0u);
    EXPECT_EQ(zelt::fnv1a64(""), zelt::kFnv1a64Start);
}

TEST(Checksum, SlicedMatchesBitwiseAndRunsContinue)
{
    std::mt19937 rng(7);
    for (std::size_t len : {1u, 7u, 8u, 9u, 63u, 64u, 65u, 1000u}) {
        std::string s(len, '\0');
        for (char& c : s) c = char(rng());
        EXPECT_EQ(zelt::crc32(s.data(), s.size()), bitwiseCrc(s, 0xEDB88320u)) << len;
        EXPECT_EQ(zelt::crc32c(s.data(), s.size()), bitwiseCrc(s, 0x82F63B78u)) << len;
        std::size_t cut = len / 3;
        EXPECT_EQ(zelt::crc32(s.data() + cut, len - cut, zelt::crc32(s.data(), cut)), zelt::crc32(s.data(), len));
        EXPECT_EQ(zelt::fnv1a64(s.substr(cut), zelt::fnv1a64(s.substr(0, cut))), zelt::fnv1a64(s));
    }
}

TEST(Checksum, FnvUsesTheProgramsStartValue)
{
    // One byte by hand: (start ^ 'a') * prime, modulo 2^64.
    std::uint64_t expected = (zelt::kFnv1a64Start ^ 0x61u) * zelt::kFnv1a64Prime;
    EXPECT_EQ(zelt::fnv1a64("a"), expected);
}

}  // namespace
