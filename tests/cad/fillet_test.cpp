// The corner kernels of FILLET and CHAMFER on a drawing of Lines.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "cad/cmd_fillet.h"

namespace zelt::draw {
namespace {

// Checks how two lines are trimmed or run on to a common corner, which filletLines rounds and
// chamferLines bevels. The tests that edit a drawing start from Two, which gives its lines four
// separate points, so equal point ids after a call show that the kernel joined the ends. The pick
// points decide which part of each line survives. Refused calls are compared with a copy of the
// drawing taken beforehand.
struct Two {
    Drawing d;
    std::uint32_t a = 0, b = 0;
    Two(glm::dvec3 a0, glm::dvec3 a1, glm::dvec3 b0, glm::dvec3 b1)
    {
        // C++ does not fix which createPoint argument runs first, so point ids may come in either
        // order; go through the line's pts to find an end.
        a = d.addLine(d.createPoint(a0, "0"), d.createPoint(a1, "0"), "0");
        b = d.addLine(d.createPoint(b0, "0"), d.createPoint(b1, "0"), "0");
    }
    // Neither lookup is tested for null, so the line must still exist in the drawing.
    glm::dvec3 end(std::uint32_t line, int i) const { return d.findPoint(d.findEntity(line)->pts[std::size_t(i)])->p; }
};

void expectNear(const glm::dvec3& got, const glm::dvec3& want)
{
    EXPECT_LT(glm::length(got - want), 1e-9) << got.x << "," << got.y << "," << got.z;
}

TEST(Fillet, RadiusZeroRunsBothLinesToOneSharedCornerPoint)
{
    Two t({0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {5, 5, 0});
    // The first line runs on from x = 4 to 5 and the second from y = 1 down to 0. Two ends become
    // one point, so 4 points turn into 3 and no old end is left behind.
    ASSERT_TRUE(filletLines(t.d, t.a, {1, 0, 0}, t.b, {5, 3, 0}, 0.0));
    const Entity& a = *t.d.findEntity(t.a);
    const Entity& b = *t.d.findEntity(t.b);
    EXPECT_EQ(a.pts[1], b.pts[0]);
    expectNear(t.end(t.a, 1), {5, 0, 0});
    EXPECT_EQ(t.d.entities.size(), 2u);
    EXPECT_EQ(t.d.points.size(), 3u);
    EXPECT_TRUE(t.d.check());
}

TEST(Fillet, CrossingLinesKeepThePickedPartsAndGetATangentArc)
{
    Two t({0, 0, 0}, {10, 0, 0}, {8, -2, 0}, {8, 6, 0});
    // The lines cross at (8, 0). The picks at x = 2 and y = 4 keep the left and the upper part,
    // and radius 1 at a right angle puts the arc's ends 1 away from the corner.
    ASSERT_TRUE(filletLines(t.d, t.a, {2, 0, 0}, t.b, {8, 4, 0}, 1.0));
    expectNear(t.end(t.a, 0), {0, 0, 0});
    expectNear(t.end(t.a, 1), {7, 0, 0});
    expectNear(t.end(t.b, 0), {8, 1, 0});
    expectNear(t.end(t.b, 1), {8, 6, 0});
    ASSERT_EQ(t.d.entities.size(), 3u);
    const Entity& arc = t.d.entities[2];
    EXPECT_EQ(arc.k, KindArc);
    EXPECT_EQ(arc.pts[0], t.d.findEntity(t.a)->pts[1]);
    EXPECT_EQ(arc.pts[2], t.d.findEntity(t.b)->pts[0]);
    const glm::dvec3 middle = t.d.findPoint(arc.pts[1])->p;
    // The centre is (7, 1), sqrt(2) from the corner, so the middle of the arc is nearer by the
    // radius of 1.
    EXPECT_NEAR(glm::length(middle - glm::dvec3(8, 0, 0)), std::sqrt(2.0) - 1, 1e-12);
    EXPECT_TRUE(t.d.check());
}

TEST(Fillet, TheCornerEndSharedWithAThirdEntityStaysWithIt)
{
    Two t({0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {5, 5, 0});
    const std::uint32_t shared = t.d.findEntity(t.a)->pts[1];
    // This line hangs on the end that the fillet needs to move. Moving the point itself would drag
    // it along, so the filleted line must get a new point, at 5 - 0.5 = 4.5.
    const std::uint32_t third = t.d.addLine(shared, t.d.createPoint({4, -3, 0}, "0"), "0");
    ASSERT_TRUE(filletLines(t.d, t.a, {1, 0, 0}, t.b, {5, 3, 0}, 0.5));
    EXPECT_EQ(t.d.findEntity(third)->pts[0], shared);
    expectNear(t.d.findPoint(shared)->p, {4, 0, 0});
    EXPECT_NE(t.d.findEntity(t.a)->pts[1], shared);
    expectNear(t.end(t.a, 1), {4.5, 0, 0});
}

TEST(Fillet, RefusalsLeaveTheDrawingAsItWas)
{
    struct Case {
        const char* want;
        glm::dvec3 a0, a1, b0, b1, pickA, pickB;
        double radius;
    };
    // In the first case the corner is (5, 0) and radius 1 needs a tangent point at y = 1, but the
    // line ends at 0.8. In the third the second line rises 1e-6 over 10, so it is not exactly
    // parallel and still is refused. In the last the first line is picked at the corner itself,
    // which leaves no side to keep.
    const Case cases[] = {
        {"the radius is too big for these lines", {0, 0, 0}, {4, 0, 0}, {5, 0.5, 0}, {5, 0.8, 0}, {1, 0, 0}, {5, 0.6, 0}, 1.0},
        {"the lines are parallel", {0, 0, 0}, {4, 0, 0}, {5, 0, 0}, {9, 0, 0}, {1, 0, 0}, {6, 0, 0}, 1.0},
        {"the lines are in line", {0, 0, 0}, {10, 0, 0}, {10, 1e-6, 0}, {20, 2e-6, 0}, {5, 0, 0}, {15, 0, 0}, 1.0},
        {"the lines do not meet (they are not in one plane)", {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 2, 1}, {1, 0, 0}, {0, 2, 1}, 0.0},
        {"a line ends at the corner on the picked side", {5, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 5, 0}, {5, 0, 0}, {5, 3, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        Two t(c.a0, c.a1, c.b0, c.b1);
        const Drawing before = t.d;
        std::string error;
        EXPECT_FALSE(filletLines(t.d, t.a, c.pickA, t.b, c.pickB, c.radius, &error));
        EXPECT_EQ(error, c.want);
        ASSERT_EQ(t.d.points.size(), before.points.size());
        // The positions are compared exactly, so a refused call may not shift a point even by
        // rounding.
        for (std::size_t i = 0; i < before.points.size(); ++i) EXPECT_EQ(t.d.points[i].p, before.points[i].p);
        EXPECT_EQ(t.d.entities.size(), before.entities.size());
    }
    Two t({0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {5, 5, 0});
    std::string error;
    EXPECT_FALSE(filletLines(t.d, t.a, {}, t.a, {}, 0, &error));
    EXPECT_EQ(error, "pick two different lines");
    const std::uint32_t circle = t.d.addCircle(t.d.createPoint({9, 9, 0}), 1, {0, 0, 1});
    EXPECT_FALSE(filletLines(t.d, t.a, {}, circle, {}, 0, &error));
    EXPECT_EQ(error, "pick two lines");
}

TEST(Chamfer, DistancesAlongEachLineAndTheSharpAndOneSidedCases)
{
    Two t({0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {5, 5, 0});
    // The distances are measured from the corner (5, 0): 1 back along the first line gives x = 4,
    // and 2 up the second gives y = 2.
    ASSERT_TRUE(chamferLines(t.d, t.a, {1, 0, 0}, t.b, {5, 3, 0}, 1.0, 2.0));
    expectNear(t.end(t.a, 1), {4, 0, 0});
    expectNear(t.end(t.b, 0), {5, 2, 0});
    ASSERT_EQ(t.d.entities.size(), 3u);
    EXPECT_EQ(t.d.entities[2].pts[0], t.d.findEntity(t.a)->pts[1]);

    Two sharp({0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {5, 5, 0});
    // With both distances 0 there is no bevel to draw; the lines simply share the corner point, as
    // with radius 0.
    ASSERT_TRUE(chamferLines(sharp.d, sharp.a, {1, 0, 0}, sharp.b, {5, 3, 0}, 0.0, 0.0));
    EXPECT_EQ(sharp.d.entities.size(), 2u);
    EXPECT_EQ(sharp.d.findEntity(sharp.a)->pts[1], sharp.d.findEntity(sharp.b)->pts[0]);

    Two one({0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {5, 5, 0});
    // With one distance 0, that line runs to the corner itself and the other is still cut back by
    // 2.
    ASSERT_TRUE(chamferLines(one.d, one.a, {1, 0, 0}, one.b, {5, 3, 0}, 0.0, 2.0));
    expectNear(one.end(one.a, 1), {5, 0, 0});
    expectNear(one.end(one.b, 0), {5, 2, 0});

    Two far({0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {5, 5, 0});
    std::string error;
    // From the corner to the far end of the first line is only 5, so 6 would use up more than the
    // whole line.
    EXPECT_FALSE(chamferLines(far.d, far.a, {1, 0, 0}, far.b, {5, 3, 0}, 6.0, 1.0, &error));
    EXPECT_EQ(error, "the distances are too long for these lines");
}

TEST(Chamfer, AngleModeOnARightAngleGivesEqualDistances)
{
    // At a right angle the second distance is the first times the tangent of the angle: 1 for 45
    // degrees, and about 1.155 for 2 and 30 degrees. Turning the second direction round does not
    // change its sign.
    EXPECT_NEAR(chamferSecondDistance(1.0, 45.0, {1, 0, 0}, {0, 1, 0}), 1.0, 1e-12);
    EXPECT_NEAR(chamferSecondDistance(2.0, 30.0, {1, 0, 0}, {0, -1, 0}), 2.0 * std::tan(30.0 * M_PI / 180), 1e-12);
}

}  // namespace
}  // namespace zelt::draw
