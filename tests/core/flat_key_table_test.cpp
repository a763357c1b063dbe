// The flat key table: each key once, numbers in the order first met, growth and freed slots keep every key found;
// the map beside it keeps a value per key and the keys in the order first met.
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "core/flat_key_table.h"

namespace zelt {
namespace {

// Every key starts its probe in the last slot: the longest runs, wrapping past the table's end.
struct LastSlotPlace {
    static constexpr int kLeastBits = 4;
    static std::size_t slot(std::uint64_t, int bits) { return (std::size_t(1) << bits) - 1; }
};

// Zero, the all-ones key (the table's free mark), keys that differ only in their high bits, and repeats.
std::vector<std::uint64_t> awkwardKeys(std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> keys;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t kind = i % 5;
        keys.push_back(kind == 0   ? 0
                       : kind == 1 ? ~std::uint64_t(0)
                       : kind == 2 ? (random() % 50) << 40
                       : kind == 3 ? random() % 600
                                   : random());
    }
    return keys;
}

template <class Place>
void checkAgainstStdContainers(std::size_t madeFor, std::size_t count)
{
    SCOPED_TRACE(testing::Message() << "made for " << madeFor << ", " << count << " keys");
    const std::vector<std::uint64_t> keys = awkwardKeys(count, madeFor + count);
    FlatKeyTable<Place> set(madeFor), numbers(madeFor), placed(count);
    FlatKeyMap<std::uint32_t> counts(madeFor);
    std::set<std::uint64_t> inSet;
    std::map<std::uint64_t, std::uint32_t> numbered, counted;
    std::vector<std::uint64_t> firstMet;
    for (std::uint64_t key : keys) {
        ++counts[key];
        if (counted[key]++ == 0) firstMet.push_back(key);
        const bool isNew = inSet.insert(key).second;
        EXPECT_EQ(set.insert(key), isNew) << key;
        EXPECT_EQ(placed.insertFrom(key, std::size_t(key % 7)), isNew) << key;  // the caller's own starts
        const auto [it, added] = numbered.try_emplace(key, std::uint32_t(numbered.size()));
        EXPECT_EQ(numbers.numberOf(key), std::make_pair(it->second, added)) << key;
    }
    EXPECT_EQ(set.size(), inSet.size());
    EXPECT_EQ(numbers.size(), numbered.size());
    EXPECT_GE(set.capacity(), 2 * set.size());
    for (std::uint64_t key : {std::uint64_t(0), ~std::uint64_t(0), std::uint64_t(7) << 40, std::uint64_t(12345)}) {
        const auto it = numbered.find(key);
        EXPECT_EQ(numbers.find(key), it == numbered.end() ? -1 : long(it->second)) << key;
        EXPECT_EQ(set.contains(key), inSet.count(key) != 0) << key;
        EXPECT_EQ(counts.contains(key), inSet.count(key) != 0) << key;
        const std::uint32_t* count = counts.find(key);
        EXPECT_EQ(count ? *count : 0u, counted.count(key) ? counted.at(key) : 0u) << key;
    }
    EXPECT_EQ(counts.keys(), firstMet);
}

TEST(FlatKeyTable, HoldsEachKeyOnceAndNumbersThemInTheOrderFirstMet)
{
    // Made for all its keys, made for none (it grows), and one probe run through the whole table.
    for (const auto& [madeFor, count] : {std::pair<std::size_t, std::size_t>{1000, 1000}, {0, 1000}, {3, 40}}) {
        checkAgainstStdContainers<HashedKeyPlace>(madeFor, count);
        checkAgainstStdContainers<LastSlotPlace>(madeFor, count);
    }
}

TEST(FlatKeyTable, ACleanedTableKeepsItsSizeAndTakesEveryKeyAgain)
{
    FlatKeyTable<LastSlotPlace> table(64);
    for (std::uint64_t key : {1ull, ~0ull, 3ull}) ASSERT_TRUE(table.insert(key));
    const std::size_t capacity = table.capacity();
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.capacity(), capacity);
    std::uint32_t next = 0;
    for (std::uint64_t key : {3ull, ~0ull, 1ull}) EXPECT_EQ(table.numberOf(key), std::make_pair(next++, true)) << key;
    EXPECT_EQ(table.find(1), 2);
}

}  // namespace
}  // namespace zelt
