// Skins written into the library style, the studio greys, and the accent button's tint, headless.
#include "ui/skin.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "support/headless_imgui.h"
#include "support/imgui_items.h"

namespace zelt::ui {
namespace {

// skinState() is shared by the whole program, so the fixture resets it on both sides of a test and
// no skin, brightness or palette leaks into the next one.
class Skins : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui();
        skinState() = SkinState{};
        // The state holds a pointer to the fixture's own colours, so edits to colours_ in a test
        // show at once. It is set after the reset, which would otherwise clear it.
        skinState().colours = &colours_;
    }
    void TearDown() override
    {
        // Drops the pointer to colours_ before the fixture is destroyed; left in place, it would
        // dangle.
        skinState() = SkinState{};
        ImGui::DestroyContext(ctx_);
    }
    ImVec4 colour(ImGuiCol c) const { return ImGui::GetStyle().Colors[c]; }

    ImGuiContext* ctx_ = nullptr;
    GuiColours colours_;
};

TEST_F(Skins, StudioGreysFollowTheBrightnessAndStayInRange)
{
    // Brightness is held to 0..2: -3 gives the grey of 0 and 9 that of 2.
    struct Case {
        int bright;
        float window;
    } cases[] = {{0, 0.121f}, {1, 0.161f}, {2, 0.221f}, {-3, 0.121f}, {9, 0.221f}};
    for (const Case& c : cases) {
        skinState().studioBright = c.bright;
        EXPECT_NEAR(studioGrey(1), c.window, 1e-5) << "brightness " << c.bright;
    }
    // The loop above left the brightness at 9, which would lift both greys below.
    skinState().studioBright = 0;
    EXPECT_NEAR(studioGrey(-5), 0.078f, 1e-5);  // a role below 0 is the title grey
    EXPECT_NEAR(studioGrey(99), 0.203f, 1e-5);  // above 4 the border grey
}

TEST_F(Skins, EverySwitchStartsFromTheDarkPresetAndTheOverridesWinInEverySkin)
{
    // Set once, before any skin is applied: every applySkin below must write it again over the
    // preset and the skin's own colours.
    colours_.setOverride("CheckMark", ImVec4(1, 0, 0, 1));
    skinState().skin = kSkinStudio;
    applySkin(kSkinStudio);
    EXPECT_FLOAT_EQ(colour(ImGuiCol_TableRowBgAlt).w, 0.025f);
    EXPECT_FLOAT_EQ(colour(ImGuiCol_CheckMark).x, 1.0f);
    skinState().skin = kSkinOldLook;
    applySkin(kSkinOldLook);
    // A separate style filled with the dark preset gives the reference values without touching the
    // style under test.
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    // A colour the old look does not set is the preset's again, not the studio's.
    EXPECT_FLOAT_EQ(colour(ImGuiCol_TableRowBgAlt).w, dark.Colors[ImGuiCol_TableRowBgAlt].w);
    EXPECT_FLOAT_EQ(colour(ImGuiCol_WindowBg).x, 0.09f);
    EXPECT_FLOAT_EQ(colour(ImGuiCol_Border).w, dark.Colors[ImGuiCol_Border].w);
    EXPECT_FLOAT_EQ(colour(ImGuiCol_CheckMark).x, 1.0f);
    // skinState().skin still names the old look here, so the window colour below follows from the
    // argument of applySkin.
    applySkin(kSkinNewLook);
    EXPECT_FLOAT_EQ(colour(ImGuiCol_WindowBg).x, 0.065f);
    EXPECT_FLOAT_EQ(colour(ImGuiCol_Border).w, 0.60f);
    EXPECT_FLOAT_EQ(colour(ImGuiCol_Button).x, 0.20f);  // "same" as the old look
    EXPECT_FLOAT_EQ(ImGui::GetStyle().TabBorderSize, 2.0f);
}

TEST_F(Skins, CompactAndNormalSpacing)
{
    applyCompactStyle(true);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, 8);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 5);
    // Runs on top of the compact style, so normal spacing has to write its own values back.
    applyCompactStyle(false);
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.y, 12);
    EXPECT_EQ(ImGui::GetStyle().CellPadding.x, 8);
}

TEST_F(Skins, PaletteRowsAreLiveAndAccentFollowsTheSkin)
{
    // Palette::Red reads row 3 of the live colours. The default value of that row must stay 0.78
    // after the edit.
    colours_.palette[3] = ImVec4(0.5f, 0.1f, 0.1f, 1);
    EXPECT_FLOAT_EQ(paletteColour(Palette::Red).x, 0.5f);
    EXPECT_FLOAT_EQ(guiPalette(3).defaultValue.x, 0.78f);
    // An index past the end is held to the last row, so 42 gives row 9.
    EXPECT_STREQ(guiPalette(42).label, guiPalette(9).label);
    EXPECT_FLOAT_EQ(skinAccent().x, 0.16f);
    EXPECT_FLOAT_EQ(chromeFontSize(), 22.8f);
    skinState().skin = kSkinStudio;
    EXPECT_FLOAT_EQ(skinAccent().x, 0.216f);
    EXPECT_FLOAT_EQ(chromeFontSize(), 19.0f);
    EXPECT_FLOAT_EQ(panelRounding(), 1.0f);
}

TEST_F(Skins, StudioAccentTonesFollowTheLivePaletteWithinTheTolerance)
{
    skinState().skin = kSkinStudio;
    // Row 2 is the green the accent is matched against. Changing it moves the match: the edited
    // green is tinted and the default one is not.
    colours_.palette[2] = ImVec4(0.1f, 0.9f, 0.1f, 1);  // the user's own green
    struct Case {
        ImVec4 colour;
        bool tinted;
        // Compared only when the colour is tinted; the 0 in the other rows is a filler.
        float red;
    } cases[] = {
        {ImVec4(0.1f, 0.9f, 0.1f, 1), true, 0.216f},     // the edited green gives the accent
        {ImVec4(0.1f, 0.9f, 0.115f, 1), true, 0.216f},   // 0.015 off still matches
        {ImVec4(0.1f, 0.9f, 0.125f, 1), false, 0},       // 0.025 off is a plain button
        {ImVec4(0.27f, 0.66f, 0.35f, 1), false, 0},      // the old default green no longer matches
        {ImVec4(0.30f, 0.52f, 0.90f, 1), true, 0.216f},  // blue
        {ImVec4(0.78f, 0.30f, 0.30f, 1), true, 0.89f},   // red
        {ImVec4(0.88f, 0.53f, 0.18f, 1), true, 0.90f},   // orange
        {ImVec4(0.42f, 0.48f, 0.58f, 1), false, 0},      // slate
    };
    for (const Case& c : cases) {
        ImVec4 tone;
        EXPECT_EQ(studioAccentTone(c.colour, &tone), c.tinted) << c.colour.x << " " << c.colour.y << " " << c.colour.z;
        if (c.tinted) {
            EXPECT_FLOAT_EQ(tone.x, c.red);
        }
    }
}

TEST_F(Skins, PillButtonsReportTheirStateAndClick)
{
    test::ImGuiItems items(ctx_);
    bool on = false;
    int clicks = 0;
    // Captures by reference because the same function is run for several frames, and a flag
    // flipped in one frame must be seen by the next.
    auto draw = [&] {
        ImGui::Begin("Bar");
        // The caller flips the flag. If pillButton flipped it as well, one click would leave it
        // false.
        if (pillButton("ORTHO", on)) {
            on = !on;
            ++clicks;
        }
        ImGui::End();
    };
    // A first frame has to be drawn so that the button is known by its label before the click
    // looks for it.
    items.frame(draw);
    ASSERT_TRUE(items.has("ORTHO"));
    items.click("ORTHO", draw);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(on);
}

}  // namespace
}  // namespace zelt::ui
