// The polygon and chain draw commands: vertex geometry, typed counts, previews and readouts.
#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "cad/cmd_draw_shared.h"
#include "cad_session.h"

namespace zelt {
namespace {

using test::CadSession;

void expectNear(const glm::dvec3& a, const glm::dvec3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(RegularPolygon, InscribedPutsThePointOnAVertexCircumscribedOnASide)
{
    const auto in = draw::regularPolygon({0, 0, 0}, {1, 0, 0}, 4, true, {0, 0, 1});
    ASSERT_EQ(in.size(), 4u);
    expectNear(in[0], {1, 0, 0});
    expectNear(in[1], {0, 1, 0});
    expectNear(in[2], {-1, 0, 0});
    expectNear(in[3], {0, -1, 0});

    const auto out = draw::regularPolygon({0, 0, 0}, {1, 0, 0}, 4, false, {0, 0, 1});
    ASSERT_EQ(out.size(), 4u);
    for (const auto& v : out) EXPECT_NEAR(glm::length(v), std::sqrt(2.0), 1e-12);
    expectNear((out[0] + out[1]) * 0.5, {1, 0, 0});
}

TEST(RegularPolygon, ProjectsThePointIntoThePlaneAndRunsCounterClockwiseAboutTheNormal)
{
    // A point above the plane is projected; with the normal reversed the turn reverses too.
    const auto up = draw::regularPolygon({0, 0, 0}, {2, 0, 5}, 3, true, {0, 0, 3});
    const auto down = draw::regularPolygon({0, 0, 0}, {2, 0, 5}, 3, true, {0, 0, -1});
    ASSERT_EQ(up.size(), 3u);
    ASSERT_EQ(down.size(), 3u);
    expectNear(up[0], {2, 0, 0});
    EXPECT_GT(up[1].y, 0);
    EXPECT_LT(down[1].y, 0);
}

TEST(RegularPolygon, DegenerateInputGivesNoVertices)
{
    struct Case {
        glm::dvec3 p;
        int sides;
        glm::dvec3 normal;
    };
    const Case cases[] = {
        {{1, 0, 0}, 2, {0, 0, 1}},           // too few sides
        {{0, 0, 0}, 5, {0, 0, 1}},           // the point on the centre
        {{0, 0, 7}, 5, {0, 0, 1}},           // the point straight above it
        {{1, 0, 0}, 5, {0, 0, 0}},           // no normal
        {{1, 0, 0}, 5, {NAN, 0, 1}},         // a broken normal
    };
    for (const Case& c : cases)
        EXPECT_TRUE(draw::regularPolygon({0, 0, 0}, c.p, c.sides, true, c.normal).empty()) << c.sides;
}

std::size_t lastEntityPointCount(CadSession& s)
{
    std::lock_guard lock(s.vr.stateMutex);
    return s.vr.drawing.entities.empty() ? 0 : s.vr.drawing.entities.back().pts.size();
}

TEST(PolygonCmd, TypedSideCountsAreRoundedAndClampedBeforeConversion)
{
    const std::pair<const char*, std::size_t> cases[] = {
        {"2.4", 3}, {"5.5", 6}, {"-7", 3}, {"1500", 1024}, {"1e12", 1024}, {"", 4},
    };
    for (const auto& [typed, sides] : cases) {
        CadSession s;
        s.type("POLYGON");
        s.type(typed);
        s.type("0,0");
        s.type("I");
        s.type("3,0");
        EXPECT_EQ(lastEntityPointCount(s), sides) << "typed '" << typed << "'";
        EXPECT_EQ(s.undoDepth(), 1u);
        EXPECT_FALSE(s.console.running);
    }
}

TEST(PolygonCmd, EdgeAlongThePlaneNormalAddsNothing)
{
    CadSession s;
    s.type("POLYGON");
    s.type("5");
    s.type("E");
    s.type("1,1,0");
    s.type("1,1,4");
    EXPECT_EQ(s.entityCount(), 0u);
    EXPECT_EQ(s.undoDepth(), 0u);
    ASSERT_TRUE(s.console.running);  // the step waits for a usable second endpoint
    EXPECT_EQ(s.console.running->request.prompt, "Specify second endpoint of edge");
}

TEST(RectCmd, PreviewShowsTheFourSidesAndBothExtents)
{
    CadSession s;
    s.type("RECTANG");
    s.type("1,1");
    ASSERT_TRUE(s.console.running);
    const glm::dvec3 cursor{4.5, -1, 0};
    CadPreview p;
    s.console.running->preview(s.ctx, &cursor, p);
    ASSERT_EQ(p.segments.size(), 4u);
    expectNear(p.segments[1].first, {4.5, 1, 0});
    expectNear(p.segments[1].second, {4.5, -1, 0});
    EXPECT_EQ(p.readout, "3.5000 x 2.0000");
    CadPreview none;
    s.console.running->preview(s.ctx, nullptr, none);
    EXPECT_TRUE(none.segments.empty());
}

TEST(ChainCmd, PreviewsFollowTheCursorAndSplinesAreTessellated)
{
    CadSession s;
    s.type("PLINE");
    s.type("0,0");
    s.type("2,0");
    const glm::dvec3 cursor{2, 3, 0};
    CadPreview pl;
    s.console.running->preview(s.ctx, &cursor, pl);
    EXPECT_EQ(pl.segments.size(), 2u);
    CadPreview without;
    s.console.running->preview(s.ctx, nullptr, without);
    EXPECT_EQ(without.segments.size(), 1u);  // the points given are drawn even without a cursor

    CadSession t;
    t.type("SPLINE");
    t.type("0,0");
    t.type("2,0");
    CadPreview sp;
    t.console.running->preview(t.ctx, &cursor, sp);
    EXPECT_GT(sp.segments.size(), 2u);
    EXPECT_EQ(t.entityCount(), 0u);  // the preview never touches the drawing
}

TEST(XLineCmd, PreviewRunsFiftyUnitsEachWayOrOneWayForARay)
{
    const std::pair<const char*, double> cases[] = {{"XLINE", -50}, {"RAY", 0}};
    for (const auto& [cmd, from] : cases) {
        CadSession s;
        s.type(cmd);
        s.type("0,0");
        const glm::dvec3 cursor{3, 0, 0};
        CadPreview p;
        s.console.running->preview(s.ctx, &cursor, p);
        ASSERT_EQ(p.segments.size(), 1u) << cmd;
        expectNear(p.segments[0].first, {from, 0, 0});
        expectNear(p.segments[0].second, {50, 0, 0});
    }
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

draw::Drawing drawingOf(CadSession& s)
{
    std::lock_guard lock(s.vr.stateMutex);
    return s.vr.drawing;
}

void expectDrawing(CadSession& s, const draw::Drawing& expected)
{
    const draw::Drawing now = drawingOf(s);
    EXPECT_TRUE(draw::DrawingDelta::between(expected, now).empty());
    EXPECT_TRUE(now.check());
    std::vector<draw::Segment> segments;
    now.tessellate(segments);
    std::lock_guard lock(s.vr.stateMutex);
    EXPECT_EQ(s.vr.lines.size(), segments.size());  // a record per segment: the publication followed
}

// Typed segments are edits taken from their own log: each welds onto the end before it, also after an undo, a
// redo and an edit of another kind moved the drawing (the weld index follows them), and every undo and redo puts
// back exactly the drawing it left.
TEST(LineCmd, TypedSegmentsWeldAndUndoExactlyOverTheirLog)
{
    CadSession s;
    s.addLine({50, 50, 0}, {60, 50, 0});
    std::vector<draw::Drawing> states{drawingOf(s)};
    s.type("LINE");
    s.type("0,0");
    s.type("5,0");
    states.push_back(drawingOf(s));
    s.type("5,5");
    states.push_back(drawingOf(s));
    s.type("");
    EXPECT_EQ(states[2].points.size(), states[0].points.size() + 3);  // the corner at 5,0 is one point
    for (int step : {1, 0}) {
        ASSERT_TRUE(s.ctx.undoRedo(false, nullptr));
        expectDrawing(s, states[std::size_t(step)]);
    }
    for (int step : {1, 2}) {
        ASSERT_TRUE(s.ctx.undoRedo(true, nullptr));
        expectDrawing(s, states[std::size_t(step)]);
    }
    ASSERT_TRUE(s.ctx.undoRedo(false, nullptr));
    s.type("LINE");
    s.type("5,0.0004");  // within the weld tolerance of the corner the redo brought back
    s.type("9,9");
    s.type("");
    const draw::Drawing welded = drawingOf(s);
    EXPECT_EQ(welded.points.size(), states[1].points.size() + 1);
    EXPECT_EQ(welded.entities.size(), states[1].entities.size() + 1);
    // An edit written straight into the store moves the far end; a segment typed from there welds onto it.
    ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) {
        d.points.back().p = {20, 20, 0};
        return true;
    }));
    s.type("LINE");
    s.type("20.0004,20");
    s.type("25,20");
    s.type("");
    EXPECT_EQ(drawingOf(s).points.size(), welded.points.size() + 1);
    for (int step = 0; step < 3; ++step) ASSERT_TRUE(s.ctx.undoRedo(false, nullptr));
    expectDrawing(s, states[1]);
}

// The chain and rectangle commands are logged edits too: their ends weld onto a typed line's end, and an undo and
// a redo put back exactly the drawings before and after.
TEST(ChainCmd, TypedChainsAndRectanglesWeldAndUndoExactlyOverTheirLog)
{
    struct Case {
        const char* command;
        std::vector<const char*> inputs;
        std::size_t newPoints;
    };
    const Case cases[] = {
        {"PLINE", {"0,0.0004", "5,0", "5,5", ""}, 2},
        {"SPLINE", {"0,0.0004", "5,0", "5,5", ""}, 2},
        {"RECTANG", {"0,0.0004", "5,5"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CadSession s;
        for (const char* input : {"LINE", "-5,0", "0,0", ""}) s.type(input);
        const draw::Drawing before = drawingOf(s);
        s.type(c.command);
        for (const char* input : c.inputs) s.type(input);
        const draw::Drawing after = drawingOf(s);
        EXPECT_EQ(after.points.size(), before.points.size() + c.newPoints);
        EXPECT_EQ(after.entities.size(), before.entities.size() + 1);
        ASSERT_TRUE(s.ctx.undoRedo(false, nullptr));
        expectDrawing(s, before);
        ASSERT_TRUE(s.ctx.undoRedo(true, nullptr));
        expectDrawing(s, after);
    }
}

}  // namespace
}  // namespace zelt
