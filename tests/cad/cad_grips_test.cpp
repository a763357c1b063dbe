#include <gtest/gtest.h>

#include "cad/cad_grips.h"
#include "cad_session.h"

namespace zelt {
namespace {

using test::CadSession;

std::size_t gripCount(CadSession& s, std::vector<std::uint32_t> ids)
{
    std::vector<Grip> grips;
    std::lock_guard lock(s.vr.stateMutex);
    collectGrips(s.vr, ids, grips);
    return grips.size();
}

std::uint32_t addPolyline(CadSession& s, std::vector<glm::dvec3> pts, bool closed)
{
    std::uint32_t id = 0;
    s.vr.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> ids;
        for (const auto& p : pts) ids.push_back(d.createPoint(p));
        id = d.addPolyline(ids, closed);
        return id != 0;
    });
    return id;
}

glm::dvec3 pointOf(CadSession& s, std::uint32_t entity, std::size_t i)
{
    std::lock_guard lock(s.vr.stateMutex);
    const draw::Entity* e = s.vr.drawing.findEntity(entity);
    return s.vr.drawing.findPoint(e->pts.at(i))->p;
}

TEST(CadGrips, CountsPerEntityKind)
{
    CadSession s;
    std::uint32_t circle = 0, arc = 0, text = 0, shared1 = 0, shared2 = 0;
    s.vr.editDrawing([&](draw::Drawing& d) {
        circle = d.addCircle(d.createPoint({0, 0, 0}), 1, {0, 0, 1});
        arc = d.addArc(d.createPoint({5, 0, 0}), d.createPoint({6, 1, 0}), d.createPoint({7, 0, 0}));
        text = d.addText(draw::KindText, d.createPoint({9, 9, 0}), "T", 1, 0, {0, 0, 1}, 0, 0);
        const std::uint32_t m = d.createPoint({20, 0, 0});
        shared1 = d.addLine(d.createPoint({15, 0, 0}), m);
        shared2 = d.addLine(m, d.createPoint({25, 0, 0}));
        return true;
    });
    struct Case {
        std::vector<std::uint32_t> ids;
        std::size_t grips;
    } cases[] = {
        {{s.addLine({0, 5, 0}, {3, 5, 0})}, 3},                               // two ends and the middle
        {{addPolyline(s, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true)}, 8},
        {{addPolyline(s, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false)}, 7},
        {{circle}, 5},  // the centre and four quadrants
        {{arc}, 3},
        {{text}, 0},
        {{shared1, shared2}, 5},  // the shared point has one grip
    };
    for (const Case& c : cases) EXPECT_EQ(gripCount(s, c.ids), c.grips) << c.ids[0];
}

TEST(CadGrips, OnlyWhatLiesInTheOpenObjectHasGrips)
{
    CadSession s;
    std::uint32_t inside = 0, loose = 0, object = 0;
    s.vr.editDrawing([&](draw::Drawing& d) {
        inside = d.addLine(d.createPoint({0, 0, 0}), d.createPoint({2, 0, 0}));
        loose = d.addLine(d.createPoint({0, 5, 0}), d.createPoint({2, 5, 0}));
        object = d.createObject({inside}, {}, "Desk", {1, 0, 0});
        return object != 0;
    });
    ASSERT_NE(object, 0u);
    EXPECT_EQ(gripCount(s, {inside, loose}), 3u);  // the part of the closed object has none
    s.vr.openObjectId = std::int32_t(object);
    EXPECT_EQ(gripCount(s, {inside, loose}), 3u);  // opened: its line has them, the loose one not
    std::vector<Grip> grips;
    {
        std::lock_guard lock(s.vr.stateMutex);
        collectGrips(s.vr, {inside, loose}, grips);
    }
    for (const Grip& g : grips) EXPECT_EQ(g.entity, inside);
}

struct GripSession : CadSession {
    std::uint32_t line = 0;
    GripSession()
    {
        line = addLine({0, 0, 0}, {10, 0, 0});
        ctx.select({line}, {});
    }
    bool press(double x, double y)
    {
        const bool started = tryGripClick(ctx, view.toScreen(x, y));
        console.update(ctx);
        return started;
    }
};

TEST(CadGrips, PressStartsGripAndEnterCyclesTheModes)
{
    GripSession s;
    EXPECT_FALSE(s.press(3, 3));
    ASSERT_TRUE(s.press(10, 0.3));
    ASSERT_TRUE(s.console.running);
    EXPECT_EQ(s.console.running->name, "GRIP");
    EXPECT_EQ(s.lastLine(), "** STRETCH **  Specify stretch point (Space: next mode) [Base point/Copy/Undo/eXit]:");
    const char* next[] = {"MOVE", "ROTATE", "SCALE", "MIRROR", "STRETCH"};
    for (const char* mode : next) {
        s.type("");
        EXPECT_NE(s.lastLine().find(std::string("** ") + mode + " **"), std::string::npos) << mode;
    }
    EXPECT_TRUE(s.console.running);
    EXPECT_NE(s.console.lastCommand, "GRIP");
}

TEST(CadGrips, StretchWithCopyLandsOnEveryPick)
{
    GripSession s;
    ASSERT_TRUE(s.press(10, 0));
    s.type("C");
    s.type("12,3");
    EXPECT_EQ(pointOf(s, s.line, 1), glm::dvec3(12, 3, 0));
    s.type("15,-2");  // measured from where the grip is now, not from where it started
    EXPECT_EQ(pointOf(s, s.line, 1), glm::dvec3(15, -2, 0));
    EXPECT_EQ(s.history.undoStack.size(), 2u);
    // In-command Undo takes back this run's own steps only.
    s.type("U");
    s.type("U");
    s.type("U");
    EXPECT_EQ(s.history.undoStack.size(), 0u);
    EXPECT_EQ(pointOf(s, s.line, 1), glm::dvec3(10, 0, 0));
}

TEST(CadGrips, GripUndoLeavesEarlierChangesAlone)
{
    GripSession s;
    ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) { return d.createPoint({-5, -5, 0}) != 0; }));
    ASSERT_TRUE(s.press(5, 0));
    s.type("");  // MOVE
    s.type("Undo");  // nothing applied yet: the earlier step stays
    EXPECT_EQ(s.history.undoStack.size(), 1u);
}

TEST(CadGrips, MoveWithCopyMakesCopiesAndKeepsTheSource)
{
    GripSession s;
    ASSERT_TRUE(s.press(5, 0));
    s.type("");  // MOVE
    s.type("Copy");
    s.type("5,10");
    s.type("5,20");
    s.type("X");
    EXPECT_FALSE(s.console.running);
    EXPECT_EQ(s.entityCount(), 3u);
    EXPECT_EQ(pointOf(s, s.line, 0), glm::dvec3(0, 0, 0));
    std::lock_guard lock(s.vr.stateMutex);
    const draw::Entity& last = s.vr.drawing.entities.back();
    EXPECT_EQ(s.vr.drawing.findPoint(last.pts[0])->p, glm::dvec3(0, 20, 0));
}

TEST(CadGrips, RemovingAVertexOfAClosedTriangleLeavesAValidOpenPolyline)
{
    CadSession s;
    const std::uint32_t tri = addPolyline(s, {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}, true);
    s.ctx.select({tri}, {});
    ASSERT_TRUE(tryGripClick(s.ctx, s.view.toScreen(4, 0)));
    s.type("Remove vertex");
    std::lock_guard lock(s.vr.stateMutex);
    const draw::Entity* e = s.vr.drawing.findEntity(tri);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pts.size(), 2u);
    EXPECT_FALSE(e->f & draw::kEntityClosed);
    EXPECT_EQ(s.vr.drawing.points.size(), 2u);  // the removed point is gone too
    EXPECT_TRUE(s.vr.drawing.check());
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST(CadGrips, RotateScaleAndMirrorModesTransformAboutTheGrip)
{
    struct Case {
        int enters;  // Space presses from STRETCH: 2 ROTATE, 3 SCALE, 4 MIRROR
        const char* pick;
        glm::dvec3 start;  // where the line's start (0,0,0) goes about the grip at (10,0,0)
    };
    const Case cases[] = {
        {2, "10,5", {10, -10, 0}},  // a quarter turn counter-clockwise
        {3, "10,2", {-10, 0, 0}},   // twice as far from the grip
        {4, "10,5", {20, 0, 0}},    // across the vertical line through the grip
    };
    for (const Case& c : cases) {
        GripSession s;
        ASSERT_TRUE(s.press(10, 0));
        for (int i = 0; i < c.enters; ++i) s.type("");
        s.type(c.pick);
        EXPECT_NEAR(glm::length(pointOf(s, s.line, 0) - c.start), 0, 1e-9) << c.enters;
        EXPECT_FALSE(s.console.running);
    }
}

}  // namespace
}  // namespace zelt
