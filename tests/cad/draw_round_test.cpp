// CIRCLE, ARC and ELLIPSE: the fields the golden drawings do not show (radius, axis ratio, angles), the
// drawing plane, and the previews.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "cad/cmd_draw_shared.h"
#include "cad_session.h"

namespace zelt {
namespace {

using test::CadSession;

constexpr double kPi = 3.14159265358979323846;

void run(CadSession& s, std::initializer_list<const char*> lines)
{
    for (const char* l : lines) s.type(l);
}

draw::Entity lastEntity(CadSession& s)
{
    std::lock_guard lock(s.vr.stateMutex);
    return s.vr.drawing.entities.empty() ? draw::Entity{} : s.vr.drawing.entities.back();
}

glm::dvec3 pointOf(CadSession& s, std::uint32_t id)
{
    std::lock_guard lock(s.vr.stateMutex);
    const draw::DrawPoint* p = s.vr.drawing.findPoint(id);
    return p ? p->p : glm::dvec3(NAN);
}

TEST(CircleCmd, RadiusFromEachWayOfGivingIt)
{
    struct Case {
        std::vector<const char*> input;
        double radius;
    };
    const Case cases[] = {
        {{"CIRCLE", "1,1", "2.5"}, 2.5},
        {{"CIRCLE", "1,1", "D", "10"}, 5},
        {{"CIRCLE", "1,1", "D", "1,7"}, 3},            // a point at the diameter step gives the diameter
        {{"CIRCLE", "1,1", "1,1", "-4", "4,5"}, 5},   // a zero radius and a negative number are not taken
        {{"CIRCLE", "2P", "0,0", "0,0", "6,8"}, 5},   // the second end on the first is not kept
    };
    for (const Case& c : cases) {
        CadSession s;
        for (const char* l : c.input) s.type(l);
        const draw::Entity e = lastEntity(s);
        EXPECT_EQ(e.k, draw::KindCircle) << c.input.back();
        EXPECT_DOUBLE_EQ(e.r, c.radius) << c.input.back();
        EXPECT_EQ(s.undoDepth(), 1u);
        EXPECT_FALSE(s.console.running);
    }
}

TEST(CircleCmd, DiameterPreviewShowsHalfTheCursorDistanceAndTheDiameterReadout)
{
    CadSession s;
    run(s, {"CIRCLE", "0,0", "D"});
    const glm::dvec3 cursor{6, 8, 0};
    CadPreview p;
    s.console.running->preview(s.ctx, &cursor, p);
    ASSERT_EQ(p.segments.size(), 72u);
    EXPECT_NEAR(glm::length(p.segments[0].first), 5, 1e-12);
    EXPECT_EQ(p.readout, "D 10.0000");
}

TEST(ArcCmd, CentreModePreviewTurnsCounterClockwiseFromTheStart)
{
    CadSession s;
    run(s, {"ARC", "C", "0,0", "2,0"});
    const glm::dvec3 cursor{0, -5, 0};  // three quarters of a turn
    CadPreview p;
    s.console.running->preview(s.ctx, &cursor, p);
    ASSERT_FALSE(p.segments.empty());
    bool passesAbove = false;
    for (const auto& seg : p.segments) {
        EXPECT_NEAR(glm::length(seg.first), 2, 1e-9);
        passesAbove = passesAbove || seg.first.y > 1.9;
    }
    EXPECT_TRUE(passesAbove);
    EXPECT_EQ(s.entityCount(), 0u);
}

TEST(EllipseCmd, TypedDistanceInCentreModeIsTheDistanceItself)
{
    CadSession s;
    run(s, {"ELLIPSE", "C", "0,0", "4,0"});
    s.console.cursorValid = true;
    s.console.cursor = {30, 30, 0};  // far off the axis: must not change what the number means
    s.type("1.5");
    const draw::Entity e = lastEntity(s);
    ASSERT_EQ(e.k, draw::KindEllipse);
    EXPECT_DOUBLE_EQ(e.ra, 0.375);
    EXPECT_EQ(e.a0, 0);
    EXPECT_EQ(e.a1, 0);
}

TEST(EllipseCmd, AxisSwapStaysInATiltedDrawingPlane)
{
    CadSession s;
    const double t = 0.6;  // the work plane tilted about X
    {
        std::lock_guard lock(s.vr.workPlanesMutex);
        WorkPlane plane;
        plane.frame = {1, 0, 0, 0, 0, std::cos(t), std::sin(t), 0, 0, -std::sin(t), std::cos(t), 0, 0, 0, 0, 1};
        s.vr.workPlanes.push_back(plane);
        s.vr.activePlane = 0;
    }
    run(s, {"ELLIPSE", "C", "1,2,3", "3,2,3", "5"});
    const draw::Entity e = lastEntity(s);
    ASSERT_EQ(e.k, draw::KindEllipse);
    EXPECT_DOUBLE_EQ(e.ra, 0.4);
    const glm::dvec3 c = pointOf(s, e.pts[0]);
    const glm::dvec3 m = pointOf(s, e.pts[1]);
    const glm::dvec3 n{0, -std::sin(t), std::cos(t)};
    EXPECT_NEAR(glm::length(m - c), 5, 1e-12);
    EXPECT_NEAR(glm::dot(m - c, n), 0, 1e-12);
    EXPECT_NEAR(glm::dot(e.n, n), 1, 1e-12);
}

TEST(EllipseCmd, ArcAnglesByNumberAndByPoint)
{
    struct Case {
        std::vector<const char*> input;
        double a0, a1;
        const char* endPrompt;
    };
    const Case cases[] = {
        {{"ELLIPSE", "A", "0,0", "10,0", "2", "0", "90"}, 0, kPi / 2, "Specify end angle (or a point)"},
        {{"ELLIPSE", "A", "C", "0,0", "4,0", "2", "0,-2", "-4,0"}, -kPi / 2, kPi, "Specify end angle"},
    };
    for (const Case& c : cases) {
        CadSession s;
        for (std::size_t i = 0; i + 1 < c.input.size(); ++i) s.type(c.input[i]);
        ASSERT_TRUE(s.console.running);
        EXPECT_EQ(s.console.running->request.prompt, c.endPrompt);
        s.type(c.input.back());
        const draw::Entity e = lastEntity(s);
        ASSERT_EQ(e.k, draw::KindEllipse);
        EXPECT_NEAR(e.a0, c.a0, 1e-12);
        EXPECT_NEAR(e.a1, c.a1, 1e-12);
        EXPECT_EQ(s.undoDepth(), 1u);
    }
}

TEST(EllipseCmd, DegenerateAxesAddNothingAndTheStepStays)
{
    CadSession s;
    run(s, {"ELLIPSE", "C", "0,0", "4,0", "0", "-1", "0,0"});
    EXPECT_EQ(s.entityCount(), 0u);
    ASSERT_TRUE(s.console.running);
    EXPECT_EQ(s.console.running->request.prompt, "Specify distance to other axis");
    s.type("1");
    EXPECT_EQ(s.entityCount(), 1u);
}

TEST(EllipseCmd, PreviewFollowsTheStage)
{
    CadSession s;
    s.type("ELLIPSE");
    s.type("A");
    s.type("C");
    s.type("0,0");
    const glm::dvec3 cursor{0, 2, 0};
    CadPreview axis;
    s.console.running->preview(s.ctx, &cursor, axis);
    EXPECT_EQ(axis.segments.size(), 1u);  // the axis being given
    s.type("4,0");
    CadPreview whole;
    s.console.running->preview(s.ctx, &cursor, whole);  // the other axis through the cursor: 2
    ASSERT_GT(whole.segments.size(), 8u);
    double top = 0;
    for (const auto& seg : whole.segments) top = std::max(top, seg.first.y);
    EXPECT_NEAR(top, 2, 0.05);
    s.type("2");
    s.type("0");
    CadPreview quarter;
    s.console.running->preview(s.ctx, &cursor, quarter);  // from 0 to the cursor's angle, 90 degrees
    ASSERT_FALSE(quarter.segments.empty());
    for (const auto& seg : quarter.segments) {
        EXPECT_GE(seg.first.x, -1e-9);
        EXPECT_GE(seg.first.y, -1e-9);
    }
    EXPECT_EQ(s.entityCount(), 0u);
}

TEST(CircleCmd, ThreePointPreviewNeedsThreePointsOffALine)
{
    CadSession s;
    s.type("CIRCLE");
    s.type("3P");
    s.type("-1,0");
    s.type("1,0");
    const glm::dvec3 onCircle{0, 1, 0}, onLine{3, 0, 0};
    CadPreview round, none;
    s.console.running->preview(s.ctx, &onCircle, round);
    s.console.running->preview(s.ctx, &onLine, none);
    ASSERT_EQ(round.segments.size(), 72u);
    for (const auto& seg : round.segments) EXPECT_NEAR(glm::length(seg.first), 1, 1e-9);
    EXPECT_TRUE(none.segments.empty());
}

}  // namespace
}  // namespace zelt
