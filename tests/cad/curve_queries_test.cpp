// Curve queries: frames, fine segments, intersections of every pairing, nearest points, snaps, areas and
// points along curves, including endless lines far beyond any drawn extent.
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "cad/cad_curve_queries.h"
#include "drawing_fixture.h"

namespace zelt::draw {
namespace {

using namespace fixture;


// These tests build small drawings from exact coordinates and compare the curve queries with
// results that can be worked out by hand. The helpers store new points, add one entity and return
// its id. `e` turns that id into a reference, and `meet` collects the intersections of two ids in
// a fresh vector. `e` dereferences the lookup unchecked, so it must get an id that is in the same
// drawing. The two flags of `meet` extend the first and the second entity beyond their drawn ends,
// and its tolerance defaults to 0.001.
struct Fixture {
    Drawing d;
    std::uint32_t pt(double x, double y, double z = 0) { return d.createPoint({x, y, z}); }
    const Entity& e(std::uint32_t id) { return *d.findEntity(id); }
    std::uint32_t line(glm::dvec3 a, glm::dvec3 b) { return d.addLine(d.createPoint(a), d.createPoint(b)); }
    std::uint32_t circle(glm::dvec3 c, double r, glm::dvec3 n = {0, 0, 1}) { return d.addCircle(d.createPoint(c), r, n); }
    std::uint32_t arc(glm::dvec3 a, glm::dvec3 m, glm::dvec3 b)
    {
        return d.addArc(d.createPoint(a), d.createPoint(m), d.createPoint(b));
    }
    std::uint32_t poly(std::vector<glm::dvec3> p, bool closed)
    {
        std::vector<std::uint32_t> ids;
        for (auto& q : p) ids.push_back(d.createPoint(q));
        return d.addPolyline(ids, closed);
    }
    std::vector<glm::dvec3> meet(std::uint32_t a, std::uint32_t b, bool ea = false, bool eb = false, double tol = 0.001)
    {
        std::vector<glm::dvec3> out;
        intersections(d, e(a), e(b), ea, eb, tol, out);
        return out;
    }
};


TEST(CircleFrames, ReferenceAxisFollowsTheNormalAndArcsKeepTheirDirection)
{
    Fixture f;
    CircleFrame fr;
    ASSERT_TRUE(circleOf(f.d, f.e(f.circle({0, 0, 0}, 2, {0, 0, 1})), fr));
    expectNear(fr.axisU, {1, 0, 0});
    EXPECT_DOUBLE_EQ(fr.sweep, 2 * kPi);
    EXPECT_FALSE(fr.isArc);
    // Normal within about 26 degrees of world X: world Y projected instead.
    ASSERT_TRUE(circleOf(f.d, f.e(f.circle({0, 0, 0}, 2, {1, 0.3, 0})), fr));
    // The normal (1, 0.3, 0) is about 17 degrees off world X. Projecting world Y onto the circle's
    // plane and normalising gives roughly (-0.29, 0.96, 0), which has no Z part and a Y above 0.9.
    EXPECT_NEAR(std::fabs(glm::dot(fr.axisU, glm::dvec3(0, 0, 1))), 0.0, 1e-12);
    EXPECT_GT(fr.axisU.y, 0.9);
    // An arc drawn clockwise in plan runs counter-clockwise about a normal that points down.
    ASSERT_TRUE(circleOf(f.d, f.e(f.arc({1, 0, 0}, {0, -1, 0}, {-1, 0, 0})), fr));
    EXPECT_NEAR(fr.sweep, kPi, 1e-12);
    expectNear(fr.normal, {0, 0, -1});
    // Angles run from the arc's first point, so half of the sweep must land on the given middle
    // point. With the normal flipped upwards the same angle would give (0, 1, 0).
    expectNear(fr.pointAt(kPi / 2), {0, -1, 0});
    EXPECT_FALSE(circleOf(f.d, f.e(f.line({0, 0, 0}, {1, 0, 0})), fr));
}

// One list is reused for all the calls, so each count also shows that earlier segments are
// replaced and not added to. The span list is optional and gives, for each segment, the index of
// the span it came from.
TEST(SpanSegments, CountsByKind)
{
    Fixture f;
    SegmentList s;
    std::vector<std::uint64_t> spans;
    spanSegments(f.d, f.e(f.circle({0, 0, 0}, 1)), s, &spans);
    // 720 segments make half a degree each, the same step that gives a quarter turn 180.
    EXPECT_EQ(s.size(), 720u);
    spanSegments(f.d, f.e(f.arc({1, 0, 0}, {0.7071067811865476, 0.7071067811865476, 0}, {0, 1, 0})), s);
    EXPECT_NEAR(double(s.size()), 180.0, 1.0);  // a quarter turn: ceil of 180 in floating point
    spanSegments(f.d, f.e(f.arc({1, 0, 0}, {0.99999, 0.0044, 0}, {0.99996, 0.0088, 0})), s);
    // This arc turns only about half a degree, which the half-degree step would cover with one or
    // two segments, so 16 is a lower limit for arcs.
    EXPECT_EQ(s.size(), 16u);
    const std::uint32_t sq = f.poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
    spanSegments(f.d, f.e(sq), s, &spans);
    ASSERT_EQ(s.size(), 4u);
    // The closing side from the last vertex back to the first is a span of its own: four vertices
    // give spans 0 to 3.
    EXPECT_EQ(spans.back(), 3u);
    std::vector<std::uint32_t> ids{f.pt(0, 0), f.pt(1, 1), f.pt(2, 0)};
    spanSegments(f.d, f.e(f.d.addSpline(ids, false)), s, &spans);
    // Three points make two spans of 64 segments each, so index 64 is the first segment of span 1.
    EXPECT_EQ(s.size(), 128u);
    EXPECT_EQ(spans[64], 1u);
    expectNear(s.back().second, {2, 0, 0});
    // A missing point gives nothing.
    Entity broken = f.e(sq);
    // `broken` is a copy, so the bad point id never gets into the drawing itself. The list still
    // holds the spline's 128 segments here, so an empty result means it was cleared before the
    // failure.
    broken.pts[1] = 999999;
    spanSegments(f.d, broken, s);
    EXPECT_TRUE(s.empty());
}

TEST(Intersections, LineAndCircleInAnyPlane)
{
    Fixture f;
    const std::uint32_t c = f.circle({0, 0, 0}, 1);
    auto hits = f.meet(f.line({-2, 0, 0}, {2, 0, 0}), c);
    ASSERT_EQ(hits.size(), 2u);
    // The hits come in the line's own direction, from its start to its end.
    expectNear(hits[0], {-1, 0, 0});
    expectNear(hits[1], {1, 0, 0});
    // A touching line gives the touching point twice.
    hits = f.meet(f.line({-2, 1, 0}, {2, 1, 0}), c);
    ASSERT_EQ(hits.size(), 2u);
    expectNear(hits[0], {0, 1, 0}, 1e-6);
    // A line through the circle's plane meets it where it pierces the plane, if that is on the circle.
    hits = f.meet(f.line({1, 0, -1}, {1, 0, 1}), c);
    ASSERT_EQ(hits.size(), 1u);
    expectNear(hits[0], {1, 0, 0});
    // This line pierces the plane at (0.5, 0, 0), inside the circle but not on its edge, so it
    // does not count.
    EXPECT_TRUE(f.meet(f.line({0.5, 0, -1}, {0.5, 0, 1}), c).empty());
    // A vertical circle against a vertical line in its plane.
    const std::uint32_t vc = f.circle({0, 0, 5}, 2, {0, 1, 0});
    // The centre is at height 5 and the radius is 2, so the crossings are at 5 - 2 = 3 and 5 + 2 =
    // 7.
    hits = f.meet(f.line({0, 0, 0}, {0, 0, 10}), vc);
    ASSERT_EQ(hits.size(), 2u);
    expectNear(hits[0], {0, 0, 3});
    expectNear(hits[1], {0, 0, 7});
}

TEST(Intersections, ArcsAndExtension)
{
    Fixture f;
    // Upper half arc; a line below the centre meets only its missing half.
    const std::uint32_t a = f.arc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    const std::uint32_t l = f.line({-2, -0.5, 0}, {2, -0.5, 0});
    EXPECT_TRUE(f.meet(a, l).empty());
    // Extending an arc completes its circle: y = -0.5 then meets it at x = -0.866 and x = 0.866.
    EXPECT_EQ(f.meet(a, l, true, false).size(), 2u);
    // An extended Line is infinite both ways.
    const std::uint32_t shortLine = f.line({5, 0.5, 0}, {6, 0.5, 0});
    EXPECT_TRUE(f.meet(a, shortLine).empty());
    // Only the line is extended here. Its crossings at y = 0.5 lie at 30 and 150 degrees, both
    // within the arc's drawn half.
    EXPECT_EQ(f.meet(a, shortLine, false, true).size(), 2u);
}

TEST(Intersections, CirclePairs)
{
    Fixture f;
    const std::uint32_t a = f.circle({0, 0, 0}, 1);
    auto hits = f.meet(a, f.circle({2, 0, 0}, 1));
    ASSERT_EQ(hits.size(), 1u);  // touching circles: once
    expectNear(hits[0], {1, 0, 0});
    hits = f.meet(a, f.circle({1, 0, 0}, 1));
    ASSERT_EQ(hits.size(), 2u);
    // The centres are 1 apart with equal radii, so the common chord is at x = 0.5 and half as long
    // as 2 * sqrt(1 - 0.25). The other hit mirrors this one below the X axis.
    expectNear(hits[0], {0.5, std::sqrt(0.75), 0});
    EXPECT_TRUE(f.meet(a, f.circle({0, 0, 0}, 2)).empty());     // concentric
    EXPECT_TRUE(f.meet(a, f.circle({1, 0, 0.01}, 1)).empty());  // parallel planes too far apart
    // Crossing planes: where each crosses the other's circle.
    hits = f.meet(a, f.circle({1, 0, 0}, 2, {0, 1, 0}));
    // The planes cross along the X axis. The first circle meets it at -1 and 1, the second at 1 -
    // 2 = -1 and 1 + 2 = 3, so only -1 is shared, and it is reported once.
    ASSERT_EQ(hits.size(), 1u);
    expectNear(hits[0], {-1, 0, 0}, 1e-9);
    // With radius 1 the second circle meets the axis at 0 and 2, neither of which is on the first.
    EXPECT_TRUE(f.meet(a, f.circle({1, 0, 0}, 1, {0, 1, 0})).empty());
}

TEST(Intersections, StraightPiecesAndEndlessLinesFarAway)
{
    Fixture f;
    const std::uint32_t a = f.line({0, 0, 0}, {10, 0, 0});
    auto hits = f.meet(a, f.line({5, -1, 0}, {5, 1, 0}));
    ASSERT_EQ(hits.size(), 1u);
    expectNear(hits[0], {5, 0, 0});
    EXPECT_TRUE(f.meet(a, f.line({5, 1, 0}, {5, 2, 0})).empty());
    EXPECT_TRUE(f.meet(a, f.line({5, -1, 1}, {5, 1, 1})).empty());  // skew
    const std::uint32_t ext = f.line({5, 1, 0}, {5, 2, 0});
    // The same position gave nothing when drawn from y = 1 to 2; extending the second line brings
    // it down to y = 0.
    EXPECT_EQ(f.meet(a, ext, false, true).size(), 1u);
    // An XLine and a Ray reach any distance: a line 50 km away is still met.
    const std::uint32_t far = f.line({50000, -1, 0}, {50000, 1, 0});
    const std::uint32_t xl = f.d.addConstructionLine(KindXLine, f.pt(0, 0), f.pt(1, 0));
    const std::uint32_t ray = f.d.addConstructionLine(KindRay, f.pt(0, 0), f.pt(1, 0));
    hits = f.meet(xl, far);
    ASSERT_EQ(hits.size(), 1u);
    expectNear(hits[0], {50000, 0, 0}, 1e-6);
    EXPECT_EQ(f.meet(ray, far).size(), 1u);
    const std::uint32_t behind = f.line({-50000, -1, 0}, {-50000, 1, 0});
    EXPECT_EQ(f.meet(xl, behind).size(), 1u);
    // A ray starts at its first point and runs through the second, so nothing at negative X can be
    // met, while the XLine reaches both ways.
    EXPECT_TRUE(f.meet(ray, behind).empty());
    // The same against a circle far away, and the circle first.
    const std::uint32_t c = f.circle({-30000, 0, 0}, 1);
    EXPECT_EQ(f.meet(xl, c).size(), 2u);
    EXPECT_EQ(f.meet(c, xl).size(), 2u);
    EXPECT_TRUE(f.meet(ray, c).empty());
}

TEST(NearestPoints, ArcsPolylinesAndEndlessLines)
{
    Fixture f;
    glm::dvec3 p;
    // The starting value 7 is no valid span here, so the zero expected below proves that the query
    // wrote it.
    std::size_t span = 7;
    const std::uint32_t a = f.arc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    ASSERT_TRUE(nearestOnEntity(f.d, f.e(a), {0.3, -2, 0}, p, &span));
    // The nearest point of the full circle would lie on the missing lower half, so the answer
    // falls back to the closer end of the arc.
    expectNear(p, {1, 0, 0});
    EXPECT_EQ(span, 0u);
    ASSERT_TRUE(nearestOnEntity(f.d, f.e(a), {0, 3, 0}, p));
    expectNear(p, {0, 1, 0});
    const std::uint32_t sq = f.poly({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, true);
    ASSERT_TRUE(nearestOnEntity(f.d, f.e(sq), {-1, 2, 0}, p, &span));
    // The nearest side is the closing one, from (0, 4) back to (0, 0), which is span 3.
    EXPECT_EQ(span, 3u);
    expectNear(p, {0, 2, 0});
    const std::uint32_t xl = f.d.addConstructionLine(KindXLine, f.pt(0, 0), f.pt(1, 0));
    ASSERT_TRUE(nearestOnEntity(f.d, f.e(xl), {-9000, 3, 0}, p));
    expectNear(p, {-9000, 0, 0});
    const std::uint32_t ray = f.d.addConstructionLine(KindRay, f.pt(0, 0), f.pt(1, 0));
    ASSERT_TRUE(nearestOnEntity(f.d, f.e(ray), {-9000, 3, 0}, p));
    expectNear(p, {0, 0, 0});
    // Unlike a nearest point, the foot is not held to the drawn line: x = 7 lies well past the end
    // at x = 1.
    ASSERT_TRUE(perpendicularFoot(f.d, f.e(f.line({0, 0, 0}, {1, 0, 0})), {7, 2, 0}, p));
    expectNear(p, {7, 0, 0});
}

TEST(SnapPoints, QuadrantsAndTangents)
{
    Fixture f;
    std::vector<glm::dvec3> out;
    quadrantPoints(f.d, f.e(f.arc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0})), out);
    // The half arc has quadrants at 0, 90 and 180 degrees. Both ends count, and the one at 270
    // degrees is off the arc.
    ASSERT_EQ(out.size(), 3u);
    expectNear(out[1], {0, 1, 0});
    out.clear();
    tangentPoints(f.d, f.e(f.circle({0, 0, 0}, 1)), {2, 0, 0}, out);
    ASSERT_EQ(out.size(), 2u);
    // Seen from distance 2, the tangents touch a unit circle at acos(1 / 2) = 60 degrees either
    // side of the X axis. A point inside the circle has none.
    expectNear(out[0], {0.5, std::sqrt(0.75), 0});
    out.clear();
    tangentPoints(f.d, f.e(f.circle({0, 0, 0}, 1)), {0.5, 0, 0}, out);
    EXPECT_TRUE(out.empty());
    std::vector<std::uint32_t> ids{f.pt(0, 0), f.pt(4, 0)};
    out.clear();
    quadrantPoints(f.d, f.e(f.d.addEllipse(ids[0], ids[1], 0.5, {0, 0, 1}, 0, 0)), out);
    ASSERT_EQ(out.size(), 4u);
    // The second point sets the long half axis to 4 and the ratio 0.5 makes the short one 2. Equal
    // start and end parameters stand for the whole ellipse.
    expectNear(out[1], {0, 2, 0});
}

TEST(Areas, ClosedShapesInAnyPlaneAndRefusals)
{
    Fixture f;
    double area = 0;
    ASSERT_TRUE(entityArea(f.d, f.e(f.circle({0, 0, 0}, 2)), area));
    EXPECT_NEAR(area, 4 * kPi, 1e-12);
    const std::uint32_t tri = f.poly({{0, 0, 0}, {3, 0, 0}, {0, 0, 4}}, true);  // in the vertical XZ plane
    ASSERT_TRUE(entityArea(f.d, f.e(tri), area));
    EXPECT_NEAR(area, 6.0, 1e-12);
    EXPECT_FALSE(entityArea(f.d, f.e(f.poly({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, false)), area));
    EXPECT_FALSE(entityArea(f.d, f.e(f.arc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0})), area));
    std::vector<std::uint32_t> ids{f.pt(0, 0), f.pt(4, 0)};
    // Parameters 0 to 1 leave the ellipse open, and an open curve has no area even though it could
    // be closed by a chord.
    EXPECT_FALSE(entityArea(f.d, f.e(f.d.addEllipse(ids[0], ids[1], 0.5, {0, 0, 1}, 0, 1)), area));
}

TEST(Lengths, DivideMeasureAndPositions)
{
    Fixture f;
    const std::uint32_t l = f.line({0, 0, 0}, {10, 0, 0});
    EXPECT_TRUE(divideEntity(f.d, f.e(l), 1).empty());
    auto pts = divideEntity(f.d, f.e(l), 4);
    // Dividing into n parts gives the n - 1 inner points, here 2.5, 5 and 7.5, and not the ends.
    ASSERT_EQ(pts.size(), 3u);
    expectNear(pts[2], {7.5, 0, 0});
    EXPECT_TRUE(measureEntity(f.d, f.e(l), 11).empty());
    EXPECT_EQ(measureEntity(f.d, f.e(l), 10).size(), 0u);  // no point on the far end
    EXPECT_EQ(measureEntity(f.d, f.e(l), 2.5).size(), 3u);
    // A step of 1e-6 on a length of 10 would ask for about ten million points; the result stops at
    // 100000.
    EXPECT_EQ(measureEntity(f.d, f.e(l), 1e-6).size(), 100000u);
    expectNear(pointAtLength(f.d, f.e(l), -3), {0, 0, 0});
    expectNear(pointAtLength(f.d, f.e(l), 30), {10, 0, 0});
    const std::uint32_t pl = f.poly({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, false);
    double total = 0;
    // The nearest point is (4, 1), so the length is the full first side, 4, plus 1 along the
    // second.
    EXPECT_NEAR(lengthToNearest(f.d, f.e(pl), {5, 1, 0}, &total), 5.0, 1e-12);
    EXPECT_NEAR(total, 7.0, 1e-12);
    const std::uint32_t a = f.d.findEntity(l)->pts[1];
    const std::uint32_t l2 = f.d.addLine(a, f.pt(10, 5));
    const auto ids = entityPointIds(f.d, {l, 424242, l2});
    // The lines share one end point, which is listed once, and the unknown entity id is skipped: 2
    // + 2 - 1 = 3.
    EXPECT_EQ(ids.size(), 3u);
    expectNear(pointOrOrigin(f.d, 424242), {0, 0, 0});
    // A zero vector comes back as zero instead of being divided by its length, which would give
    // NaN.
    expectNear(unitVector({0, 0, 0}), {0, 0, 0});
    expectNear(unitVector({0, 3, 4}), {0, 0.6, 0.8});
}

}  // namespace
}  // namespace zelt::draw
