// Key numbers over keys the numbering owns: each distinct key one number in the order first met, found again by
// the key alone after the keys' storage moved as it grew, under a good hash and under hashes that make keys meet;
// the keys read back, and handed over, by number.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/key_numbers.h"

namespace zelt {
namespace {

struct OneHash {
    std::uint64_t operator()(const std::string&) const { return 7; }
};
struct FreeMarkHash {  // the all-ones key, which the flat table keeps aside
    std::uint64_t operator()(const std::string&) const { return ~std::uint64_t(0); }
};
struct LengthHash {
    std::uint64_t operator()(const std::string& t) const { return t.size(); }
};

template <class Hash>
class OwnedKeyNumbersUnder : public testing::Test {};
using Hashes = testing::Types<std::hash<std::string>, OneHash, FreeMarkHash, LengthHash>;
TYPED_TEST_SUITE(OwnedKeyNumbersUnder, Hashes);

TYPED_TEST(OwnedKeyNumbersUnder, EachKeyOneNumberInTheOrderFirstMet)
{
    // Each key is a temporary gone once it is numbered, and long enough to live on the heap: a lookup that looked
    // at a key's old place in the moved storage, or at the caller's text, would not find it.
    const auto keyOf = [](int i) { return "a key longer than a short string holds " + std::to_string(i); };
    KeyNumbers<std::string, TypeParam> numbers(2);  // made for fewer: it grows
    std::map<std::string, std::uint32_t> expected;
    std::vector<std::string> inOrder;
    for (int i = 0; i < 400; ++i) {
        const int k = (i * 37) % 230;  // repeats, out of order
        const auto [known, fresh] = expected.try_emplace(keyOf(k), std::uint32_t(expected.size()));
        if (fresh) inOrder.push_back(keyOf(k));
        const auto [number, given] = numbers.numberOf(keyOf(k));
        EXPECT_EQ(number, known->second) << k;
        EXPECT_EQ(given, fresh) << k;
    }
    EXPECT_EQ(numbers.size(), expected.size());
    for (const auto& [key, number] : expected) EXPECT_EQ(numbers.find(key), long(number)) << key;
    for (int k : {230, 231, -1}) EXPECT_EQ(numbers.find(keyOf(k)), -1) << k;
    EXPECT_EQ(numbers.keys(), inOrder);
    EXPECT_EQ(numbers.takeKeys(), inOrder);
    EXPECT_EQ(numbers.size(), 0u);
    EXPECT_EQ(numbers.find(inOrder[0]), -1);
    EXPECT_EQ(numbers.numberOf(inOrder[1]), std::make_pair(0u, true)) << "numbered afresh after the keys went";
}

}  // namespace
}  // namespace zelt
