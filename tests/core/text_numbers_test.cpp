// Text numbers: each distinct text one number in the order first met, found again by its text alone, under a
// good hash and under hashes that make texts meet (every text one hash, the table's free mark among them).
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text_numbers.h"

namespace zelt {
namespace {

struct OneHash {
    std::uint64_t operator()(std::string_view) const { return 7; }
};
struct FreeMarkHash {  // the all-ones key, which the flat table keeps aside
    std::uint64_t operator()(std::string_view) const { return ~std::uint64_t(0); }
};
struct LengthHash {
    std::uint64_t operator()(std::string_view t) const { return t.size(); }
};

template <class Hash>
class TextNumbersUnder : public testing::Test {};
using Hashes = testing::Types<std::hash<std::string_view>, OneHash, FreeMarkHash, LengthHash>;
TYPED_TEST_SUITE(TextNumbersUnder, Hashes);

TYPED_TEST(TextNumbersUnder, EachTextOneNumberInTheOrderFirstMet)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back("b" + std::to_string(i % 170));  // repeats
    texts.insert(texts.end(), {"", "v12", "m3", "", "b1", "v12"});
    const std::vector<std::string> absent = {"b170", "x", "bb", "v1"};
    BasicTextNumbers<TypeParam> numbers(4);  // made for fewer: it grows
    std::map<std::string, std::uint32_t> expected;
    for (const std::string& t : texts) {
        const auto [known, fresh] = expected.try_emplace(t, std::uint32_t(expected.size()));
        const auto [number, given] = numbers.numberOf(t);
        EXPECT_EQ(number, known->second) << t;
        EXPECT_EQ(given, fresh) << t;
    }
    EXPECT_EQ(numbers.size(), expected.size());
    for (const auto& [t, number] : expected) EXPECT_EQ(numbers.find(t), long(number)) << t;
    for (const std::string& t : absent) EXPECT_EQ(numbers.find(t), -1) << t;
}

}  // namespace
}  // namespace zelt
