// Removing, merging and splitting entities; exploding and joining polylines.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "scene/drawing.h"

using namespace zelt::draw;

namespace {

// A drawing with points 1..n at (i, i*i mod 7, 0), all ordinary (they vanish without a user).
Drawing withPoints(int n)
{
    Drawing d;
    for (int i = 1; i <= n; ++i) d.createPoint({double(i), double((i * i) % 7), 0});
    return d;
}

std::vector<std::uint32_t> ids(std::initializer_list<std::uint32_t> l) { return l; }

}  // namespace

TEST(RemoveEntities, DropsPointsNoLongerUsed)
{
    Drawing d = withPoints(3);
    const std::uint32_t l1 = d.addLine(1, 2), l2 = d.addLine(2, 3);
    const std::uint32_t next = d.nextId;
    d.removeEntities({});
    EXPECT_EQ(d.entities.size(), 2u);
    d.removeEntities({l1, 999});
    EXPECT_FALSE(d.findPoint(1));
    EXPECT_TRUE(d.findPoint(2));
    EXPECT_EQ(d.nextId, next);
    d.eraseIds({2, l2});  // the entity id in the list has no effect; the point takes its line along
    EXPECT_TRUE(d.entities.empty());
    EXPECT_TRUE(d.points.empty());
    EXPECT_TRUE(d.check());
}

// mergePoints (keep, drop) by case: what the entity becomes.
TEST(MergePoints, Cases)
{
    struct Case {
        const char* what;
        int kind;
        std::vector<std::uint32_t> pts;
        bool closed;
        std::uint32_t keep, drop;
        bool survives;
        std::vector<std::uint32_t> after;
        bool closedAfter;
    };
    const Case cases[] = {
        {"line end onto start", KindLine, {1, 2}, false, 1, 2, false, {}, false},
        {"closed triangle loses a vertex", KindPolyline, {1, 2, 3}, true, 1, 2, true, {1, 3}, false},
        {"open polyline end onto start closes", KindPolyline, {1, 2, 3, 4}, false, 1, 4, true, {1, 2, 3}, true},
        {"open spline end onto start closes", KindSpline, {1, 2, 3, 4}, false, 4, 1, true, {4, 2, 3}, true},
        {"two distinct left: stays open", KindPolyline, {1, 2, 3}, false, 1, 3, true, {1, 2}, false},
        {"neighbours collapse", KindPolyline, {1, 2, 3, 4}, false, 2, 3, true, {1, 2, 4}, false},
        {"polyline to one point goes", KindPolyline, {1, 2}, false, 1, 2, false, {}, false},
        {"arc with two equal points goes", KindArc, {1, 2, 3}, false, 1, 3, false, {}, false},
        {"leader keeps its note", KindLeader, {1, 2, 3}, false, 2, 3, true, {1, 2}, false},
        {"leader of two points goes", KindLeader, {1, 2}, false, 1, 2, false, {}, false},
        {"unrelated point", KindLine, {1, 2}, false, 3, 4, true, {1, 2}, false},
    };
    for (const Case& c : cases) {
        Drawing d = withPoints(4);
        Entity e = d.makeEntity(c.kind, c.pts);
        if (c.closed) e.f |= kEntityClosed;
        ASSERT_TRUE(d.isEntityValid(e)) << c.what;
        d.addEntity(e);
        addLineChain(d, {3, 4}, false);  // keeps points 3 and 4 alive for the rows that need them
        d.mergePoints(c.keep, c.drop);
        const Entity* after = d.findEntity(e.id);
        EXPECT_EQ(after != nullptr, c.survives) << c.what;
        if (after && c.survives) {
            EXPECT_EQ(after->pts, c.after) << c.what;
            EXPECT_EQ((after->f & kEntityClosed) != 0, c.closedAfter) << c.what;
        }
        EXPECT_FALSE(d.findPoint(c.drop)) << c.what;
        std::string msg;
        EXPECT_TRUE(d.check(&msg)) << c.what << ": " << msg;
    }
}

TEST(MergePoints, StandaloneFlagPassesToTheKeptPoint)
{
    Drawing d = withPoints(2);
    d.findPoint(2)->f |= kPointStandalone;
    d.addLine(1, 2);
    d.mergePoints(1, 2);
    ASSERT_TRUE(d.findPoint(1));
    EXPECT_TRUE(d.findPoint(1)->f & kPointStandalone);
    d.mergePoints(1, 1);
    d.mergePoints(1, 77);
    EXPECT_TRUE(d.check());
}

TEST(VertexEdits, InsertAndRemove)
{
    Drawing d = withPoints(4);
    const std::uint32_t open = d.addPolyline({1, 2, 3, 4}, false);
    EXPECT_EQ(d.insertVertex(open, 3, {9, 9, 0}), 0u);
    const std::uint32_t v = d.insertVertex(open, 1, {1.5, 1, 0});
    ASSERT_NE(v, 0u);
    EXPECT_EQ(d.findEntity(open)->pts, ids({1, 2, v, 3, 4}));
    EXPECT_EQ(d.insertVertex(open, 0, {NAN, 0, 0}), 0u);

    Drawing c = withPoints(3);
    const std::uint32_t tri = c.addPolyline({1, 2, 3}, true);
    const std::uint32_t w = c.insertVertex(tri, 2, {0, 5, 0});
    EXPECT_EQ(c.findEntity(tri)->pts, ids({1, 2, 3, w}));  // on the closing segment
    EXPECT_TRUE(c.removeVertex(tri, w));
    EXPECT_FALSE(c.findPoint(w));
    EXPECT_FALSE(c.removeVertex(tri, 1));  // a closed curve keeps three

    Drawing t = withPoints(2);
    const std::uint32_t two = t.addPolyline({1, 2}, false);
    EXPECT_FALSE(t.removeVertex(two, 1));
    // Removing the middle of (a, b, a) would leave a one-point polyline: refused.
    Drawing r = withPoints(2);
    const std::uint32_t back = r.addSpline({1, 2, 1}, false);
    EXPECT_FALSE(r.removeVertex(back, 2));
    EXPECT_TRUE(r.check());
}

TEST(SplitLine, OnlyStrictlyInside)
{
    Drawing d = withPoints(2);
    const std::uint32_t line = d.addLine(1, 2, "L");
    d.findEntity(line)->ds = 2;
    const std::uint32_t next = d.nextId;
    for (double t : {0.0, 1.0, -0.5, double(NAN)}) EXPECT_EQ(d.splitLine(line, t), 0u) << t;
    EXPECT_EQ(d.nextId, next);
    std::uint32_t other = 0;
    const std::uint32_t mid = d.splitLine(line, 0.25, &other);
    ASSERT_NE(mid, 0u);
    EXPECT_EQ(d.findEntity(line)->pts, ids({1, mid}));
    EXPECT_EQ(d.findEntity(other)->pts, ids({mid, 2}));
    EXPECT_EQ(d.findEntity(other)->ds, 2);
    EXPECT_STREQ(d.findPoint(mid)->li, "L");
    EXPECT_NEAR(d.findPoint(mid)->p.x, 1.25, 1e-12);
    EXPECT_TRUE(d.check());
}

TEST(SplitEntityAt, Polylines)
{
    struct Case {
        const char* what;
        bool closed;
        std::size_t segment;
        glm::dvec3 at;
        bool splits;
        std::size_t firstSize, secondSize;  // second 0: a closed curve opened in place
    };
    // Points 1..4 at (1,1), (2,4), (3,2), (4,2).
    const Case cases[] = {
        {"closed, new point on segment 1", true, 1, {2.5, 3, 0}, true, 6, 0},
        {"closed, at vertex of segment start", true, 1, {2, 4, 0}, true, 5, 0},
        {"closed, at next vertex", true, 1, {3, 2, 0}, true, 5, 0},
        {"open, at first vertex", false, 0, {1, 1, 0}, false, 0, 0},
        {"open, new point", false, 1, {2.5, 3, 0}, true, 3, 3},
        {"open, at an inner vertex", false, 1, {3, 2, 0}, true, 3, 2},
        {"open, at the last vertex", false, 2, {4, 2, 0}, false, 0, 0},
        {"segment out of range", false, 3, {4, 2, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        Drawing d = withPoints(4);
        const std::uint32_t poly = d.addPolyline({1, 2, 3, 4}, c.closed);
        const std::size_t before = d.entities.size();
        const std::uint32_t at = d.splitEntityAt(poly, c.at, c.segment);
        EXPECT_EQ(at != 0, c.splits) << c.what;
        std::string msg;
        EXPECT_TRUE(d.check(&msg)) << c.what << ": " << msg;
        if (!c.splits) {
            EXPECT_EQ(d.entities.size(), before) << c.what;
            continue;
        }
        const Entity& first = *d.findEntity(poly);
        EXPECT_EQ(first.pts.size(), c.firstSize) << c.what;
        EXPECT_FALSE(first.f & kEntityClosed) << c.what;
        if (c.secondSize) {
            ASSERT_EQ(d.entities.size(), 2u) << c.what;
            EXPECT_EQ(d.entities[1].pts.size(), c.secondSize) << c.what;
            EXPECT_EQ(d.entities[1].pts.front(), at) << c.what;
            EXPECT_EQ(first.pts.back(), at) << c.what;
        } else {
            // Opened at the split point: starts there and ends on a second point at the same place.
            EXPECT_EQ(first.pts.front(), at) << c.what;
            EXPECT_EQ(d.findPoint(first.pts.back())->p, d.findPoint(at)->p) << c.what;
        }
    }
    // The documented shape: (A, B, C, D) split on segment 1 gives (P, C, D, A, B, P').
    Drawing d = withPoints(4);
    const std::uint32_t poly = d.addPolyline({1, 2, 3, 4}, true);
    const std::uint32_t p = d.splitEntityAt(poly, {2.5, 3, 0}, 1);
    const auto& pts = d.findEntity(poly)->pts;
    EXPECT_EQ(std::vector<std::uint32_t>(pts.begin(), pts.end() - 1), ids({p, 3, 4, 1, 2}));
}

TEST(SplitEntityAt, CirclesAndArcs)
{
    Drawing d;
    const std::uint32_t c = d.createPoint({0, 0, 0});
    const std::uint32_t circle = d.addCircle(c, 2, {0, 0, 1});
    const std::uint32_t s = d.splitEntityAt(circle, {5, 0, 3}, 0);
    ASSERT_NE(s, 0u);
    EXPECT_FALSE(d.findEntity(circle));
    ASSERT_EQ(d.entities.size(), 2u);
    EXPECT_NEAR(glm::length(d.findPoint(s)->p - glm::dvec3(2, 0, 0)), 0, 1e-12);
    for (const Entity& arc : d.entities) {
        EXPECT_EQ(arc.k, KindArc);
        EXPECT_NEAR(d.entityLength(arc), 2 * M_PI, 1e-9);  // two half circles
    }
    EXPECT_EQ(d.entities[0].pts.front(), s);
    EXPECT_EQ(d.entities[1].pts.back(), s);
    EXPECT_EQ(d.entities[0].pts.back(), d.entities[1].pts.front());
    EXPECT_TRUE(d.check());

    // A quarter-to-half arc split at 45 degrees keeps its length in two pieces.
    Drawing a;
    const std::uint32_t p0 = a.createPoint({1, 0, 0}), p1 = a.createPoint({0, 1, 0}), p2 = a.createPoint({-1, 0, 0});
    const std::uint32_t arc = a.addArc(p0, p1, p2);
    EXPECT_EQ(a.splitEntityAt(arc, {0, 0, 0}, 0), 0u);      // at the centre
    EXPECT_EQ(a.splitEntityAt(arc, {0, -3, 0}, 0), 0u);     // outside the arc
    const std::uint32_t at = a.splitEntityAt(arc, {1, 1, 0}, 0);
    ASSERT_NE(at, 0u);
    ASSERT_EQ(a.entities.size(), 2u);
    EXPECT_NEAR(a.entityLength(a.entities[0]), M_PI / 4, 1e-9);
    EXPECT_NEAR(a.entityLength(a.entities[1]), 3 * M_PI / 4, 1e-9);
    EXPECT_FALSE(a.findPoint(p1));  // the old middle point had no other user
    EXPECT_TRUE(a.check());
}

TEST(Explode, PolylinesIntoLinesKeepingPoints)
{
    Drawing d = withPoints(4);
    const std::uint32_t poly = d.addPolyline({1, 2, 3, 4}, true, "W");
    d.findEntity(poly)->ds = 1;
    d.findEntity(poly)->f &= ~kEntityColourByLayer;
    const auto lines = d.explode({poly, 999});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_FALSE(d.findEntity(poly));
    EXPECT_EQ(d.points.size(), 4u);
    for (std::uint32_t id : lines) {
        const Entity& l = *d.findEntity(id);
        EXPECT_STREQ(l.li, "W");
        EXPECT_EQ(l.ds, 1);
        EXPECT_FALSE(l.f & kEntityColourByLayer);
    }
    EXPECT_EQ(d.findEntity(lines[3])->pts, ids({4, 1}));
    EXPECT_TRUE(d.explode(lines).empty());
    EXPECT_TRUE(d.check());
}

TEST(Join, Cases)
{
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint32_t>> lines;  // two ids: a Line; more: an open Polyline
        std::size_t polylines;
        std::size_t entitiesAfter;
        bool closed;
    };
    const Case cases[] = {
        {"two lines in a row", {{1, 2}, {2, 3}}, 1, 1, false},
        {"triangle", {{1, 2}, {2, 3}, {3, 1}}, 1, 1, true},
        {"three lines at one point", {{1, 2}, {2, 3}, {2, 4}}, 0, 3, false},
        {"single line", {{1, 2}}, 0, 1, false},
        {"line then polyline", {{1, 2}, {2, 3, 4}}, 1, 1, false},
        // The polyline falls into the chains (1, 2) and (2, 3, 4); the second is joined, so the first is too.
        {"polyline through a branch is replaced whole", {{1, 2, 3}, {3, 4}, {2, 5}}, 2, 3, false},
    };
    for (const Case& c : cases) {
        Drawing d = withPoints(5);
        std::vector<std::uint32_t> src;
        for (const auto& l : c.lines)
            src.push_back(l.size() == 2 ? d.addLine(l[0], l[1]) : d.addPolyline(l, false));
        d.dropUnusedPoints();
        const auto made = d.join(src);
        EXPECT_EQ(made.size(), c.polylines) << c.what;
        EXPECT_EQ(d.entities.size(), c.entitiesAfter) << c.what;
        if (c.polylines == 1) {
            const Entity& p = *d.findEntity(made[0]);
            EXPECT_EQ((p.f & kEntityClosed) != 0, c.closed) << c.what;
        }
        std::string msg;
        EXPECT_TRUE(d.check(&msg)) << c.what << ": " << msg;
    }
    // A line with an arc: nothing.
    Drawing d = withPoints(4);
    const std::uint32_t l = d.addLine(1, 2), a = d.addArc(2, 3, 4);
    EXPECT_TRUE(d.join({l, a, l}).empty());
    EXPECT_EQ(d.entities.size(), 2u);
}

// A curve through the same point twice keeps every vertex when it is opened or cut there.
TEST(SplitEntityAt, CurveThroughAPointTwice)
{
    Drawing d = withPoints(3);
    const std::uint32_t spline = d.addSpline({1, 2, 1, 3}, true);
    const std::uint32_t at = d.splitEntityAt(spline, d.findPoint(1)->p, 0);
    EXPECT_EQ(at, 1u);
    const auto& pts = d.findEntity(spline)->pts;
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(std::vector<std::uint32_t>(pts.begin(), pts.end() - 1), ids({1, 2, 1, 3}));
    EXPECT_TRUE(d.check());

    Drawing o = withPoints(4);
    const std::uint32_t open = o.addPolyline({1, 2, 3, 2, 4}, false);
    EXPECT_EQ(o.splitEntityAt(open, o.findPoint(2)->p, 0), 2u);
    EXPECT_EQ(o.findEntity(open)->pts, ids({1, 2}));
    EXPECT_EQ(o.entities[1].pts, ids({2, 3, 2, 4}));
    EXPECT_TRUE(o.check());
}
