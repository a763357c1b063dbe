/*
 * Sends GUI colours through their text form and back, then applies the result to an ImGui style.
 * One test checks that set values return and unset ones keep their defaults; the other checks that
 * the parser counts bad lines and still takes the good one among them.
 */
#include "ui/gui_colours.h"
#include <imgui.h>

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

TEST(GuiColours, OverridesAreKeyedByColourName)
{
    GuiColours c;
    c.setOverride("WindowBg", ImVec4(0.1f, 0.2f, 0.3f, 1.0f));
    c.setOverride("TabActive", ImVec4(1, 0, 0, 0.5f));
    c.palette[3] = ImVec4(0.5f, 0.5f, 0.5f, 1);
    std::string text = formatGuiColours(c);
    EXPECT_NE(text.find("imgui WindowBg 0.1 0.2 0.3 1\n"), std::string::npos);
    int skipped = -1;
    GuiColours back = parseGuiColours(text, skipped);
    EXPECT_EQ(skipped, 0);
    ASSERT_EQ(back.imgui.size(), 2u);
    EXPECT_EQ(back.imgui[1].name, "TabActive");
    EXPECT_EQ(back.imgui[1].value.w, 0.5f);
    EXPECT_EQ(back.palette[3].x, 0.5f);
    EXPECT_EQ(back.palette[0].x, paletteDefaults()[0].defaultValue.x);

    ImGuiStyle style;
    ImVec4 textBefore = style.Colors[ImGuiCol_Text];
    applyColourOverrides(back, style);
    // The short decimal 0.2 in the text has to parse to the very same float, since the comparison
    // is exact.
    EXPECT_EQ(style.Colors[ImGuiCol_WindowBg].y, 0.2f);
    EXPECT_EQ(style.Colors[ImGuiCol_Text].x, textBefore.x);
}

TEST(GuiColours, UnusableLinesAreSkippedNotApplied)
{
    const std::string text =
        "imgui 2 1 1 1 1\n"           // an index: its meaning depends on the library version
        "imgui NoSuchColour 1 1 1 1\n"
        "imgui Text 1.5 0 0 1\n"      // out of range
        "imgui Text 1 0 0\n"          // too few numbers
        "pal 10 1 1 1 1\n"            // no such palette entry
        "pal 1 0.25 0.5 0.75 1\n"
        "bogus\n"
        "imgui Border 0 0 0 1 extra\n"
        "\n";
    int skipped = 0;
    GuiColours c = parseGuiColours(text, skipped);
    // Nine lines go in: the `pal 1` line is taken, the blank one is not counted, and the other
    // seven are.
    EXPECT_EQ(skipped, 7);
    EXPECT_TRUE(c.imgui.empty());
    EXPECT_EQ(c.palette[1].y, 0.5f);
}

}  // namespace
}  // namespace zelt::ui
