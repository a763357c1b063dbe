// Vector helpers, circles and arcs through points, ellipse frames, entity centres and lengths.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "scene/drawing.h"

using namespace zelt::draw;
using zelt::perpendicularUnit;
using zelt::unitOrZ;

TEST(VectorHelpers, UnitOrZAndPerpendicular)
{
    EXPECT_EQ(unitOrZ({0, 0, 0}), glm::dvec3(0, 0, 1));
    EXPECT_EQ(unitOrZ({1e-16, 0, 0}), glm::dvec3(0, 0, 1));
    EXPECT_EQ(unitOrZ({NAN, 0, 0}), glm::dvec3(0, 0, 1));
    EXPECT_EQ(unitOrZ({INFINITY, 0, 0}), glm::dvec3(0, 0, 1));
    EXPECT_NEAR(glm::length(unitOrZ({3, 0, 4}) - glm::dvec3(0.6, 0, 0.8)), 0, 1e-15);
    EXPECT_EQ(perpendicularUnit({1, 0, 0}), glm::dvec3(0, 1, 0));
    EXPECT_EQ(perpendicularUnit({0, 0, 5}), glm::dvec3(1, 0, 0));
    const glm::dvec3 v(0.3, -2, 7);
    EXPECT_NEAR(glm::dot(perpendicularUnit(v), v), 0, 1e-12);
}

TEST(CircleThroughPoints, DegenerateAndRightAngle)
{
    glm::dvec3 c, n;
    double r = 0;
    EXPECT_FALSE(circleThroughThreePoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, c, n, r));
    EXPECT_FALSE(circleThroughThreePoints({1, 0, 0}, {1, 0, 0}, {1, 0, 0}, c, n, r));
    ASSERT_TRUE(circleThroughThreePoints({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c, n, r));
    EXPECT_NEAR(glm::length(c - glm::dvec3(0.5, 0.5, 0)), 0, 1e-15);
    EXPECT_EQ(n, glm::dvec3(0, 0, 1));
    EXPECT_NEAR(r, std::sqrt(0.5), 1e-15);
    // Relative test: the same shape a million times smaller is still a circle.
    EXPECT_TRUE(circleThroughThreePoints({0, 0, 0}, {1e-6, 0, 0}, {0, 1e-6, 0}, c, n, r));

    glm::dvec3 x, y;
    double sweep = 0;
    ASSERT_TRUE(arcFromThreePoints({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, c, r, x, y, sweep));
    EXPECT_NEAR(glm::length(c), 0, 1e-15);
    EXPECT_NEAR(r, 1, 1e-15);
    EXPECT_NEAR(sweep, M_PI, 1e-12);
    // The other way round the arc turns negatively.
    ASSERT_TRUE(arcFromThreePoints({1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, c, r, x, y, sweep));
    EXPECT_NEAR(std::fabs(sweep), M_PI, 1e-12);
}

TEST(EllipseFrame, WholePartAndFlatRatio)
{
    Drawing d;
    const std::uint32_t c = d.createPoint({0, 0, 0}), m = d.createPoint({2, 0, 0});
    Entity e = d.makeEntity(KindEllipse, {c, m});
    e.a0 = e.a1 = 1;
    EllipseFrame f;
    ASSERT_TRUE(d.ellipseFrame(e, f));
    EXPECT_TRUE(f.whole);
    EXPECT_TRUE(e.isClosed());
    EXPECT_NEAR(f.end - f.start, 2 * M_PI, 1e-15);
    e.a0 = 5;
    e.a1 = 1;
    ASSERT_TRUE(d.ellipseFrame(e, f));
    EXPECT_NEAR(f.end, 1 + 2 * M_PI, 1e-12);
    EXPECT_FALSE(e.isClosed());
    e.a0 = 1e15;  // a huge angle must not spin forever
    ASSERT_TRUE(d.ellipseFrame(e, f));
    EXPECT_GT(f.end, f.start);
    e.a0 = e.a1 = 0;
    e.ra = 0;
    ASSERT_TRUE(d.ellipseFrame(e, f));
    EXPECT_NEAR(f.b, 2e-6, 1e-18);
    EXPECT_NEAR(glm::length(f.pointAt(M_PI / 2) - glm::dvec3(0, 2e-6, 0)), 0, 1e-15);
    e.pts = {c, c};
    EXPECT_FALSE(d.ellipseFrame(e, f));
}

TEST(EntityQueries, CentreAndLength)
{
    Drawing d;
    const std::uint32_t a = d.createPoint({1, 0, 0}), b = d.createPoint({0, 1, 0}), c = d.createPoint({-1, 0, 0}),
                        e = d.createPoint({0, -1, 0}), o = d.createPoint({0, 0, 0});
    const Entity& arc = *d.findEntity(d.addArc(a, b, c));
    EXPECT_NEAR(d.entityLength(arc), M_PI, 1e-12);
    glm::dvec3 centre;
    ASSERT_TRUE(d.entityCentre(arc, centre));
    EXPECT_NEAR(glm::length(centre), 0, 1e-15);
    EXPECT_NEAR(d.entityLength(*d.findEntity(d.addCircle(o, 2, {0, 0, 1}))), 4 * M_PI, 1e-12);
    EXPECT_NEAR(d.entityLength(*d.findEntity(d.addCircle3P(a, b, c))), 2 * M_PI, 1e-12);
    EXPECT_NEAR(d.entityLength(*d.findEntity(d.addPolyline({a, b, c, e}, true))), 4 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(d.entityLength(*d.findEntity(d.addPolyline({a, b, c, e}, false))), 3 * std::sqrt(2.0), 1e-12);
    EXPECT_EQ(d.entityLength(*d.findEntity(d.addConstructionLine(KindXLine, a, b))), 0.0);
    const Entity& line = *d.findEntity(d.addLine(a, c));
    EXPECT_EQ(d.entityLength(line), 2.0);
    EXPECT_FALSE(d.entityCentre(line, centre));
    EXPECT_TRUE(d.entityHasPointAt(line, {-1, 0, 0}));
    EXPECT_FALSE(d.entityHasPointAt(line, {-1, 0, 1e-12}));
}
