// The modifier record and the stack text it is kept in: defaults, lookups and a round trip that survives any
// input text.
#include <random>

#include <gtest/gtest.h>

#include "model/modifier.h"

namespace zelt {
namespace {

TEST(ModifierStack, ReadsOutsideTextOverCases)
{
    struct Case {
        const char* text;
        std::size_t count;
        const char* written;  // the stack written back
    } cases[] = {
        {"", 0, ""},
        {";", 0, ""},
        {";;  ;\t", 0, ""},
        {"mirror", 1, "mirror on=1"},
        {"mirror on=0 x=1", 1, "mirror on=0 x=1"},
        {"mirror x=abc", 1, "mirror on=1 x=0"},
        {"mirror x", 1, "mirror on=1"},
        {"  array   n=5  n=7;mirror y=+2.5e1x", 2, "array on=1 n=7;mirror on=1 y=25"},
        {"twist on=1 a=2", 1, "twist on=1 a=2"},
        {"solidify on=nan t= 0.25", 1, "solidify on=1 t=0"},  // "0.25" is a word of its own
        {"array dx=0.1234567890123", 1, "array on=1 dx=0.123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto stack = parseModifierStack(c.text);
        EXPECT_EQ(stack.size(), c.count);
        EXPECT_EQ(modifierStackText(stack), c.written);
    }
    EXPECT_EQ(parseModifierStack("twist on=1 a=2")[0].displayName(), std::string("?"));
}

TEST(ModifierStack, DefaultsAndLookupsFollowTheKindTable)
{
    EXPECT_EQ(modifierStackText({newModifier("mirror"), newModifier("array")}),
              "mirror on=1 merge=0.001 x=1 y=0 z=0;array on=1 dx=1 dy=0 dz=0 merge=0 n=3 rel=1");
    EXPECT_TRUE(newModifier("twist").params.empty());
    const char* names[] = {"Mirror",   "Array", "Solidify", "Subdivision", "Decimate", "Shrinkwrap to the cloud",
                           "Boolean"};
    for (std::size_t i = 0; i < std::size(kModifierKinds); ++i) {
        const Modifier m = newModifier(kModifierKinds[i]);
        EXPECT_STREQ(m.displayName(), names[i]);
        EXPECT_TRUE(m.on);
        EXPECT_FALSE(m.params.empty());
    }
    // A missing key and a stored value that is not finite both give the reader's fallback.
    const Modifier read = parseModifierStack("mirror x=inf y=0")[0];
    EXPECT_EQ(read.param("x", 1), 1);
    EXPECT_EQ(read.param("y", 1), 0);
    EXPECT_EQ(read.param("merge", 0.001), 0.001);
    EXPECT_FALSE(read.flag("y", true));
}

// Any text reads without fault, and what is written from it reads back to the same stack.
TEST(ModifierStack, RandomTextRoundTrips)
{
    std::mt19937 random(7);
    const std::string alphabet = "mirorayn=;. 0123456789e+-xz\tinfa\x01\xff";
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 60, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        const auto stack = parseModifierStack(text);
        const std::string written = modifierStackText(stack);
        const auto again = parseModifierStack(written);
        ASSERT_EQ(again.size(), stack.size()) << text;
        for (std::size_t i = 0; i < stack.size(); ++i) {
            ASSERT_EQ(again[i].kind, stack[i].kind) << text;
            ASSERT_EQ(again[i].on, stack[i].on) << text;
            ASSERT_EQ(again[i].params.size(), stack[i].params.size()) << text;
        }
        ASSERT_EQ(modifierStackText(again), written) << text;
    }
}

}  // namespace
}  // namespace zelt
