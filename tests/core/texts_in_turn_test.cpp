// Texts in turn: each text's place in the list whatever order it is asked in (in turn, skipping ahead, going
// back, asked twice), and -1 for a text the list does not hold.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/texts_in_turn.h"

namespace zelt {
namespace {

TEST(TextsInTurn, EachTextItsPlaceInAnyOrderOfAsking)
{
    const std::vector<std::string> texts = {"b0", "b1", "b2", "", "v12", "m3", "b10"};
    struct Case {
        const char* name;
        std::vector<std::string_view> asked;
        std::vector<long> places;
    };
    const std::vector<Case> cases = {
        {"in turn", {"b0", "b1", "b2", "", "v12", "m3", "b10"}, {0, 1, 2, 3, 4, 5, 6}},
        {"skipping ahead", {"b0", "v12", "m3", "b2"}, {0, 4, 5, 2}},
        {"going back and asked twice", {"b10", "b0", "b0", "b1", "b1", "b10"}, {6, 0, 0, 1, 1, 6}},
        {"not held", {"b0", "b3", "b1", "B1", "b", "v1", "b2"}, {0, -1, 1, -1, -1, -1, 2}},
        {"not held first", {"x", "b0", "b1"}, {-1, 0, 1}},
    };
    for (const Case& c : cases) {
        TextsInTurn inTurn(texts);
        for (std::size_t i = 0; i < c.asked.size(); ++i)
            EXPECT_EQ(inTurn.find(c.asked[i]), c.places[i]) << c.name << ": " << c.asked[i];
    }
}

TEST(TextsInTurn, AnEmptyListHoldsNothing)
{
    const std::vector<std::string> none;
    TextsInTurn inTurn(none);
    EXPECT_EQ(inTurn.find(""), -1);
    EXPECT_EQ(inTurn.find("b0"), -1);
}

}  // namespace
}  // namespace zelt
