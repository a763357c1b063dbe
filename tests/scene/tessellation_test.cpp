// Entities as segments: chord counts, splines through their points, infinite lines, leaders and note boxes.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "scene/drawing.h"
#include "scene/tessellation.h"

using namespace zelt::draw;

namespace {

std::vector<Segment> segmentsOf(const Drawing& d, std::uint32_t id)
{
    std::vector<Segment> out;
    d.tessellateEntity(*d.findEntity(id), out);
    return out;
}

// Each segment starts where the previous one ended.
void expectConnected(const std::vector<Segment>& s)
{
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i].a, s[i - 1].b) << "segment " << i;
}

}  // namespace

TEST(Tessellation, CircleChordCounts)
{
    struct Case {
        double r;
        std::size_t chords;
    };
    for (const Case c : {Case{1, 50}, Case{0.01, 24}, Case{1000, 1024}, Case{0.001, 24}}) {
        Drawing d;
        const std::uint32_t o = d.createPoint({1, 2, 3});
        const auto s = segmentsOf(d, d.addCircle(o, c.r, {0, 0, 1}));
        EXPECT_EQ(s.size(), c.chords) << "r = " << c.r;
        expectConnected(s);
        EXPECT_EQ(s.back().b, s.front().a) << "closes on its first point";
        for (const Segment& seg : s) EXPECT_NEAR(glm::length(seg.a - glm::dvec3(1, 2, 3)), c.r, 1e-9 * c.r);
    }
    EXPECT_EQ(arcStepCount(0.1, M_PI / 2, 6), 6);  // a quarter arc: the tolerance asks for 4
    EXPECT_EQ(arcStepCount(1, NAN, 4), 4);  // a sweep that is not a number: the minimum, never garbage
}

TEST(Tessellation, ArcsAndDegenerateCircles)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({0.1, 0, 0}), b = d.createPoint({0.1 * std::sqrt(0.5), 0.1 * std::sqrt(0.5), 0}),
                        c = d.createPoint({0, 0.1, 0});
    const auto s = segmentsOf(d, d.addArc(a, b, c));
    EXPECT_EQ(s.size(), 6u);
    EXPECT_EQ(s.front().a, d.findPoint(a)->p);
    EXPECT_EQ(s.back().b, d.findPoint(c)->p);
    expectConnected(s);
    // Collinear: straight through the points.
    const std::uint32_t p = d.createPoint({0, 0, 0}), q = d.createPoint({1, 0, 0}), r = d.createPoint({2, 0, 0});
    EXPECT_EQ(segmentsOf(d, d.addCircle3P(p, q, r)).size(), 2u);
    EXPECT_EQ(segmentsOf(d, d.addArc(p, q, r)).size(), 2u);
}

TEST(Tessellation, SplinePassesThroughItsPoints)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({0, 0, 0}), b = d.createPoint({1, 0, 0}), c = d.createPoint({1, 1, 0});
    const auto s = segmentsOf(d, d.addSpline({a, b, c}, false));
    ASSERT_EQ(s.size(), 40u);  // two spans of 20 chords
    EXPECT_EQ(s.front().a, glm::dvec3(0, 0, 0));
    EXPECT_EQ(s[19].b, glm::dvec3(1, 0, 0));
    EXPECT_EQ(s.back().b, glm::dvec3(1, 1, 0));
    expectConnected(s);
    const auto closed = segmentsOf(d, d.addSpline({a, b, c}, true));
    EXPECT_EQ(closed.back().b, glm::dvec3(0, 0, 0));
    EXPECT_EQ(segmentsOf(d, d.addSpline({a, b}, false)).size(), 1u);
    Entity one = d.makeEntity(KindSpline, {a});
    std::vector<Segment> out;
    d.tessellateEntity(one, out);
    EXPECT_TRUE(out.empty());
}

TEST(Tessellation, PolylinesLinesAndInfiniteLines)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({0, 0, 0}), b = d.createPoint({1, 0, 0}), c = d.createPoint({1, 1, 0});
    Entity two = d.makeEntity(KindPolyline, {a, b});
    two.f |= kEntityClosed;
    std::vector<Segment> out;
    d.tessellateEntity(two, out);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(segmentsOf(d, d.addPolyline({a, b, c}, true)).size(), 3u);
    out.clear();
    d.tessellateEntity(d.makeEntity(KindLine, {a, b, c}), out);
    EXPECT_TRUE(out.empty());
    d.tessellateEntity(d.makeEntity(KindLine, {a, 999}), out);
    EXPECT_TRUE(out.empty());
    const auto x = segmentsOf(d, d.addConstructionLine(KindXLine, a, b));
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(x[0].a, glm::dvec3(-2000, 0, 0));
    EXPECT_EQ(x[0].b, glm::dvec3(2000, 0, 0));
    const auto ray = segmentsOf(d, d.addConstructionLine(KindRay, a, b));
    EXPECT_EQ(ray[0].a, glm::dvec3(0, 0, 0));
    EXPECT_EQ(ray[0].b, glm::dvec3(2000, 0, 0));
}

TEST(Tessellation, EllipseClosesExactly)
{
    Drawing d;
    const std::uint32_t c = d.createPoint({0, 0, 0}), m = d.createPoint({3, 0, 0});
    const auto whole = segmentsOf(d, d.addEllipse(c, m, 0.5, {0, 0, 1}, 0, 0));
    EXPECT_GE(whole.size(), 32u);
    EXPECT_EQ(whole.back().b, whole.front().a);
    const auto part = segmentsOf(d, d.addEllipse(c, m, 0.5, {0, 0, 1}, 0, 0.1));
    EXPECT_EQ(part.size(), 6u);
}

TEST(Tessellation, LeaderArrowAndNoteBox)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({0, 0, 0}), b = d.createPoint({0.2, 0, 0});
    const auto s = segmentsOf(d, d.addLeader({a, b}, "NOTE", 0.25, {0, 0, 1}));
    ASSERT_EQ(s.size(), 1u + 3u + 4u);
    // Arrowhead: tip on the first point, 0.1 long, a third of that to each side.
    EXPECT_EQ(s[1].a, glm::dvec3(0, 0, 0));
    EXPECT_NEAR(glm::length(s[1].b - glm::dvec3(0.1, 0.1 / 3, 0)), 0, 1e-12);
    EXPECT_NEAR(glm::length(s[2].b - glm::dvec3(0.1, -0.1 / 3, 0)), 0, 1e-12);
    EXPECT_EQ(s[3].b, glm::dvec3(0, 0, 0));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s[4 + i].construction, 1);
        EXPECT_EQ(s[4 + i].entity, s[0].entity);
    }
    EXPECT_EQ(s[0].construction, 0);
    const std::uint32_t empty = d.addText(KindText, a, "", 1, 0, {0, 0, 1}, 0, 0);
    EXPECT_TRUE(segmentsOf(d, empty).empty());
}

TEST(Tessellation, WholeDrawingInStoreOrder)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({0, 0, 0}), b = d.createPoint({1, 0, 0}), c = d.createPoint({1, 1, 0});
    const std::uint32_t l1 = d.addLine(a, b), l2 = d.addLine(b, c);
    std::vector<Segment> out(5);
    d.tessellate(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].entity, l1);
    EXPECT_EQ(out[1].entity, l2);
}
