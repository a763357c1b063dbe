// MATCHPROP: which fields each switch copies, the settings list, picking destinations and objects.
#include <gtest/gtest.h>

#include "cad/cmd_modify_shared.h"
#include "cad_session.h"

namespace zelt {
namespace {

using test::CadSession;

// Tests property matching at two levels: matchProperties on bare entities, and the MATCHPROP
// command typed and clicked in a session. The source built here carries recognisable values, so a
// destination field that still has its old value shows that it was not copied. The switches are
// shared state that outlives both a command and its session, so the command tests reset them
// before they start.
draw::Entity styled(int kind)
{
    draw::Entity e;
    e.k = std::uint8_t(kind);
    e.f = 0;
    e.rgba = {10, 20, 30, 40};
    draw::setFixedText(e.li, "Walls");
    e.ds = 2;
    e.dl = 0.3f;
    e.fl = 1;
    e.hp = 2;
    e.hs = 0.7f;
    e.ha = 30.0f;
    e.th = 1.5;
    e.jt = 9;
    return e;
}

TEST(MatchProperties, EachSwitchCopiesItsFieldsOnly)
{
    const MatchSwitches all;
    {
        // A text source onto a line: layer, colour, line type and transparency; no hatch (open), no text.
        draw::Entity line;
        // These ids belong to no drawing: matching works on the two entities alone and must leave
        // the destination's geometry untouched.
        line.pts = {1, 2};
        matchProperties(styled(draw::KindText), line, all);
        EXPECT_STREQ(line.li, "Walls");
        EXPECT_EQ(line.rgba, (draw::Rgba{10, 20, 30, 40}));
        // The source has a colour of its own, so the by-layer bit must be off in the destination
        // too.
        EXPECT_EQ(line.f & draw::kEntityColourByLayer, 0);
        EXPECT_EQ(line.ds, 2);
        EXPECT_FLOAT_EQ(line.dl, 0.3f);
        EXPECT_EQ(line.fl, 0);
        EXPECT_EQ(line.hp, 0);
        EXPECT_DOUBLE_EQ(line.th, 0.25);
        EXPECT_EQ(line.jt, 0);
        EXPECT_EQ(line.pts, (std::vector<std::uint32_t>{1, 2}));
    }
    {
        // Colour from a by-layer source makes the destination by-layer and keeps its alpha.
        draw::Entity source;
        source.f = draw::kEntityColourByLayer;
        source.rgba = {1, 2, 3, 4};
        draw::Entity dest = styled(draw::KindLine);
        // The values stand in the order in which the settings list names them, so only colour is
        // on.
        MatchSwitches colourOnly{false, true, false, false, false, false};
        matchProperties(source, dest, colourOnly);
        // The first three values come from the source, but 40 is the destination's own: the fourth
        // belongs to the transparency switch, which is off.
        EXPECT_EQ(dest.rgba, (draw::Rgba{1, 2, 3, 40}));
        EXPECT_NE(dest.f & draw::kEntityColourByLayer, 0);
        EXPECT_STREQ(dest.li, "Walls");
    }
    {
        // A closed polyline takes fill and hatch from an open source; text settings only text to text.
        draw::Entity poly;
        poly.k = draw::KindPolyline;
        // The closed bit is what lets this polyline take the hatch fields; the open line in the
        // first block was given none.
        poly.f = draw::kEntityClosed | draw::kEntityColourByLayer;
        matchProperties(styled(draw::KindLine), poly, all);
        EXPECT_EQ(poly.fl, 1);
        EXPECT_EQ(poly.hp, 2);
        EXPECT_FLOAT_EQ(poly.hs, 0.7f);
        EXPECT_FLOAT_EQ(poly.ha, 30.0f);
        draw::Entity text;
        text.k = draw::KindMText;
        // Leader and MText both count as text here, so different kinds can still pass on their
        // text settings.
        matchProperties(styled(draw::KindLeader), text, all);
        EXPECT_DOUBLE_EQ(text.th, 1.5);
        EXPECT_EQ(text.jt, 9);
        draw::Entity other;
        other.k = draw::KindText;
        // The line carries a th of 1.5, but it is not text, so the destination stays at 0.25.
        matchProperties(styled(draw::KindLine), other, all);
        EXPECT_DOUBLE_EQ(other.th, 0.25);
    }
}

TEST(MatchProperties, SettingsListNamesTheSwitchedOnProperties)
{
    EXPECT_EQ(matchSettingsText(MatchSwitches{}),
              "Matching: Layer Colour Linetype Transparency Hatch Text  -- type one to switch it");
    // The spaces around the list stay when it is empty, so three of them follow the colon.
    EXPECT_EQ(matchSettingsText(MatchSwitches{false, false, false, false, false, false}),
              "Matching:   -- type one to switch it");
}

TEST(MatchCmd, PicksSourceThenDestinationsAndWholeObjects)
{
    matchSwitches() = MatchSwitches{};
    CadSession s;
    std::uint32_t source = 0, dest = 0, a = 0, b = 0;
    s.vr.editDrawing([&](draw::Drawing& d) {
        const draw::Rgba red{200, 0, 0, 255};
        source = d.addLine(d.createPoint({0, 0, 0}, "A"), d.createPoint({4, 0, 0}, "A"), "A", red.data());
        // Clearing the flags makes the red the line's own colour and not its layer's; the check
        // for 200 further down relies on it.
        d.findEntity(source)->f = 0;
        dest = d.addLine(d.createPoint({0, 3, 0}, "0"), d.createPoint({4, 3, 0}, "0"), "0");
        a = d.addLine(d.createPoint({0, 6, 0}, "0"), d.createPoint({4, 6, 0}, "0"), "0");
        b = d.addLine(d.createPoint({0, 8, 0}, "0"), d.createPoint({4, 8, 0}, "0"), "0");
        // The click further down hits only the first of these two lines, and the other must change
        // with it.
        d.createObject({a, b}, {}, "pair", {0, 7, 0});
        return true;
    });
    s.type("MATCHPROP");
    s.type("S");
    s.type("D");  // "Done" before any source brings back the source prompt
    EXPECT_EQ(s.lastLine(), "Select source object [Settings]:");
    s.click(2, 0);
    EXPECT_EQ(s.lastLine(), "Select destination object(s) [Settings]:");
    s.click(2, 3);
    s.click(2, 6);  // a member of an object: the whole object changes
    // Each destination click is one step, even the second, which changes two lines at once.
    EXPECT_EQ(s.undoDepth(), 2u);
    {
        // The lock ends with this block, so it is not held while the next typed line runs the
        // command.
        std::lock_guard lock(s.vr.stateMutex);
        for (std::uint32_t id : {dest, a, b}) {
            const draw::Entity* e = s.vr.drawing.findEntity(id);
            EXPECT_STREQ(e->li, "A") << id;
            EXPECT_EQ(e->rgba[0], 200) << id;
        }
    }
    s.type("");
    EXPECT_FALSE(s.console.running);
}

TEST(MatchCmd, SwitchesOutliveTheCommand)
{
    matchSwitches() = MatchSwitches{};
    {
        CadSession s;
        s.type("MA");
        s.type("S");
        // The prompt is printed again after the list, so the list is the last line but one.
        EXPECT_EQ(s.console.history[s.console.history.size() - 2],
                  "Matching: Layer Colour Linetype Transparency Hatch Text  -- type one to switch it");
        s.type("LA");
        s.type("TE");
        EXPECT_EQ(s.console.history[s.console.history.size() - 2],
                  "Matching: Colour Linetype Transparency Hatch   -- type one to switch it");
        // One empty line ends the whole command from within the settings, though no source was
        // picked.
        s.type("");
        EXPECT_FALSE(s.console.running);
    }
    EXPECT_FALSE(matchSwitches().layer);
    EXPECT_FALSE(matchSwitches().text);
    EXPECT_TRUE(matchSwitches().colour);
    // Put the defaults back, or later tests in the same process would start with two switches off.
    matchSwitches() = MatchSwitches{};
}

}  // namespace
}  // namespace zelt
