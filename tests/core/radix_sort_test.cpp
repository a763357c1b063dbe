/*
 * Sorts keyed items with radixSortByKey and requires the same keys and indices, place by place, as
 * std::stable_sort gives on a copy.
 */
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "core/radix_sort.h"

namespace zelt {
namespace {

TEST(RadixSort, OrdersLikeAStableSortByKey)
{
    std::mt19937_64 rng(5);
    struct Case {
        const char* name;
        std::size_t count;
        std::uint64_t mask;  // the key bits that vary
    };
    const Case cases[] = {
        {"empty", 0, ~0ull},
        {"one", 1, ~0ull},
        {"full keys", 50000, ~0ull},
        {"few distinct keys", 20000, 0x7ull << 40},
        {"only the top bits vary", 20000, 0xFull << 60},
        {"only the low bits vary", 20000, 0xFFFull},
        {"all equal", 3000, 0},
    };
    for (const Case& c : cases) {
        std::vector<KeyedIndex> items(c.count);
        // The index is the item's starting place, so among equal keys it shows whether their order
        // was kept. The mask limits the random bits and the OR sets bit 52 in every key: with mask
        // 0 all keys are the same nonzero value.
        for (std::size_t i = 0; i < c.count; ++i) items[i] = {(rng() & c.mask) | 0x0010000000000000ull, std::uint32_t(i)};
        std::vector<KeyedIndex> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.key < b.key; });
        radixSortByKey(items);
        ASSERT_EQ(items.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < items.size(); ++i) {
            ASSERT_EQ(items[i].key, expected[i].key) << c.name << " at " << i;
            ASSERT_EQ(items[i].index, expected[i].index) << c.name << " at " << i;
        }
    }
}

}  // namespace
}  // namespace zelt
