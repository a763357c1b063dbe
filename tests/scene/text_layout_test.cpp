// Note layout from fixed advance widths, justification, wrapping, and the stroke font.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "scene/drawing.h"
#include "scene/text_layout.h"

using namespace zelt::draw;

namespace {

void expectAt(const glm::dvec3& a, const glm::dvec3& b, const char* what)
{
    EXPECT_NEAR(glm::length(a - b), 0, 1e-12) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ")";
}

}  // namespace

TEST(TextWidth, AdvanceWidths)
{
    struct Case {
        const char* text;
        double thousandths;
    };
    const Case cases[] = {
        {"ABC", 667 + 667 + 722}, {" ", 278}, {"0123456789", 5560}, {"MW", 833 + 944}, {"il", 444},
        {"m", 833}, {"'", 191}, {"`", 333}, {"@", 1015}, {"\xC3\xA9", 1200}, {"\t", 600}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(textWidth(c.text, 1.0), c.thousandths / 718.0, 1e-12) << c.text;
    EXPECT_NEAR(textWidth("ABC", 2.5), 2.5 * 2056 / 718.0, 1e-12);
}

TEST(TextWidth, WrapGreedilyByWords)
{
    std::vector<std::string> lines;
    wrapLine("one two three", 1, 3, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
    lines.clear();
    wrapLine("  a  b  ", 1, 100, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"  a  b  "}));  // fits: kept as one line
    lines.clear();
    wrapLine("aa bb cc", 1, textWidth("aa bb", 1), lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"aa bb", "cc"}));
    lines.clear();
    wrapLine("   ", 1, 0.1, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{""}));
}

TEST(TextLayout, TextJustification)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({10, 20, 0});
    const double w = textWidth("a b", 1.0);
    struct Case {
        int jt;
        glm::dvec3 origin;
    };
    const Case cases[] = {
        {0, {10, 20, 0}},                  // Left, Baseline
        {9, {10 - w / 2, 19.5, 0}},        // Centre, Middle
        {6, {10 - w, 20.25, 0}},           // Right, Bottom
        {15, {10 - w, 19, 0}},             // Right (code 3), Top
    };
    for (const Case& c : cases) {
        const std::uint32_t t = d.addText(KindText, a, "a\nb", 1.0, 0, {0, 0, 1}, c.jt, 0);
        TextLayout l;
        ASSERT_TRUE(textLayout(d, *d.findEntity(t), l));
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_EQ(l.lines[0].text, "a b");
        expectAt(l.lines[0].origin, c.origin, "origin");
        expectAt(l.box[0], c.origin - glm::dvec3(0, 0.25, 0), "box 0");
        expectAt(l.box[2], c.origin + glm::dvec3(w, 1, 0), "box 2");
    }
    // Turned by a quarter on a level note: reads along +Y.
    const std::uint32_t turned = d.addText(KindText, a, "x", 1.0, M_PI / 2, {0, 0, 1}, 0, 0);
    TextLayout l;
    ASSERT_TRUE(textLayout(d, *d.findEntity(turned), l));
    expectAt(l.xAxis, {0, 1, 0}, "x axis");
    expectAt(l.yAxis, {-1, 0, 0}, "y axis");
}

TEST(TextLayout, MTextBlockAndWrap)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({0, 0, 0});
    const std::uint32_t m = d.addText(KindMText, a, "L1\nL2\nL3", 1.0, 0, {0, 0, 1}, 9, 0);
    TextLayout l;
    ASSERT_TRUE(textLayout(d, *d.findEntity(m), l));
    ASSERT_EQ(l.lines.size(), 3u);
    const double height = 2 * 5.0 / 3 + 1.25;
    const double w = textWidth("L1", 1.0);
    expectAt(l.box[3], {-w / 2, height / 2, 0}, "top left");
    expectAt(l.box[1], {w / 2, -height / 2, 0}, "bottom right");
    expectAt(l.lines[1].origin, {-w / 2, height / 2 - 1 - 5.0 / 3, 0}, "second baseline");

    const std::uint32_t wrapped = d.addText(KindMText, a, "one two three", 1.0, 0, {0, 0, 1}, 0, 3);
    ASSERT_TRUE(textLayout(d, *d.findEntity(wrapped), l));
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[2].text, "three");
    EXPECT_NEAR(glm::length(l.box[2] - l.box[3]), 3.0, 1e-12);  // the block is the wrap width wide
    EXPECT_EQ(l.box[3], glm::dvec3(0, 0, 0));                   // code 0 hangs from the anchor
}

TEST(TextLayout, LeaderNoteSitsBeyondItsEnd)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({5, 0, 0}), b = d.createPoint({0, 0, 0});
    const double h = 0.5;
    const std::uint32_t id = d.addLeader({a, b}, "NOTE", h, {0, 0, 1});
    TextLayout l;
    ASSERT_TRUE(textLayout(d, *d.findEntity(id), l));
    const double w = textWidth("NOTE", h);
    // Right-justified (the last leg runs towards -X): right edge h/2 beyond the end, top h/2 above it.
    expectAt(l.box[2], {-h / 2, h / 2, 0}, "top right");
    expectAt(l.box[3], {-h / 2 - w, h / 2, 0}, "top left");
    expectAt(l.lines[0].origin, {-h / 2 - w, -h / 2, 0}, "baseline");
}

TEST(TextLayout, RefusesWhatIsNoNote)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({0, 0, 0}), b = d.createPoint({1, 0, 0});
    TextLayout l;
    l.height = 7;
    EXPECT_FALSE(textLayout(d, *d.findEntity(d.addLine(a, b)), l));
    Entity t = d.makeEntity(KindText, {a});
    t.th = 0;
    EXPECT_FALSE(textLayout(d, t, l));
    t.th = 1;
    t.pts = {999};
    EXPECT_FALSE(textLayout(d, t, l));
    EXPECT_EQ(l.height, 7);  // untouched
    t.pts = {a};
    EXPECT_TRUE(textLayout(d, t, l));  // empty text lays out as one empty line
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0].width, 0.0);
}

TEST(StrokeFont, GlyphsAndGaps)
{
    std::vector<glm::vec2> s{{1, 1}};
    zelt::strokeGlyph('a', s);
    EXPECT_TRUE(s.empty());
    zelt::strokeGlyph(' ', s);
    EXPECT_TRUE(s.empty());
    zelt::strokeGlyph('A', s);
    ASSERT_EQ(s.size(), 6u);  // (0,0)-(2,6), (2,6)-(4,0), (1,2)-(3,2)
    EXPECT_EQ(s[0], glm::vec2(0, 0));
    EXPECT_EQ(s[1], glm::vec2(2, 6));
    EXPECT_EQ(s[4], glm::vec2(1, 2));
    zelt::strokeGlyph(',', s);
    EXPECT_EQ(s.back(), glm::vec2(1.5f, -1.0f));
    const char* withGlyph = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ%()+,-./:=";
    for (const char* c = withGlyph; *c; ++c) {
        zelt::strokeGlyph(*c, s);
        EXPECT_FALSE(s.empty()) << *c;
        EXPECT_EQ(s.size() % 2, 0u) << *c;
        for (const glm::vec2& p : s) {
            EXPECT_GE(p.x, 0.0f) << *c;
            EXPECT_LE(p.x, 4.0f) << *c;
            EXPECT_GE(p.y, -1.0f) << *c;
            EXPECT_LE(p.y, 6.0f) << *c;
        }
    }
}
