// The drawing edits behind the VR and panel edit tools: each operation, its refusals, and the weld.
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "cad/cad_curve_queries.h"
#include "cad/cad_edit_ops.h"
#include "drawing_fixture.h"

namespace zelt::draw {
namespace {

using namespace fixture;

// Drives each drawing edit through applyEdit on a small drawing and checks the geometry it leaves
// or the reason it gives for refusing. A test takes a request holding only an operation code,
// fills in the fields that operation reads, and runs it on a list of entity ids. The error string
// is shared by the runs of one fixture and cleared before each, so it speaks for the latest run
// only. Edits within a test build on one another, so their order matters. The weld tests skip the
// request and call weldEnds directly.
struct EditFixture : DrawingFixture {
    bool run(std::vector<std::uint32_t> ids, EditRequest r)
    {
        error.clear();
        return applyEdit(d, ids, r, &error);
    }
    EditRequest req(std::int32_t op)
    {
        EditRequest r;
        r.op = op;
        return r;
    }
};


TEST(ApplyEdit, RefusalsOfTheRequest)
{
    EditFixture f;
    EXPECT_FALSE(f.run({}, f.req(EditErase)));
    EXPECT_EQ(f.error, "nothing selected");
    const std::uint32_t l = f.line({0, 0, 0}, {1, 0, 0});
    // The line is a valid selection, so these refusals come from the operation code alone.
    for (int op : {5, 9, 11, -1}) {
        EXPECT_FALSE(f.run({l}, f.req(op)));
        EXPECT_EQ(f.error, "not an edit of the drawing");
    }
    EXPECT_FALSE(f.run({l}, f.req(EditSetLayer)));  // no layer name
    EditRequest nan = f.req(EditCopy);
    // One bad component is enough to refuse the request; the other two are plain zeros.
    nan.offset = {std::nan(""), 0, 0};
    EXPECT_FALSE(f.run({l}, nan));
    EXPECT_EQ(f.error, "a number of the request is not finite");
    EditRequest r = f.req(EditArray);
    // The huge count is refused outright and not cut down to a limit: the drawing still holds just
    // the one line afterwards.
    r.count = 2000000000;
    EXPECT_FALSE(f.run({l}, r));
    EXPECT_EQ(f.d.entities.size(), 1u);
}

TEST(ApplyEdit, EraseCopyArrayMirror)
{
    EditFixture f;
    const std::uint32_t l = f.line({0, 0, 0}, {1, 0, 0});
    EditRequest r = f.req(EditArray);
    r.offset = {1, 0, 0};
    // The count is the number of copies beside the original: 1 + 4 = 5 entities, with the last
    // copy moved by 4 times the offset, to x = 4.
    r.count = 4;
    ASSERT_TRUE(f.run({l}, r));
    EXPECT_EQ(f.d.entities.size(), 5u);
    expectNear(f.at(f.d.entities.back().id, 0), {4, 0, 0});
    // A count of 0 still makes one copy, so the drawing grows from 5 to 6 entities.
    r.count = 0;
    ASSERT_TRUE(f.run({l}, r));
    EXPECT_EQ(f.d.entities.size(), 6u);
    // Mirror without a plane, axis 7 counts as Z: through the selection's mean height.
    EditFixture m;
    const std::uint32_t up = m.line({0, 0, 1}, {0, 0, 3});
    r = m.req(EditMirror);
    r.axis = 7;
    // The id 9999 belongs to no entity; it is passed over and the edit goes on with the rest. The
    // line spans z = 1 to 3, so the mirror lies at z = 2 and its first point goes from 1 to 3.
    ASSERT_TRUE(m.run({up, 9999}, r));
    ASSERT_EQ(m.d.entities.size(), 2u);
    expectNear(m.at(m.d.entities[1].id, 0), {0, 0, 3});
    r.usePlane = true;
    r.planeNormal = {0, 0, 0};
    EXPECT_FALSE(m.run({up}, r));
    EXPECT_EQ(m.error, "the work plane has no normal");
    // The normal need not have length 1. The plane is x = 1, so x = 0 must land on 2; using the
    // normal without scaling it to unit length would give 8.
    r.planeNormal = {2, 0, 0};
    r.planePoint = {1, 0, 0};
    ASSERT_TRUE(m.run({up}, r));
    expectNear(m.at(m.d.entities.back().id, 0), {2, 0, 1});
    std::vector<std::uint32_t> sel{up};
    // This calls applyEdit directly because run() takes its ids by value, and the test has to see
    // that erasing also empties the caller's selection.
    ASSERT_TRUE(applyEdit(m.d, sel, m.req(EditErase)));
    EXPECT_TRUE(sel.empty());
    EXPECT_EQ(m.d.findEntity(up), nullptr);
}

TEST(ApplyEdit, OffsetSidesAndRefusals)
{
    EditFixture f;
    const std::uint32_t l = f.line({0, 0, 0}, {10, 0, 0});  // west to east
    EditRequest r = f.req(EditOffset);
    // A positive distance goes to the right of the line's own direction, so the side depends on
    // which end comes first.
    r.distance = 2;
    ASSERT_TRUE(f.run({l}, r));
    expectNear(f.at(f.d.entities.back().id, 0), {0, -2, 0});  // south
    const std::uint32_t c = f.d.addCircle(f.pt(0, 0), 1, {0, 0, 1});
    // Radius 1 with distance -1 would leave a circle of radius 0, which is refused with the same
    // text as an unsuitable kind.
    r.distance = -1;
    EXPECT_FALSE(f.run({c}, r));
    EXPECT_EQ(f.error, "offset works on lines, circles and arcs");
    const std::uint32_t pl = f.d.addPolyline({f.pt(0, 5), f.pt(1, 5)}, false);
    r.distance = 1;
    EXPECT_FALSE(f.run({pl}, r));
    // The polyline alone fails, but together with a line the edit succeeds: one entity that can be
    // offset is enough.
    EXPECT_TRUE(f.run({l, pl}, r));
    const std::uint32_t arc = f.d.addArc(f.pt(1, 0), f.pt(0, 1), f.pt(-1, 0));
    ASSERT_TRUE(f.run({arc}, r));
    // The arc is centred on the origin, so the length of its middle point is its radius: 1 + 1 =
    // 2.
    EXPECT_NEAR(glm::length(f.at(f.d.entities.back().id, 1)), 2.0, 1e-9);
}

TEST(ApplyEdit, CutAndStretchOfLines)
{
    EditFixture f;
    const std::uint32_t a = f.line({0, 0, 0}, {10, 0, 0});
    const std::uint32_t cross = f.line({7, -1, 0}, {7, 1, 0});
    // The order of the ids matters: the first is changed and the second is what it meets. The
    // crossing at x = 7 leaves pieces of 7 and 3, and the shorter one at the end goes.
    ASSERT_TRUE(f.run({a, cross}, f.req(EditCut)));
    expectNear(f.at(a, 1), {7, 0, 0});
    // Stretch of a line whose crossing lies inside it, nearer one end: shortened to it.
    const std::uint32_t b = f.line({0, 3, 0}, {10, 3, 0});
    const std::uint32_t c2 = f.line({2, 2, 0}, {2, 4, 0});
    ASSERT_TRUE(f.run({b, c2}, f.req(EditStretch)));
    expectNear(f.at(b, 0), {2, 3, 0});
    const std::uint32_t wall = f.line({20, -5, 0}, {20, 5, 0});
    // The line now ends at x = 7, so the wall is 13 from its end and 20 from its start; the nearer
    // end moves.
    ASSERT_TRUE(f.run({a, wall}, f.req(EditStretch)));
    expectNear(f.at(a, 1), {20, 0, 0});
    // The end already stands on the wall, and an edit that would change nothing is reported as a
    // refusal.
    EXPECT_FALSE(f.run({a, wall}, f.req(EditStretch)));
    EXPECT_EQ(f.error, "already there");
    EXPECT_FALSE(f.run({a}, f.req(EditCut)));
    EXPECT_EQ(f.error, "select the object to cut or stretch, then the one it should meet");
}

TEST(ApplyEdit, LinesThatPassEachOtherDoNotMeet)
{
    EditFixture f;
    const std::uint32_t a = f.line({0, 0, 0}, {10, 0, 0});
    // A line it does not reach (in plan) and a skew line above it.
    const std::uint32_t away = f.line({5, 1, 0}, {5, 3, 0});
    // Seen in plan this line crosses the first at (5, 0), but it runs 2 above it, so a crossing in
    // plan must not count as a meeting.
    const std::uint32_t skew = f.line({5, -1, 2}, {5, 1, 2});
    for (std::uint32_t o : {away, skew}) {
        EXPECT_FALSE(f.run({a, o}, f.req(EditCut)));
        EXPECT_EQ(f.error, "they do not cross");
    }
    // Extending does not help here: the endless lines still pass each other at a distance of 2.
    EXPECT_FALSE(f.run({a, skew}, f.req(EditStretch)));
    EXPECT_EQ(f.error, "it does not reach that object");
    expectNear(f.at(a, 0), {0, 0, 0});
    expectNear(f.at(a, 1), {10, 0, 0});
    // Extended to meet, the free lines do cross: Stretch runs on to the extended meeting point.
    ASSERT_TRUE(f.run({a, away}, f.req(EditStretch)));
    expectNear(f.at(a, 1), {5, 0, 0});  // exactly halfway: the second end moves
}

TEST(ApplyEdit, CutAndStretchOfArcsAndPolylines)
{
    EditFixture f;
    const std::uint32_t arc = f.d.addArc(f.pt(1, 0), f.pt(0, 1), f.pt(-1, 0));
    const std::uint32_t v = f.line({0.5, -2, 0}, {0.5, 2, 0});
    ASSERT_TRUE(f.run({arc, v}, f.req(EditCut)));  // start side is nearer: the start moves to 60 degrees
    expectNear(f.at(arc, 0), {0.5, std::sqrt(0.75), 0});
    expectNear(f.at(arc, 2), {-1, 0, 0});
    // This line meets the full circle at 210 and 330 degrees. The arc now runs from 60 to 180, so
    // its end is 30 degrees away from a meeting and its start 90; the end moves.
    const std::uint32_t below = f.line({-2, -0.5, 0}, {2, -0.5, 0});
    ASSERT_TRUE(f.run({arc, below}, f.req(EditStretch)));  // past the end, the nearer way round
    expectNear(f.at(arc, 2), {-std::sqrt(0.75), -0.5, 0});
    const std::uint32_t pl = f.d.addPolyline({f.pt(0, 5), f.pt(4, 5), f.pt(4, 9)}, false);
    const std::uint32_t cut = f.line({3, 4, 0}, {3, 6, 0});
    ASSERT_TRUE(f.run({pl, cut}, f.req(EditCut)));  // the start piece (3 long) goes
    EXPECT_EQ(f.d.findEntity(pl)->pts.size(), 3u);
    expectNear(f.at(pl, 0), {3, 5, 0});
    const std::uint32_t top = f.line({0, 12, 0}, {10, 12, 0});
    ASSERT_TRUE(f.run({pl, top}, f.req(EditStretch)));
    expectNear(f.at(pl, 2), {4, 12, 0});
    const std::uint32_t sq = f.d.addPolyline({f.pt(0, 0), f.pt(1, 0), f.pt(1, 1)}, true);
    // A closed polyline has no free end to move, so it is refused by kind before the question of a
    // crossing comes up.
    EXPECT_FALSE(f.run({sq, top}, f.req(EditCut)));
    EXPECT_EQ(f.error, "trim and extend work on lines, polylines and arcs");
    EXPECT_TRUE(f.d.check());
}

TEST(ApplyEdit, FilletAndLayer)
{
    EditFixture f;
    const std::uint32_t corner = f.pt(0, 0);
    // The corner is end 1 of this line but end 0 of the next, and both use the same point; the
    // fillet has to work out which ends to pull back.
    const std::uint32_t a = f.d.addLine(f.pt(10, 0), corner);
    const std::uint32_t b = f.d.addLine(corner, f.pt(0, 10));
    EditRequest r = f.req(EditFillet);
    r.distance = 2;
    ASSERT_TRUE(f.run({a, b}, r));
    expectNear(f.at(a, 1), {2, 0, 0});
    expectNear(f.at(b, 0), {0, 2, 0});
    const Entity arc = f.d.entities.back();  // a copy: the lines below grow the entity list
    ASSERT_EQ(arc.k, KindArc);
    // The arc's centre is (2, 2) and its middle lies 2 from there towards the corner, so each
    // coordinate is 2 - 2/sqrt(2), about 0.586.
    expectNear(pointOrOrigin(f.d, arc.pts[1]), glm::dvec3(2 - std::sqrt(2.0), 2 - std::sqrt(2.0), 0), 1e-9);
    const std::uint32_t p = f.line({0, 20, 0}, {5, 20, 0});
    const std::uint32_t q = f.line({6, 20, 0}, {9, 20, 0});
    EXPECT_FALSE(f.run({p, q}, r));
    EXPECT_EQ(f.error, "the lines are (nearly) in line");
    EXPECT_FALSE(f.run({p, arc.id}, r));
    EXPECT_EQ(f.error, "fillet works on two lines");
    r = f.req(EditSetLayer);
    const std::string longName(40, 'x');
    r.text = longName.c_str();
    // The 40 characters are cut to 31, on the line and on its point as well. The repeated run
    // further down must compare with the cut name, or it would count as a change each time.
    ASSERT_TRUE(f.run({p}, r));
    EXPECT_EQ(std::string(f.d.findEntity(p)->li), std::string(31, 'x'));
    EXPECT_EQ(std::string(f.d.findPoint(f.d.findEntity(p)->pts[0])->li), std::string(31, 'x'));
    EXPECT_FALSE(f.run({p}, r)) << "already on that layer: no change, so no undo step";
}

TEST(WeldEnds, MergesNearPointsButNeverTwoOfOneEntity)
{
    EditFixture f;
    // This line is shorter than the weld distance of 0.05, so merging purely by distance would
    // collapse it into a single point.
    const std::uint32_t shortLine = f.line({0, 0, 0}, {0.01, 0, 0});
    const std::uint32_t other = f.line({0.02, 0, 0}, {5, 0, 0});
    const std::uint32_t arc = f.d.addArc(f.pt(10, 0), f.pt(10.01, 0.01), f.pt(10.02, 0));
    EXPECT_TRUE(weldEnds(f.d, {shortLine, other, arc}, 0.05));
    ASSERT_NE(f.d.findEntity(shortLine), nullptr);
    ASSERT_NE(f.d.findEntity(arc), nullptr);  // its own three points stay apart
    EXPECT_NE(f.d.findEntity(shortLine)->pts[0], f.d.findEntity(shortLine)->pts[1]);
    EXPECT_EQ(f.d.findEntity(shortLine)->pts[0], f.d.findEntity(other)->pts[0]);  // 0 and 0.02 merged
    // The merged point lies halfway between the two it replaces: (0 + 0.02) / 2 = 0.01.
    expectNear(f.at(other, 0), {0.01, 0, 0});
    EXPECT_TRUE(f.d.check());
    // The arc's points are close together but belong to one entity, so nothing merges and the
    // result is false.
    EXPECT_FALSE(weldEnds(f.d, {arc}, 0.05));
}

TEST(WeldEnds, ManyLinesInARowWeldIntoOneChain)
{
    EditFixture f;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 20000; ++i) {
        const double x = i * 2.0;
        // Each line stops 0.0005 short of the next, within the tolerance of 0.001. Of the 40,000
        // points 19,999 pairs merge, which leaves 20,001. Comparing each point with each other one
        // would mean about 800 million pairs.
        ids.push_back(f.line({x, 0, 0}, {x + 1.9995, 0, 0}));
    }
    EXPECT_TRUE(weldEnds(f.d, ids, 0.001));
    EXPECT_EQ(f.d.points.size(), 20001u);
}

}  // namespace
}  // namespace zelt::draw
