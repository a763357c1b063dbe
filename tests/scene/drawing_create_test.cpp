// Creating and validating entities, welding and automatic point names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <glm/geometric.hpp>

#include "scene/drawing.h"

using namespace zelt::draw;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Fixture {
    Drawing d;
    std::uint32_t a, b, c, e;
    Fixture()
    {
        a = d.createPoint({0, 0, 0}, nullptr, nullptr, 3);
        b = d.createPoint({1, 0, 0}, nullptr, nullptr, 3);
        c = d.createPoint({0, 1, 0}, nullptr, nullptr, 3);
        e = d.createPoint({1, 1, 0}, nullptr, nullptr, 3);
    }
};

}  // namespace

// isEntityValid per kind: each row is a record built on four existing points a, b, c, e (ids 1..4).
TEST(EntityValidity, PerKind)
{
    struct Case {
        int kind;
        std::vector<std::uint32_t> pts;
        bool closed;
        void (*tweak)(Entity&);
        bool valid;
    };
    auto none = [](Entity&) {};
    const Case cases[] = {
        {KindLine, {1, 2}, false, none, true},
        {KindLine, {1, 1}, false, none, false},
        {KindLine, {1, 2, 3}, false, none, false},
        {KindLine, {1, 99}, false, none, false},  // missing point
        {KindXLine, {1, 2}, false, none, true},
        {KindRay, {2, 2}, false, none, false},
        {KindCircle, {1}, false, [](Entity& x) { x.r = 2; }, true},
        {KindCircle, {1}, false, [](Entity& x) { x.r = 0; }, false},
        {KindCircle, {1}, false, [](Entity& x) { x.r = kInf; }, false},
        {KindCircle, {1, 2}, false, [](Entity& x) { x.r = 1; }, false},
        {KindCircle3P, {1, 2, 3}, false, none, true},
        {KindCircle3P, {1, 2, 1}, false, none, false},
        {KindArc, {1, 2, 3}, false, none, true},
        {KindArc, {1, 2}, false, none, false},
        {KindSpline, {1, 2}, false, none, true},
        {KindSpline, {1}, false, none, false},
        {KindPolyline, {1, 2}, false, none, true},
        {KindPolyline, {1, 2}, true, none, false},
        {KindPolyline, {1, 2, 2, 3}, false, none, false},
        {KindPolyline, {1, 2, 3, 1}, true, none, false},
        {KindPolyline, {1, 2, 3}, true, none, true},
        {KindEllipse, {1, 2}, false, [](Entity& x) { x.ra = 1.000000001; }, true},
        {KindEllipse, {1, 2}, false, [](Entity& x) { x.ra = 1.01; }, false},
        {KindEllipse, {1, 2}, false, [](Entity& x) { x.ra = 0; }, false},
        {KindEllipse, {1, 1}, false, none, false},
        {KindText, {1}, false, none, true},
        {KindText, {1}, false, [](Entity& x) { x.th = 0; }, false},
        {KindMText, {1}, false, [](Entity& x) { x.th = kNaN; }, false},
        {KindMText, {}, false, none, false},
        {KindLeader, {1, 2}, false, none, true},
        {KindLeader, {1}, false, none, false},
        {KindLeader, {1, 2}, false, [](Entity& x) { x.n = {kNaN, 0, 0}; }, false},
        {12, {1, 2}, false, none, false},
    };
    Fixture f;
    for (const Case& c : cases) {
        Entity e = f.d.makeEntity(c.kind, c.pts);
        if (c.closed) e.f |= kEntityClosed;
        c.tweak(e);
        EXPECT_EQ(f.d.isEntityValid(e), c.valid) << entityKindName(c.kind) << " case with " << c.pts.size()
                                                  << " points";
    }
}

TEST(EntityCreate, LineRefusedDropsItsFreshPoint)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({0, 0, 0});
    const std::uint32_t next = d.nextId;
    EXPECT_EQ(d.addLine(a, a), 0u);
    EXPECT_EQ(d.nextId, next);
    EXPECT_FALSE(d.findPoint(a));
    EXPECT_TRUE(d.check());
}

TEST(EntityCreate, PolylineNormalisation)
{
    struct Case {
        std::vector<std::uint32_t> in;
        bool closed;
        std::vector<std::uint32_t> out;
        bool closedOut;
    };
    const Case cases[] = {
        {{1, 2, 3, 1}, false, {1, 2, 3}, true},
        {{1, 2, 1}, false, {1, 2}, false},
        {{1, 1, 2}, false, {1, 2}, false},
        {{1, 2}, true, {1, 2}, false},
        {{1, 2, 2, 3, 3}, true, {1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::uint32_t id = f.d.addPolyline(c.in, c.closed);
        ASSERT_NE(id, 0u);
        const Entity* e = f.d.findEntity(id);
        EXPECT_EQ(e->pts, c.out);
        EXPECT_EQ((e->f & kEntityClosed) != 0, c.closedOut);
    }
    Fixture f;
    EXPECT_EQ(f.d.addPolyline({1, 1, 1}, false), 0u);
}

TEST(EntityCreate, EllipseRatioClampAndNormalAlwaysPerpendicular)
{
    Fixture f;
    EXPECT_EQ(f.d.findEntity(f.d.addEllipse(f.a, f.b, 5, {0, 0, 1}, 0, 0))->ra, 1.0);
    EXPECT_EQ(f.d.findEntity(f.d.addEllipse(f.a, f.b, 0, {0, 0, 1}, 0, 0))->ra, 1e-6);
    EXPECT_EQ(f.d.addEllipse(f.a, f.b, kNaN, {0, 0, 1}, 0, 0), 0u);
    // A normal along the major axis, also for a vertical axis where (0, 0, 1) would still be parallel.
    const std::uint32_t top = f.d.createPoint({0, 0, 2}, nullptr, nullptr, 3);
    for (std::uint32_t end : {f.b, top}) {
        const glm::dvec3 axis = f.d.findPoint(end)->p - f.d.findPoint(f.a)->p;
        const Entity* e = f.d.findEntity(f.d.addEllipse(f.a, end, 0.5, axis, 0, 0));
        ASSERT_TRUE(e);
        EXPECT_NEAR(glm::dot(e->n, glm::normalize(axis)), 0.0, 1e-12);
        EXPECT_NEAR(glm::length(e->n), 1.0, 1e-12);
        EllipseFrame fr;
        ASSERT_TRUE(f.d.ellipseFrame(*e, fr));
        EXPECT_NEAR(glm::length(fr.n - e->n), 0.0, 1e-12);  // what is stored is what is drawn
    }
}

TEST(EntityCreate, TextKindsHeightsAndWrap)
{
    Fixture f;
    const std::size_t pointsBefore = f.d.points.size();
    EXPECT_EQ(f.d.addText(9, f.a, "x", 1, 0, {0, 0, 1}, 0, 0), 0u);
    EXPECT_EQ(f.d.points.size(), pointsBefore);
    EXPECT_EQ(f.d.addText(KindText, f.a, "x", 0, 0, {0, 0, 1}, 0, 0), 0u);
    const Entity* m = f.d.findEntity(f.d.addText(KindMText, f.a, "x", 1, 0, {0, 0, 1}, 0, -2));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->bw, 0.0);
    const Entity* t = f.d.findEntity(f.d.addText(KindText, f.a, "x", 1, 0, {0, 0, 0}, 0, 5));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->bw, 0.0);
    EXPECT_EQ(t->n, glm::dvec3(0, 0, 1));
    EXPECT_EQ(f.d.addText(KindText, f.a, "x", 1, kInf, {0, 0, 1}, 0, 0), 0u);
    EXPECT_EQ(f.d.addConstructionLine(KindLine, f.a, f.b), 0u);
    EXPECT_NE(f.d.addConstructionLine(KindRay, f.a, f.b), 0u);
    const Entity* l = f.d.findEntity(f.d.addLeader({f.a, f.a, f.b}, "n", 0.2, {0, 0, 1}));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->pts, (std::vector<std::uint32_t>{f.a, f.b}));
}

TEST(EntityCreate, BadCoordinatesAndRadiiAreNeverStored)
{
    Drawing d;
    EXPECT_EQ(d.createPoint({kNaN, 0, 0}), 0u);
    EXPECT_EQ(d.createPoint({0, kInf, 0}), 0u);
    EXPECT_EQ(d.weldPoint({0, 0, -kInf}, 0.001), 0u);
    EXPECT_TRUE(d.points.empty());
    const std::uint32_t c = d.createPoint({0, 0, 0});
    EXPECT_EQ(d.addCircle(c, 0, {0, 0, 1}), 0u);
    EXPECT_FALSE(d.findPoint(c));  // made only for the refused circle
    const std::uint32_t c2 = d.createPoint({0, 0, 0});
    EXPECT_EQ(d.addCircle(c2, kNaN, {0, 0, 1}), 0u);
    EXPECT_TRUE(d.entities.empty());
    EXPECT_TRUE(d.check());
}

TEST(EntityCreate, LineChainClosesWithThreeOrMore)
{
    Fixture f;
    EXPECT_EQ(addLineChain(f.d, {f.a, f.b, f.c}, true).size(), 3u);
    EXPECT_EQ(addLineChain(f.d, {f.a, f.b}, true).size(), 1u);
    EXPECT_EQ(addLineChain(f.d, {f.a, f.a, f.b}, false).size(), 1u);
}

TEST(Welding, WeldPointPicksNearestOfOpenObjectAndLayer)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({0, 0, 0}, "A");
    const std::uint32_t b = d.createPoint({0.0004, 0, 0}, "B");
    EXPECT_EQ(d.weldPoint({0.0003, 0, 0}, 0.001), b);
    EXPECT_EQ(d.weldPoint({0.0003, 0, 0}, 0.001, "A"), a);
    // A later point at equal distance wins.
    const std::uint32_t a2 = d.createPoint({0.0006, 0, 0}, "A");
    EXPECT_EQ(d.weldPoint({0.0003, 0, 0}, 0.001, "A"), a2);
    const std::uint32_t fresh = d.weldPoint({0.01, 0, 0}, 0.001, "A");
    EXPECT_GT(fresh, a2);
    EXPECT_STREQ(d.findPoint(fresh)->li, "A");
    d.openObject = 42;  // points of other objects are never welded onto
    EXPECT_NE(d.weldPoint({0, 0, 0}, 0.001), a);
}

// The walk's answer at 0.001: the point welded onto, 0 when the weld would make a new one.
std::uint32_t walkedWeld(const Drawing& d, const glm::dvec3& at, const char* layer)
{
    Drawing scratch = d;
    const std::uint32_t id = scratch.weldPoint(at, 0.001, layer);
    return id < d.nextId ? id : 0;
}

// The standing index finds what weldPoint's walk over every point finds (nearest, later on a tie, of the open
// object and the layer), also once points moved or went and the moved ones were entered again.
TEST(Welding, TheStandingIndexFindsWhatTheWalkFinds)
{
    Drawing d;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(0.0, 0.02);
    for (int i = 0; i < 400; ++i) {
        const std::uint32_t id = d.createPoint({coordinate(random), coordinate(random), 0.0}, i % 3 ? "A" : "B");
        if (i % 11 == 0) d.findPoint(id)->ob = 7;
    }
    d.createPoint(d.points[5].p, "A");  // two points at one place: the later one wins
    PointWeldIndex index(d, 0.001);
    const auto expectSame = [&](const char* when) {
        SCOPED_TRACE(when);
        std::mt19937 queries(11);
        for (int q = 0; q < 300; ++q) {
            const glm::dvec3 at = q % 4 == 0 ? d.points[std::size_t(q) % d.points.size()].p
                                             : glm::dvec3{coordinate(queries), coordinate(queries), 0.0003 * (q % 3)};
            for (const char* layer : {static_cast<const char*>(nullptr), "A", "B"})
                ASSERT_EQ(index.nearest(d, at, layer), walkedWeld(d, at, layer)) << q;
        }
    };
    expectSame("as made");
    d.openObject = 7;
    expectSame("in another object");
    d.openObject = 0;
    for (std::size_t i = 0; i < d.points.size(); i += 9) {
        d.points[i].p.x += 0.004;
        index.enter(d, i, i + 1);
    }
    d.points.erase(d.points.begin() + 3, d.points.begin() + 40);
    d.rebuildIndex();
    expectSame("after moves and removals");
}

TEST(Welding, GridCellIsTheTolerance)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({1, 1, 1}, "L");
    const std::uint32_t other = d.createPoint({2, 2, 2}, "M");
    PointWeldGrid zero(d, "L", 0);
    EXPECT_EQ(zero.cellSize(), 1e-9);
    PointWeldGrid grid(d, "L", 0.001);
    EXPECT_EQ(grid.find(d, {1.0005, 1, 1}), a);
    // Across a cell border (negative side too) and never onto another layer.
    EXPECT_NE(grid.find(d, {2, 2, 2}), other);
    const std::uint32_t n = grid.find(d, {-0.0004, 0, 0});
    EXPECT_EQ(grid.find(d, {0.0004, 0, 0}), n);
    EXPECT_EQ(grid.find(d, {kNaN, 0, 0}), 0u);
    EXPECT_STREQ(d.findPoint(n)->li, "L");
}

TEST(Welding, AutoNames)
{
    Drawing d;
    setFixedText(d.drawPtCode, "TREE");
    const std::uint32_t a = d.createPoint({0, 0, 0}, nullptr, nullptr, 3);
    const std::uint32_t b = d.createPoint({1, 0, 0}, nullptr, nullptr, 3);
    d.autoNamePoint(a);
    d.autoNamePoint(a);
    d.autoNamePoint(b);
    EXPECT_STREQ(d.findPoint(a)->nm, "P1");
    EXPECT_STREQ(d.findPoint(a)->cd, "TREE");
    EXPECT_STREQ(d.findPoint(b)->nm, "P2");
    EXPECT_EQ(d.drawPtNo, 3);
}

TEST(Welding, DrawingFromLinesSharesEnds)
{
    std::vector<FlatLine> lines(4);
    lines[0].a = {0, 0, 0}, lines[0].b = {1, 0, 0};
    lines[1].a = {1.0004, 0, 0}, lines[1].b = {1, 1, 0};
    lines[2].a = {5, 5, 5}, lines[2].b = {5.0001, 5, 5};  // collapses: dropped
    lines[3].a = {kNaN, 0, 0}, lines[3].b = {1, 1, 1};    // skipped
    setFixedText(lines[1].layer, "W");
    const Drawing d = drawingFromLines(lines, 0.001);
    ASSERT_EQ(d.entities.size(), 2u);
    EXPECT_EQ(d.points.size(), 3u);
    EXPECT_EQ(d.entities[0].pts[1], d.entities[1].pts[0]);
    EXPECT_STREQ(d.entities[1].li, "W");
    EXPECT_TRUE(d.check());
}

// The grid finds exactly what a scan of every point finds: the nearest within the tolerance, later wins ties.
TEST(Welding, GridAgreesWithAFullScan)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-1, 1);
    Drawing d;
    for (int i = 0; i < 3000; ++i) d.createPoint({coord(rng), coord(rng), coord(rng)});
    // Two points at one place: the later one must win.
    d.createPoint({0.5, 0.5, 0.5});
    const std::uint32_t twin = d.createPoint({0.5, 0.5, 0.5});
    const double tol = 0.07;
    PointWeldGrid grid(d, nullptr, tol);
    for (int q = 0; q < 3000; ++q) {
        const glm::dvec3 pos = q == 0 ? glm::dvec3(0.5, 0.5, 0.53) : glm::dvec3(coord(rng), coord(rng), coord(rng));
        std::uint32_t expected = 0;
        double bestD2 = 0;
        for (const DrawPoint& p : d.points) {
            const double d2 = glm::dot(p.p - pos, p.p - pos);
            if (d2 <= tol * tol && (expected == 0 || d2 <= bestD2)) expected = p.id, bestD2 = d2;
        }
        const std::uint32_t next = d.nextId;
        const std::uint32_t got = grid.find(d, pos);
        if (expected) {
            EXPECT_EQ(got, expected) << "query " << q;
        } else {
            EXPECT_EQ(got, next) << "query " << q << " should make a new point";
        }
        if (q == 0) {
            EXPECT_EQ(got, twin);
        }
    }
}
