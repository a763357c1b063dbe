// Breaking entities of every curve kind, detaching shared vertices and the rotation matrix.
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "cad/cad_break_geometry.h"
#include "cad/cad_curve_queries.h"
#include "drawing_fixture.h"

namespace zelt::draw {
namespace {

using namespace fixture;


struct BreakFixture : DrawingFixture {
    // Clears the error first, so a message belongs to this call alone. An empty result has two
    // meanings: with a message the break was refused, without one the whole entity was removed.
    // Where two pieces remain, the first is the part before the gap and the second the part after
    // it.
    std::vector<std::uint32_t> brk(std::uint32_t id, glm::dvec3 a, glm::dvec3 b)
    {
        error.clear();
        return breakEntity(d, id, a, b, &error);
    }
    double sweepOf(std::uint32_t id) { return circleFrame(id).sweep; }
};


TEST(BreakLine, GapsEndsSplitsAndRefusals)
{
    BreakFixture f;
    const std::uint32_t l = f.line(0, 0, 10, 0);
    // Both points beyond the far end: an end of it.
    EXPECT_TRUE(f.brk(l, {11, 0, 0}, {12, 0, 0}).empty());
    // Both points lie past x = 10 and count as the end itself, which leaves nothing to remove and
    // no inner point to split at.
    EXPECT_EQ(f.error, "that is an end of it");
    // A gap inside, points in either order.
    auto pieces = f.brk(l, {7, 1, 0}, {3, -1, 0});
    // The points lie one unit off the line and are given backwards. They are projected to x = 7
    // and x = 3 and put in order, so 0 to 3 keeps the old id and 7 to 10 gets a new one.
    ASSERT_EQ(pieces.size(), 2u);
    expectNear(f.at(l, 1), {3, 0, 0});
    expectNear(f.at(pieces[1], 0), {7, 0, 0});
    expectNear(f.at(pieces[1], 1), {10, 0, 0});
    // A split at one point.
    pieces = f.brk(l, {1, 0, 0}, {1, 0, 0});
    ASSERT_EQ(pieces.size(), 2u);
    // A split leaves no gap: both halves use the same point id, so they stay joined when that
    // point moves.
    EXPECT_EQ(f.d.findEntity(l)->pts[1], f.d.findEntity(pieces[1])->pts[0]);
    // Before the start to after the end: the line goes.
    EXPECT_TRUE(f.brk(pieces[1], {0, 0, 0}, {20, 0, 0}).empty());
    // This piece ran from 1 to 3 and the range 0 to 20 covers it, so the entity is gone; the empty
    // error tells this from a refusal.
    EXPECT_EQ(f.d.findEntity(pieces[1]), nullptr);
    EXPECT_TRUE(f.error.empty());
}

TEST(BreakLine, SharedEndStaysForTheOtherLine)
{
    BreakFixture f;
    const std::uint32_t shared = f.pt(10, 0);
    const std::uint32_t a = f.d.addLine(f.pt(0, 0), shared);
    const std::uint32_t b = f.d.addLine(shared, f.pt(10, 5));
    // The second point at 12 counts as the end at 10, so the piece from 8 to 10 goes and one line
    // remains.
    ASSERT_EQ(f.brk(a, {8, 0, 0}, {12, 0, 0}).size(), 1u);
    expectNear(f.at(a, 1), {8, 0, 0});
    expectNear(f.at(b, 0), {10, 0, 0});
    // The shortened line must get a point of its own. Moving the shared one to (8,0) would drag
    // the start of the other line along.
    EXPECT_NE(f.d.findEntity(a)->pts[1], shared);
}

TEST(BreakArc, EitherPointOrderRemovesTheSamePiece)
{
    // Upper half circle from (1,0) to (-1,0), counter-clockwise.
    for (int swapped = 0; swapped < 2; ++swapped) {
        BreakFixture f;
        const std::uint32_t a = f.d.addArc(f.pt(1, 0), f.pt(0, 1), f.pt(-1, 0));
        glm::dvec3 p1(std::cos(kPi / 4), std::sin(kPi / 4), 0), p2(std::cos(3 * kPi / 4), std::sin(3 * kPi / 4), 0);
        if (swapped) std::swap(p1, p2);
        const auto pieces = f.brk(a, p1, p2);
        ASSERT_EQ(pieces.size(), 2u) << swapped;
        // The half circle loses the part from 45 to 135 degrees, which leaves 45 degrees on either
        // side. An open arc orders the two points along itself, so swapping them changes nothing.
        EXPECT_NEAR(f.sweepOf(pieces[0]), kPi / 4, 1e-9);
        EXPECT_NEAR(f.sweepOf(pieces[1]), kPi / 4, 1e-9);
        expectNear(f.at(pieces[0], 0), {1, 0, 0});
        expectNear(f.at(pieces[1], 2), {-1, 0, 0});
    }
}

TEST(BreakArc, PointInTheGapCountsAsTheNearerEnd)
{
    BreakFixture f;
    const std::uint32_t a = f.d.addArc(f.pt(1, 0), f.pt(0, 1), f.pt(-1, 0));
    // Just below the start (in the gap, nearer the start) to the top: the piece from the start goes.
    const auto pieces = f.brk(a, {1, -0.05, 0}, {0, 1, 0});
    // The first point is about 3 degrees before the start and counts as 0 degrees. The part from 0
    // to 90 degrees goes and the old id keeps 90 to 180.
    ASSERT_EQ(pieces.size(), 1u);
    expectNear(f.at(a, 0), {0, 1, 0});
    expectNear(f.at(a, 2), {-1, 0, 0});
}

TEST(BreakArc, SplitSharesThePointAndEndsAreRefused)
{
    BreakFixture f;
    const std::uint32_t a = f.d.addArc(f.pt(1, 0), f.pt(0, 1), f.pt(-1, 0));
    EXPECT_TRUE(f.brk(a, {1, 0, 0}, {1, 0, 0}).empty());
    EXPECT_EQ(f.error, "that is an end of it");
    // The point at distance 2 is projected onto the circle of radius 1, so the split falls at the
    // top, (0,1).
    const auto pieces = f.brk(a, {0, 2, 0}, {0, 2, 0});
    ASSERT_EQ(pieces.size(), 2u);
    // An arc holds its start, a point on it and its end, so index 2 of the first half meets index
    // 0 of the second.
    EXPECT_EQ(f.d.findEntity(pieces[0])->pts[2], f.d.findEntity(pieces[1])->pts[0]);
}

TEST(BreakCircle, CounterClockwisePieceFromFirstToSecondGoes)
{
    BreakFixture f;
    const std::uint32_t c = f.d.addCircle(f.pt(0, 0), 1, {0, 0, 1});
    EXPECT_TRUE(f.brk(c, {1, 0, 0}, {1, 0, 0}).empty());
    EXPECT_EQ(f.error, "a circle is broken between two points");
    // For a circle the order of the points chooses the piece. From 0 counter-clockwise to 90
    // degrees goes, so the remaining arc starts at the second point, ends at the first and sweeps
    // 270 degrees.
    ASSERT_EQ(f.brk(c, {1, 0, 0}, {0, 1, 0}).size(), 1u);
    const Entity& e = *f.d.findEntity(c);
    EXPECT_EQ(e.k, KindArc);
    // The entity keeps its id but becomes an arc through three points, and the circle's stored
    // radius is cleared with the change of kind.
    EXPECT_EQ(e.r, 0.0);
    expectNear(f.at(c, 0), {0, 1, 0});
    expectNear(f.at(c, 2), {1, 0, 0});
    EXPECT_NEAR(f.sweepOf(c), 1.5 * kPi, 1e-9);
    EXPECT_TRUE(f.d.check());
}

TEST(BreakPolyline, OpenAndClosed)
{
    BreakFixture f;
    auto poly = [&](bool closed) {
        return f.d.addPolyline({f.pt(0, 0), f.pt(4, 0), f.pt(4, 4), f.pt(0, 4)}, closed);
    };
    const std::uint32_t open = poly(false);
    auto pieces = f.brk(open, {4, 2, 0}, {4, 2, 0});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(f.d.findEntity(open)->pts.back(), f.d.findEntity(pieces[1])->pts.front());
    // The split falls on the second side: (0,0), (4,0) and the new (4,2) stay, while the other
    // piece runs (4,2), (4,4), (0,4).
    EXPECT_EQ(f.d.findEntity(open)->pts.size(), 3u);
    EXPECT_TRUE(f.brk(pieces[1], {0, 4, 0}, {0, 4, 0}).empty());
    EXPECT_EQ(f.error, "that is an end of it");
    // A gap across a vertex of an open polyline.
    const std::uint32_t open2 = poly(false);
    pieces = f.brk(open2, {3, 0, 0}, {4, 1, 0});
    ASSERT_EQ(pieces.size(), 2u);
    // The gap runs round the corner, so the vertex (4,0) drops out along with the parts of both
    // sides next to it.
    expectNear(f.at(open2, 1), {3, 0, 0});
    expectNear(f.at(pieces[1], 0), {4, 1, 0});
    // A closed one broken at one point opens there with two vertices at the same place.
    const std::uint32_t closed = poly(true);
    ASSERT_EQ(f.brk(closed, {2, 0, 0}, {2, 0, 0}).size(), 1u);
    const Entity& e = *f.d.findEntity(closed);
    EXPECT_FALSE(e.f & kEntityClosed);
    // The four corners plus the break point at both ends: (2,0), (4,0), (4,4), (0,4), (0,0),
    // (2,0).
    ASSERT_EQ(e.pts.size(), 6u);
    expectNear(f.at(closed, 0), {2, 0, 0});
    expectNear(f.at(closed, 5), {2, 0, 0});
    // The ends coincide but are separate points, so one can be moved without the other.
    EXPECT_NE(e.pts.front(), e.pts.back());
    // Two points on a closed one: the piece forward from the first to the second goes.
    const std::uint32_t closed2 = poly(true);
    ASSERT_EQ(f.brk(closed2, {1, 0, 0}, {3, 0, 0}).size(), 1u);
    // The perimeter of 16 less the 2 between x = 1 and x = 3.
    EXPECT_NEAR(f.d.entityLength(*f.d.findEntity(closed2)), 14.0, 1e-9);
    EXPECT_TRUE(f.d.check());
}

TEST(BreakEllipse, WholeAndPartialInEitherOrder)
{
    BreakFixture f;
    // Equal start and end parameters stand for the whole ellipse. The half axes are 2 and 2 * 0.5
    // = 1, so (0,1) below is at parameter pi/2.
    const std::uint32_t whole = f.d.addEllipse(f.pt(0, 0), f.pt(2, 0), 0.5, {0, 0, 1}, 0, 0);
    EXPECT_TRUE(f.brk(whole, {2, 0, 0}, {2, 0, 0}).empty());
    EXPECT_EQ(f.error, "a whole ellipse is broken between two points");
    ASSERT_EQ(f.brk(whole, {2, 0, 0}, {0, 1, 0}).size(), 1u);
    EXPECT_NEAR(f.d.findEntity(whole)->a0, kPi / 2, 1e-9);
    EXPECT_NEAR(f.d.findEntity(whole)->a1, 2 * kPi, 1e-9);
    for (int swapped = 0; swapped < 2; ++swapped) {
        const std::uint32_t part = f.d.addEllipse(f.pt(0, 0), f.pt(2, 0), 0.5, {0, 0, 1}, 0, kPi);
        // These points are at the ellipse parameters 1.0 and 2.0, not at those polar angles: the
        // first is about (1.08, 0.84), whose polar angle is near 0.66. The stored a0 and a1 are
        // such parameters.
        glm::dvec3 p1(2 * std::cos(1.0), 0.5 * 2 * std::sin(1.0), 0), p2(2 * std::cos(2.0), 0.5 * 2 * std::sin(2.0), 0);
        if (swapped) std::swap(p1, p2);
        const auto pieces = f.brk(part, p1, p2);
        ASSERT_EQ(pieces.size(), 2u) << swapped;
        EXPECT_NEAR(f.d.findEntity(part)->a1, 1.0, 1e-9);
        EXPECT_NEAR(f.d.findEntity(pieces[1])->a0, 2.0, 1e-9);
        EXPECT_NEAR(f.d.findEntity(pieces[1])->a1, kPi, 1e-9);
    }
}

TEST(BreakEndless, XLineGivesTwoRaysPointingAway)
{
    BreakFixture f;
    const std::uint32_t x = f.d.addConstructionLine(KindXLine, f.pt(0, 0), f.pt(1, 0));
    // The points are sorted along the line's direction. The old id becomes the ray leaving 2
    // towards -x, and the new ray leaves 5 towards +x.
    const auto pieces = f.brk(x, {5, 0, 0}, {2, 0, 0});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(f.d.findEntity(x)->k, KindRay);
    expectNear(f.at(x, 0), {2, 0, 0});
    EXPECT_LT(f.at(x, 1).x, 2.0);
    expectNear(f.at(pieces[1], 0), {5, 0, 0});
    EXPECT_GT(f.at(pieces[1], 1).x, 5.0);
    const std::uint32_t ray = f.d.addConstructionLine(KindRay, f.pt(0, 0), f.pt(1, 0));
    EXPECT_EQ(f.brk(ray, {-3, 0, 0}, {4, 0, 0}).size(), 1u);  // from the start: the ray goes, a new one stays
    EXPECT_EQ(f.d.findEntity(ray), nullptr);
}

TEST(BreakRefusals, KindsAndMissing)
{
    BreakFixture f;
    EXPECT_TRUE(f.brk(9999, {0, 0, 0}, {1, 0, 0}).empty());
    EXPECT_EQ(f.error, "nothing to break");
    const std::uint32_t l = f.line(0, 0, 1, 0);
    // Comparisons with NaN are false, so a range test alone may not catch it; the break has to be
    // refused with the line unchanged.
    EXPECT_TRUE(f.brk(l, {std::nan(""), 0, 0}, {1, 0, 0}).empty());
    EXPECT_EQ(f.error, "the points are not on it");
    expectNear(f.at(l, 1), {1, 0, 0});
    const std::uint32_t t = f.d.addText(KindText, f.pt(0, 0), "x", 1, 0, {0, 0, 1}, 0, 0);
    EXPECT_TRUE(f.brk(t, {0, 0, 0}, {1, 0, 0}).empty());
    EXPECT_EQ(f.error, "break works on lines, polylines, splines, arcs, circles, ellipses and endless lines");
    const std::uint32_t s = f.d.addSpline({f.pt(0, 0), f.pt(1, 1), f.pt(2, 0)}, true);
    EXPECT_TRUE(f.brk(s, {0, 0, 0}, {1, 0, 0}).empty());
    EXPECT_EQ(f.error, "break a closed spline after opening it (split it first)");
}

TEST(BreakSpline, GapBetweenTwoPoints)
{
    BreakFixture f;
    const std::uint32_t s = f.d.addSpline({f.pt(0, 0), f.pt(1, 1), f.pt(2, 0), f.pt(3, 1), f.pt(4, 0)}, false);
    // The points are the fourth and second fit points, given backwards. The old id ends at (1,1),
    // the new spline starts at (3,1), and the middle part must not stay behind as a third entity.
    const auto pieces = f.brk(s, {3, 1, 0}, {1, 1, 0});
    ASSERT_EQ(pieces.size(), 2u);
    expectNear(f.at(s, f.d.findEntity(s)->pts.size() - 1), {1, 1, 0}, 1e-6);
    expectNear(f.at(pieces[1], 0), {3, 1, 0}, 1e-6);
    EXPECT_EQ(f.d.entities.size(), 2u);
    EXPECT_TRUE(f.d.check());
}

TEST(SharedHelpers, DetachAndRotate)
{
    BreakFixture f;
    const std::uint32_t shared = f.pt(1, 1);
    const std::uint32_t a = f.d.addLine(f.pt(0, 0), shared);
    f.d.addLine(shared, f.pt(2, 0));
    // The line shares this point with another one, so it gets a copy at the same place and the
    // copy's id is returned.
    const std::uint32_t own = detachPoint(f.d, a, 1);
    EXPECT_NE(own, shared);
    expectNear(pointOrOrigin(f.d, own), {1, 1, 0});
    EXPECT_EQ(detachPoint(f.d, a, 1), own);  // now its own: unchanged
    // A line has the indices 0 and 1; for one beyond them the result is id 0 for no point.
    EXPECT_EQ(detachPoint(f.d, a, 5), 0u);
    const Transform m = rotationAbout({0, 0, 0}, {0, 0, 1}, 90);
    const glm::dvec3 p(1, 0, 0);
    glm::dvec3 q;
    // The transform is read as rows, with the translation in the fourth column.
    for (int r = 0; r < 3; ++r) q[r] = m[r][0] * p.x + m[r][1] * p.y + m[r][2] * p.z + m[r][3];
    expectNear(q, {0, 1, 0}, 1e-12);
    const Transform about = rotationAbout({1, 1, 0}, {0, 0, 2}, 180);
    // A centre of rotation maps to itself. The turn by 180 degrees alone sends (1,1) to (-1,-1),
    // so the translation column has to add 2 to both. The z term is left out because z is 0.
    for (int r = 0; r < 3; ++r) q[r] = about[r][0] * 1 + about[r][1] * 1 + about[r][3];
    expectNear(q, {1, 1, 0}, 1e-12);
}

}  // namespace
}  // namespace zelt::draw
