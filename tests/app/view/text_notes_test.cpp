// Text notes on screen: the font size a note's height asks for, its characters along the reading direction,
// and a note too small to read drawn as its baseline.
#include <gtest/gtest.h>

#include "app/view/text_notes.h"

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

}  // namespace
}  // namespace zelt
