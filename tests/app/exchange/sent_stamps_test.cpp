// Sent stamps: the last stamp set for each key, whether the keys come again in the order they were first set,
// out of it, or mixed with new ones, and none after a clear.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/exchange/sent_stamps.h"

namespace zelt {
namespace {

TEST(SentStamps, TheLastStampOfEveryKeyInAnyOrderOfSetting)
{
    const std::vector<std::string> first = {"b0", "b1", "b2", "b3", "v7"};
    struct Case {
        const char* name;
        std::vector<std::string> again;
    };
    const std::vector<Case> cases = {
        {"same order", first},
        {"reversed", {"v7", "b3", "b2", "b1", "b0"}},
        {"some skipped, some new between", {"b0", "b2", "n1", "b3", "n2", "v7", "b1"}},
        {"one set twice in a row", {"b0", "b0", "b1", "b1", "b2"}},
        {"after the last, new ones", {"b4", "v7", "b5", "b0"}},
    };
    for (const Case& c : cases) {
        SentStamps stamps;
        std::map<std::string, std::uint64_t> expected;
        std::uint64_t stamp = 100;
        for (const auto* keys : {&first, &c.again})
            for (const std::string& key : *keys) {
                stamps.set(key, ++stamp);
                expected[key] = stamp;
            }
        EXPECT_EQ(stamps.size(), expected.size()) << c.name;
        for (const auto& [key, value] : expected) {
            const std::uint64_t* found = stamps.find(key);
            ASSERT_NE(found, nullptr) << c.name << ": " << key;
            EXPECT_EQ(*found, value) << c.name << ": " << key;
        }
        EXPECT_EQ(stamps.find("b9"), nullptr) << c.name;
        stamps.clear();
        EXPECT_EQ(stamps.size(), 0u) << c.name;
        EXPECT_EQ(stamps.find("b0"), nullptr) << c.name;
        stamps.set("b1", 5);  // filed anew after the clear, where the last set key was b0's neighbour
        ASSERT_NE(stamps.find("b1"), nullptr) << c.name;
        EXPECT_EQ(*stamps.find("b1"), 5u) << c.name;
        EXPECT_EQ(stamps.size(), 1u) << c.name;
    }
}

}  // namespace
}  // namespace zelt
