// Text notes on screen: the font size a note's height asks for, its characters along the reading direction,
// and a note too small to read drawn as its baseline.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/view/overlays/text_notes.h"

#include <imgui.h>

#include "support/headless_imgui.h"

namespace zelt {
namespace {

draw::TextLayout oneLine(const std::string& text, double height)
{
    draw::TextLayout layout;
    layout.height = height;
    layout.lines.push_back({text, glm::dvec3(1.0, 2.0, 0.0), draw::textWidth(text, height)});
    return layout;
}

// A plan view: 100 px a metre, y up on the ground is y down on screen; nothing below z = -1 is in front.
bool plan(const glm::dvec3& w, glm::vec2& s)
{
    if (w.z < -1.0) return false;
    s = glm::vec2(float(w.x * 100.0), float(-w.y * 100.0));
    return true;
}

TEST(ViewTextNotes, TheSmallestFontSizeWhoseCapitalsReachTheNotesHeight)
{
    const struct {
        float capitals, size;
    } cases[] = {{0.5f, 10}, {7.0f, 10}, {7.1f, 14}, {39.0f, 56}, {78.4f, 112}, {500.0f, 112}};
    for (const auto& c : cases) EXPECT_EQ(noteFontSize(c.capitals, 0.7f), c.size) << c.capitals;
}

TEST(ViewTextNotes, CharactersFollowTheLayoutAndSpacesLeaveGaps)
{
    const NoteOnScreen placed = placeNote(oneLine("A B", 0.2), plan);
    ASSERT_FALSE(placed.asLine);
    ASSERT_EQ(placed.glyphs.size(), 2u);
    EXPECT_EQ(placed.glyphs[0].character, 'A');
    EXPECT_EQ(placed.glyphs[1].character, 'B');
    EXPECT_FLOAT_EQ(placed.glyphs[0].baseline.x, 100.0f);
    EXPECT_NEAR(placed.glyphs[1].baseline.x, 100.0f + float(draw::textWidth("A ", 0.2) * 100.0), 1e-3f);
    EXPECT_FLOAT_EQ(placed.glyphs[0].baseline.y, -200.0f);
    EXPECT_NEAR(placed.glyphs[0].capitalPixels, 20.0f, 1e-3f);
}

TEST(ViewTextNotes, ANoteUnderTwoPixelsHighIsItsBaselineAndOneBehindTheEyeIsLeftOut)
{
    const NoteOnScreen tiny = placeNote(oneLine("WALL", 0.015), plan);
    EXPECT_TRUE(tiny.asLine);
    EXPECT_TRUE(tiny.glyphs.empty());
    ASSERT_EQ(tiny.lines.size(), 1u);
    EXPECT_NEAR(tiny.lines[0][1].x - tiny.lines[0][0].x, float(draw::textWidth("WALL", 0.015) * 100.0), 1e-3f);

    draw::TextLayout behind = oneLine("WALL", 0.2);
    behind.lines[0].origin.z = -5.0;
    const NoteOnScreen gone = placeNote(behind, plan);
    EXPECT_TRUE(gone.glyphs.empty());
    EXPECT_TRUE(gone.lines.empty());
}

// The glyphs lie in the note's plane: a capital is exactly the note's height, the line fills its width unless that
// squeezes or stretches the type past 0.6 or 1.6 times its upright scale, and a character the font lacks or a
// glyph behind the eye keeps the pen where the others put it.
TEST(ViewTextNotes, GlyphQuadsStandAtTheNotesHeightAndFillItsWidthWithinBounds)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph& h = *font.FindGlyphNoFallback(ImWchar('H'));
    const float capital = h.Y1 - h.Y0;
    const double height = 0.2, up = height / capital;  // metres per font pixel
    const double natural = 2.0 * h.AdvanceX * up;       // "HH" at its upright scale

    const struct {
        double width, along;  // laid-out width; expected metres per font pixel along the line
    } cases[] = {{natural, up}, {natural * 1.3, up * 1.3}, {natural * 5.0, up * 1.6}, {natural * 0.1, up * 0.6}};
    for (const auto& c : cases) {
        draw::TextLayout layout = oneLine("HH", height);
        layout.lines[0].width = c.width;
        const auto quads = noteLineQuads(layout, layout.lines[0], font, capital, plan);
        ASSERT_EQ(quads.size(), 2u) << c.width;
        // Bottom left corner to top left: the capital's height on screen (100 px a metre, y down).
        EXPECT_NEAR(quads[0].corners[3].y - quads[0].corners[0].y, height * 100.0, 1e-3) << c.width;
        EXPECT_NEAR(quads[1].corners[0].x - quads[0].corners[0].x, h.AdvanceX * c.along * 100.0, 1e-3) << c.width;
        EXPECT_NEAR(quads[0].corners[0].x, 100.0 + h.X0 * c.along * 100.0, 1e-3) << c.width;
        EXPECT_EQ(quads[0].uv[0], glm::vec2(h.U0, h.V0));
        EXPECT_EQ(quads[0].uv[2], glm::vec2(h.U1, h.V1));
    }

    draw::TextLayout gap = oneLine("H\xe4\xb8\xad H", height);  // a character the font lacks, then a space
    gap.lines[0].width = natural * 1.5;
    const auto spaced = noteLineQuads(gap, gap.lines[0], font, capital, plan);
    ASSERT_EQ(spaced.size(), 2u);
    const ImFontGlyph& space = *font.FindGlyphNoFallback(ImWchar(' '));
    const double along = std::clamp(gap.lines[0].width / (2.0 * h.AdvanceX + space.AdvanceX), 0.6 * up, 1.6 * up);
    EXPECT_NEAR(spaced[1].corners[0].x - spaced[0].corners[0].x, (h.AdvanceX + space.AdvanceX) * along * 100.0, 1e-3);

    const auto firstBehind = [&](const glm::dvec3& w, glm::vec2& s) { return w.x > 1.0 + 1e-9 && plan(w, s); };
    draw::TextLayout two = oneLine("HH", height);
    two.lines[0].width = natural;
    const auto one = noteLineQuads(two, two.lines[0], font, capital, firstBehind);
    if (h.X0 <= 0.0f) {
        ASSERT_EQ(one.size(), 1u);
        EXPECT_NEAR(one[0].corners[0].x, 100.0 + (h.AdvanceX + h.X0) * up * 100.0, 1e-3);
    }
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace zelt
