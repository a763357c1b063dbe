// The open-addressed key tables: each key once, numbers in the order first met.
#include "analysis/key_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace zelt {
namespace {

TEST(KeyTables, TheKeySetTakesEachKeyOnce)
{
    hgrid::KeySet set(1000);
    std::set<std::uint64_t> reference;
    std::mt19937_64 random(3);
    for (int i = 0; i < 1000; ++i) {
        // Zero, keys that differ only in their high bits, and repeats.
        const std::uint64_t key = i % 4 == 0 ? 0 : i % 4 == 1 ? (random() % 50) << 40 : random() % 600;
        EXPECT_EQ(set.insert(key), reference.insert(key).second) << key;
    }
}

TEST(KeyTables, NumbersFollowTheOrderKeysAreFirstMet)
{
    hgrid::KeyNumbers numbers(1000);
    std::map<std::uint64_t, std::uint32_t> reference;
    std::mt19937_64 random(5);
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t key = i % 4 == 0 ? 0 : i % 4 == 1 ? (random() % 50) << 40 : random() % 600;
        const auto [it, added] = reference.try_emplace(key, std::uint32_t(reference.size()));
        const auto [number, given] = numbers.numberOf(key);
        EXPECT_EQ(number, it->second) << key;
        EXPECT_EQ(given, added) << key;
    }
    EXPECT_EQ(numbers.size(), reference.size());
}

}  // namespace
}  // namespace zelt
