// Appending drawings, duplicating entities with what they depend on, and transforms.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "scene/drawing.h"

using namespace zelt::draw;

namespace {

Transform scaled(double k) { return {{{k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, k, 0}}}; }
Transform diag(double x, double y, double z) { return {{{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}}}; }

// Two nested objects (outer > inner) with a line inside the inner one and a top-level line.
Drawing nested()
{
    Drawing d;
    Object outer;
    outer.id = d.takeId();
    setFixedText(outer.nm, "Door");
    outer.df = d.addDef("Door");
    d.addObjectRecord(outer);
    Object inner;
    inner.id = d.takeId();
    inner.pa = outer.id;
    setFixedText(inner.nm, "Handle");
    d.addObjectRecord(inner);
    d.openObject = inner.id;
    const std::uint32_t a = d.createPoint({0, 0, 0}), b = d.createPoint({1, 0, 0});
    d.addLine(a, b);
    d.openObject = 0;
    const std::uint32_t c = d.createPoint({0, 1, 0}), e = d.createPoint({1, 1, 0});
    d.addLine(c, e);
    return d;
}

}  // namespace

TEST(Append, CopyOfItselfWithFreshIds)
{
    Drawing d = nested();
    const Drawing source = d;
    const std::uint32_t before = d.nextId;
    std::unordered_map<std::uint32_t, std::uint32_t> objects;
    d.append(source, {1, 0, 0}, &objects);
    ASSERT_EQ(d.entities.size(), 4u);
    EXPECT_EQ(d.points.size(), 8u);
    EXPECT_EQ(d.objects.size(), 4u);
    EXPECT_EQ(d.defs.size(), 2u);
    for (std::size_t i = 2; i < 4; ++i) {
        const Entity& e = d.entities[i];
        EXPECT_GE(e.id, before);
        for (std::uint32_t p : e.pts) EXPECT_GE(p, before);
    }
    const Object& newInner = d.objects[3];
    EXPECT_EQ(newInner.pa, d.objects[2].id);
    EXPECT_EQ(objects.at(source.objects[1].id), newInner.id);
    EXPECT_EQ(d.objects[2].df, d.defs[1].id);
    EXPECT_EQ(d.points[4].p, glm::dvec3(1, 0, 0));
    EXPECT_TRUE(d.check());
    d.append(source, {NAN, 0, 0});
    EXPECT_EQ(d.entities.size(), 4u);
}

TEST(Duplicate, BringsItsObjectChainAlong)
{
    Drawing d = nested();
    const std::uint32_t deep = d.entities[0].id;
    const auto made = duplicateEntities(d, {deep, 424242}, {0, 0, 5});
    ASSERT_EQ(made.size(), 1u);
    const Entity& copy = *d.findEntity(made[0]);
    const Object* copyInner = d.findObject(copy.ob);
    ASSERT_TRUE(copyInner);
    EXPECT_NE(copyInner->id, d.objects[1].id);
    EXPECT_STREQ(copyInner->nm, "Handle");  // not the top of the chain: keeps its name
    const Object* copyOuter = d.findObject(copyInner->pa);
    ASSERT_TRUE(copyOuter);
    EXPECT_STREQ(copyOuter->nm, "Door 2");
    EXPECT_EQ(copyOuter->df, d.objects[0].df);  // another linked copy of the same definition
    EXPECT_EQ(copyOuter->pv.z, 5.0);
    EXPECT_EQ(d.findPoint(copy.pts[0])->p, glm::dvec3(0, 0, 5));
    EXPECT_TRUE(d.check());

    // Inside the open object nothing of it is copied.
    d.openObject = d.objects[1].id;
    const auto inOpen = duplicateEntities(d, {deep}, {0, 0, 1});
    EXPECT_EQ(d.findEntity(inOpen[0])->ob, d.openObject);
}

TEST(Duplicate, SharedPointsStaySharedAndPointsBecomeOrdinary)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({0, 0, 0}, nullptr, nullptr, 3), b = d.createPoint({1, 0, 0}),
                        c = d.createPoint({1, 1, 0});
    const std::uint32_t l1 = d.addLine(a, b), l2 = d.addLine(b, c);
    const auto made = duplicateEntities(d, {l1, l2}, {2, 0, 0});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(d.findEntity(made[0])->pts[1], d.findEntity(made[1])->pts[0]);
    EXPECT_EQ(d.findPoint(d.findEntity(made[0])->pts[0])->f & kPointStandalone, 0);
    EXPECT_EQ(d.points.size(), 6u);
    EXPECT_TRUE(duplicateEntities(d, {l1}, {INFINITY, 0, 0}).empty());
}

TEST(Transform, PointsMoveOnceAndReport)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({1, 2, 3});
    std::vector<PointMove> moves;
    const Transform shift{{{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    d.transformPoints({a, a, 999}, shift, &moves);
    EXPECT_EQ(d.findPoint(a)->p, glm::dvec3(2, 2, 3));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].from, glm::dvec3(1, 2, 3));
    Transform bad = shift;
    bad[2][3] = NAN;
    d.transformPoints({a}, bad);
    EXPECT_EQ(d.findPoint(a)->p, glm::dvec3(2, 2, 3));
    d.transformPoints({a}, scaled(1e308));
    EXPECT_TRUE(zelt::isFinite(d.findPoint(a)->p));
}

TEST(Transform, ShapesFollow)
{
    Drawing d;
    const std::uint32_t o = d.createPoint({0, 0, 0}), m = d.createPoint({2, 0, 0}), t = d.createPoint({0, 0, 0});
    const std::uint32_t circle = d.addCircle(o, 1, {0, 0, 1});
    d.transformEntityShapes({circle}, scaled(2), 2);
    EXPECT_EQ(d.findEntity(circle)->r, 2.0);
    EXPECT_EQ(d.findEntity(circle)->n, glm::dvec3(0, 0, 1));
    // Scaling an ellipse along its minor axis by 3 with ratio 0.5 clamps the ratio to 1.
    const std::uint32_t ellipse = d.addEllipse(o, m, 0.5, {0, 0, 1}, 0, 0);
    d.transformEntityShapes({ellipse}, diag(1, 3, 1), 1);
    EXPECT_EQ(d.findEntity(ellipse)->ra, 1.0);
    // Mirrors keep texts readable.
    struct Case {
        const char* what;
        Transform mirror;
        double angle;
    };
    const Case cases[] = {{"in x = 0", diag(-1, 1, 1), 0.0}, {"in y = 0", diag(1, -1, 1), M_PI}};
    for (const Case& c : cases) {
        Drawing td;
        const std::uint32_t anchor = td.createPoint({0, 0, 0});
        const std::uint32_t text = td.addText(KindText, anchor, "AB", 1, 0, {0, 0, 1}, 0, 0);
        td.transformEntityShapes({text}, c.mirror, 1);
        const Entity& e = *td.findEntity(text);
        EXPECT_NEAR(glm::length(e.n - glm::dvec3(0, 0, 1)), 0, 1e-12) << c.what;
        EXPECT_NEAR(std::fabs(e.ta), c.angle, 1e-12) << c.what;
    }
    // A zero scale collapses points but never stores a radius or height of 0.
    const std::uint32_t note = d.addText(KindText, t, "x", 1, 0, {0, 0, 1}, 0, 0);
    d.transformEntityShapes({circle, note}, scaled(0), 0);
    EXPECT_TRUE(d.check());
}
