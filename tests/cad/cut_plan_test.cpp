// Cut plans and keeping one trim piece: lines, polylines, arcs and circles.
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "cad/cad_cut_plan.h"
#include "drawing_fixture.h"

namespace zelt::draw {
namespace {

using namespace fixture;


// These tests cut one entity where another crosses it and check the pieces, then keep one of them.
// `plan` fills a `CutPlan` without changing the drawing, `trimToObject` returns the points of each
// piece, and `trimPicked` takes the index of a piece and rewrites the entity under its old id. The
// entity to cut always comes first and the boundary second. `plan` clears the shared error text
// before each call, so a message checked afterwards belongs to that call, and it needs two ids
// that exist.
struct CutFixture : DrawingFixture {
    bool plan(std::uint32_t e, std::uint32_t o, CutPlan& p)
    {
        error.clear();
        return trimAgainst(d, *d.findEntity(e), *d.findEntity(o), p, &error);
    }
};


TEST(CutPlans, RefusalsAndWhereLinesReallyMeet)
{
    CutFixture f;
    CutPlan p;
    const std::uint32_t c = f.d.addCircle(f.pt(0, 0), 1, {0, 0, 1});
    // The line starts at the centre and leaves the circle once, at (1, 0). One cut cannot split a
    // closed curve into two pieces.
    EXPECT_FALSE(f.plan(c, f.line(0, 0, 5, 0), p));
    EXPECT_EQ(f.error, "it needs to cross the boundary twice");
    const std::uint32_t l = f.line(0, 10, 10, 10);
    EXPECT_FALSE(f.plan(l, f.line(10, 10, 10, 20), p));  // only its own end point
    EXPECT_EQ(f.error, "they do not cross");
    // Extended downwards this boundary would cross at (5, 10), but only its drawn part counts.
    EXPECT_FALSE(f.plan(l, f.line(5, 11, 5, 12), p));  // a line it never reaches
    EXPECT_EQ(f.error, "they do not cross");
    const std::uint32_t skew = f.d.addLine(f.d.createPoint({5, 9, 1}), f.d.createPoint({5, 11, 1}));
    EXPECT_FALSE(f.plan(l, skew, p));
    EXPECT_EQ(f.error, "they do not cross");
    const std::uint32_t t = f.d.addText(KindText, f.pt(0, 0), "x", 1, 0, {0, 0, 1}, 0, 0);
    EXPECT_FALSE(f.plan(t, l, p));
    EXPECT_EQ(f.error, "trim works on lines, polylines, arcs and circles");
    EXPECT_TRUE(trimToObject(f.d, l, l, &f.error).empty());
    EXPECT_EQ(f.error, "select the object to trim, then the one it meets");
}

TEST(CutPlans, LineCrossedTwiceKeepsTheMiddleWeldedOntoExistingPoints)
{
    CutFixture f;
    const std::uint32_t l = f.line(0, 0, 10, 0);
    // The other object: a polyline crossing at x = 3 and x = 7, with vertices right on the line.
    const std::uint32_t p3 = f.pt(3, 0), p7 = f.pt(7, 0);
    const std::uint32_t o = f.d.addPolyline({f.pt(3, -1), p3, f.pt(3, 1), f.pt(7, 1), p7, f.pt(7, -1)}, false);
    const auto pieces = trimToObject(f.d, l, o, &f.error);
    ASSERT_EQ(pieces.size(), 3u);
    expectNear(pieces[1][0], {3, 0, 0});
    ASSERT_TRUE(trimPicked(f.d, l, o, 1, &f.error));
    // The cut ends take over the ids of the vertices already at x = 3 and x = 7, so the line and
    // the polyline share those points.
    EXPECT_EQ(f.d.findEntity(l)->pts[0], p3);
    EXPECT_EQ(f.d.findEntity(l)->pts[1], p7);
    // Index 5 is beyond any piece, and the line now runs only from 3 to 7, so the crossings are
    // its own ends. The refusal must leave the drawing consistent.
    EXPECT_FALSE(trimPicked(f.d, l, o, 5, &f.error));
    EXPECT_TRUE(f.d.check());
}

TEST(CutPlans, CircleTwoPiecesTheSecondWrapping)
{
    // Keeping a piece turns the circle into an arc, so each choice needs a fresh drawing.
    for (std::size_t keep = 0; keep < 2; ++keep) {
        CutFixture f;
        const std::uint32_t c = f.d.addCircle(f.pt(0, 0), 1, {0, 0, 1});
        const std::uint32_t v = f.line(0, -2, 0, 2);
        CutPlan p;
        ASSERT_TRUE(f.plan(c, v, p));
        const auto pieces = p.pieces();
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_NEAR(pieces[1].first, 1.5 * kPi, 1e-9);
        // The cuts are at 0.5 pi and 1.5 pi. The second piece ends at 0.5 pi + 2 pi, which keeps
        // its end above its start.
        EXPECT_NEAR(pieces[1].second, 2.5 * kPi, 1e-9);
        ASSERT_TRUE(trimPicked(f.d, c, v, keep, &f.error));
        const Entity& e = *f.d.findEntity(c);
        EXPECT_EQ(e.k, KindArc);
        // An arc is defined by its three points, so the circle's stored radius is reset to zero.
        EXPECT_EQ(e.r, 0.0);
        // Point 1 is the arc's middle: angle pi for the first piece, 2 pi for the second.
        expectNear(f.at(c, 1), keep == 0 ? glm::dvec3(-1, 0, 0) : glm::dvec3(1, 0, 0));
        EXPECT_TRUE(f.d.check());
    }
}

TEST(CutPlans, ClosedPolylineKeepingThePieceOverItsStart)
{
    CutFixture f;
    const std::uint32_t start = f.pt(0, 0);
    const std::uint32_t sq = f.d.addPolyline({start, f.pt(4, 0), f.pt(4, 4), f.pt(0, 4)}, true);
    const std::uint32_t v = f.line(2, -1, 2, 5);
    const auto pieces = trimToObject(f.d, sq, v, &f.error);
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_EQ(pieces[1].size(), 4u);  // (2,4), (0,4), the start, then (2,0)
    expectNear(pieces[1][2], {0, 0, 0});
    ASSERT_TRUE(trimPicked(f.d, sq, v, 1, &f.error));
    const Entity& e = *f.d.findEntity(sq);
    // Cutting opens the outline, so the closed flag must go; otherwise a side from (2, 0) back to
    // (2, 4) would be added.
    EXPECT_FALSE(e.f & kEntityClosed);
    ASSERT_EQ(e.pts.size(), 4u);
    EXPECT_EQ(e.pts[2], start);
    expectNear(f.at(sq, 0), {2, 4, 0});
    expectNear(f.at(sq, 3), {2, 0, 0});
}

TEST(CutPlans, ArcPreviewStepCounts)
{
    CutFixture f;
    // Arc from 0 to pi; cuts at 0.3 and 1.32 rad by two radial lines.
    const std::uint32_t a = f.d.addArc(f.pt(1, 0), f.pt(0, 1), f.pt(-1, 0));
    // Both legs run from the centre out to radius 2, so each crosses the unit arc once, at its own
    // angle.
    const std::uint32_t o = f.d.addPolyline({f.pt(2 * std::cos(0.3), 2 * std::sin(0.3)), f.pt(0, 0),
                                             f.pt(2 * std::cos(1.32), 2 * std::sin(1.32))},
                                            false);
    const auto pieces = trimToObject(f.d, a, o, &f.error);
    ASSERT_EQ(pieces.size(), 3u) << f.error;
    // Nine points are 8 steps over 0.3 rad, and 22 points are 21 steps over 1.02 rad. At the
    // longer piece's step of about 0.049 rad the short one would need only 7.
    EXPECT_EQ(pieces[0].size(), 9u);
    EXPECT_EQ(pieces[1].size(), 22u);
}

}  // namespace
}  // namespace zelt::draw
