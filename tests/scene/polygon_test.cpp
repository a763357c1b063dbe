// Closest points, Newell normals and the triangulation of planar polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "scene/polygon.h"

using zelt::closestPointsOfLines;
using zelt::closestPointsOfSegments;
using zelt::newellNormal;
using zelt::triangulatePolygon3d;

namespace {

void expectNear(const glm::vec3& a, const glm::vec3& b, const char* what)
{
    EXPECT_NEAR(glm::length(a - b), 0.0f, 1e-5f) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ")";
}

double cross2(const glm::dvec2& o, const glm::dvec2& a, const glm::dvec2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double signedArea(const std::vector<glm::dvec2>& p)
{
    double s = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        s += a.x * b.y - a.y * b.x;
    }
    return s / 2;
}

bool pointInPolygon(const glm::dvec2& q, const std::vector<glm::dvec2>& p)
{
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > q.y) != (p[j].y > q.y) &&
            q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    return in;
}

bool properlyCross(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c, const glm::dvec2& d)
{
    const double d1 = cross2(a, b, c), d2 = cross2(a, b, d), d3 = cross2(c, d, a), d4 = cross2(c, d, b);
    return ((d1 > 1e-12 && d2 < -1e-12) || (d1 < -1e-12 && d2 > 1e-12)) &&
           ((d3 > 1e-12 && d4 < -1e-12) || (d3 < -1e-12 && d4 > 1e-12));
}

// A random simple polygon: star-shaped around the origin with strongly varying radii (many reflex corners).
std::vector<glm::dvec2> randomStar(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> angle(0, 2 * M_PI), radius(0.2, 1.0);
    std::vector<double> angles(n);
    for (double& a : angles) a = angle(rng);
    std::sort(angles.begin(), angles.end());
    std::vector<glm::dvec2> p;
    for (double a : angles) {
        const double r = radius(rng);
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

// A comb: teeth along x, each a deep notch; not star-shaped.
std::vector<glm::dvec2> comb(int teeth)
{
    std::vector<glm::dvec2> p{{0, 0}, {double(teeth), 0}};
    for (int t = teeth; t > 0; --t) {
        p.push_back({t, 5});
        p.push_back({t - 0.5, 5});
        p.push_back({t - 0.5, 1});
        p.push_back({t - 1.0, 1});
    }
    p.back().y = 5;  // last tooth rises to the top
    return p;
}

// Checks the triangles against the polygon independently of how they were found: all counter-clockwise
// in the plane, none crossing the outline, each lying inside, and their areas summing to the polygon's.
void expectExactCover(const std::vector<glm::dvec2>& poly2, const std::vector<std::uint32_t>& tris, bool ccwInput,
                      const char* what)
{
    ASSERT_EQ(tris.size() % 3, 0u) << what;
    EXPECT_EQ(tris.size(), 3 * (poly2.size() - 2)) << what;
    double sum = 0;
    for (std::size_t t = 0; t < tris.size(); t += 3) {
        glm::dvec2 a = poly2[tris[t]], b = poly2[tris[t + 1]], c = poly2[tris[t + 2]];
        double area = cross2(a, b, c) / 2;
        if (!ccwInput) area = -area;  // plane basis is mirrored relative to our 2D copy
        // Collinear corners in a tilted plane may leave slivers of rounding size; nothing beyond that.
        EXPECT_GT(area, -1e-12) << what << " triangle " << t / 3 << " inverted";
        sum += area;
        const glm::dvec2 centroid = (a + b + c) / 3.0;
        if (area > 1e-9) {
            EXPECT_TRUE(pointInPolygon(centroid, poly2)) << what << " triangle " << t / 3 << " outside";
        }
        const glm::dvec2 corners[3] = {a, b, c};
        for (int e = 0; e < 3; ++e)
            for (std::size_t i = 0; i < poly2.size(); ++i)
                EXPECT_FALSE(properlyCross(corners[e], corners[(e + 1) % 3], poly2[i], poly2[(i + 1) % poly2.size()]))
                    << what << " triangle " << t / 3 << " crosses the outline";
    }
    EXPECT_NEAR(sum, std::fabs(signedArea(poly2)), 1e-9 * std::fabs(signedArea(poly2))) << what;
}

}  // namespace

TEST(ClosestPoints, LinesAndSegments)
{
    glm::vec3 c0, c1;
    closestPointsOfLines({0, 0, 0}, {1, 0, 0}, {0, 1, 5}, {2, 0, 0}, c0, c1);  // parallel
    expectNear(c0, {0, 0, 0}, "parallel c0");
    expectNear(c1, {0, 1, 5}, "parallel c1");
    closestPointsOfLines({0, 0, 0}, {1, 0, 0}, {3, 1, 2}, {0, 0, 0}, c0, c1);  // zero direction
    expectNear(c1, {3, 1, 2}, "zero direction");
    closestPointsOfLines({0, 0, 0}, {1, 0, 0}, {2, -1, 1}, {0, 1, 0}, c0, c1);
    expectNear(c0, {2, 0, 0}, "skew c0");
    expectNear(c1, {2, 0, 1}, "skew c1");

    struct Case {
        const char* what;
        glm::vec3 a0, a1, b0, b1, c0, c1;
    };
    const Case cases[] = {
        {"two points", {1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {2, 2, 2}, {1, 1, 1}, {2, 2, 2}},
        {"point and segment", {1, 5, 0}, {1, 5, 0}, {0, 0, 0}, {4, 0, 0}, {1, 5, 0}, {1, 0, 0}},
        {"point beyond segment", {9, 5, 0}, {9, 5, 0}, {0, 0, 0}, {4, 0, 0}, {9, 5, 0}, {4, 0, 0}},
        {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
        {"lines meet outside", {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {3, 2, 0}, {1, 0, 0}, {3, 1, 0}},
        {"segment against point", {0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {2, 3, 0}, {2, 0, 0}, {2, 3, 0}},
    };
    for (const Case& c : cases) {
        closestPointsOfSegments(c.a0, c.a1, c.b0, c.b1, c0, c1);
        expectNear(c0, c.c0, c.what);
        expectNear(c1, c.c1, c.what);
    }
}

TEST(NewellNormal, WindingAndDegenerate)
{
    EXPECT_EQ(newellNormal({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), glm::dvec3(0, 0, 1));
    EXPECT_EQ(newellNormal({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}), glm::dvec3(0, 0, -1));
    EXPECT_EQ(newellNormal({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}), glm::dvec3(0, 0, 1));
    EXPECT_EQ(newellNormal({{0, 0, 0}, {1, 1, 1}}), glm::dvec3(0, 0, 1));
    const glm::dvec3 tilted = newellNormal({{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}});
    EXPECT_NEAR(glm::length(tilted - glm::normalize(glm::dvec3(-1, 0, 1))), 0, 1e-12);
}

TEST(Triangulate, SmallCases)
{
    EXPECT_TRUE(triangulatePolygon3d({{0, 0, 0}, {1, 0, 0}}, {0, 0, 1}).empty());
    EXPECT_EQ(triangulatePolygon3d({{0, 0, 0}, {1, 0, 0}, {5, 5, 5}}, {1, 0, 0}),
              (std::vector<std::uint32_t>{0, 1, 2}));
    // A clockwise square gives two counter-clockwise triangles, indices into its own order.
    const std::vector<glm::dvec3> cw{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    const auto t = triangulatePolygon3d(cw, {0, 0, 1});
    ASSERT_EQ(t.size(), 6u);
    for (std::size_t i = 0; i < 6; i += 3) {
        const glm::dvec3 n = glm::cross(cw[t[i + 1]] - cw[t[i]], cw[t[i + 2]] - cw[t[i]]);
        EXPECT_GT(n.z, 0);
    }
    // A normal in the polygon's plane: zero projected area, nothing.
    EXPECT_TRUE(triangulatePolygon3d(cw, {1, 0, 0}).empty());
    EXPECT_TRUE(triangulatePolygon3d({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 0, 1}).empty());
    EXPECT_TRUE(triangulatePolygon3d({{NAN, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}}, {0, 0, 1}).empty());
}

TEST(Triangulate, BowTieEndsAndSlitStillClips)
{
    const auto bow = triangulatePolygon3d({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 1, 0}}, {0, 0, 1});
    EXPECT_FALSE(bow.empty());
    EXPECT_EQ(bow.size() % 3, 0u);
    // A square with a square hole joined by a slit (two repeated vertices).
    const std::vector<glm::dvec2> slit{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}};
    std::vector<glm::dvec3> p;
    for (const auto& q : slit) p.push_back({q.x, q.y, 0});
    const auto t = triangulatePolygon3d(p, {0, 0, 1});
    ASSERT_EQ(t.size(), 3 * (slit.size() - 2));
    double sum = 0;
    for (std::size_t i = 0; i < t.size(); i += 3) {
        const double area = cross2(slit[t[i]], slit[t[i + 1]], slit[t[i + 2]]) / 2;
        EXPECT_GE(area, -1e-12);
        sum += area;
    }
    EXPECT_NEAR(sum, 16 - 4, 1e-9);
}

// Random simple polygons, in tilted planes and both windings, checked by an independent cover test.
TEST(Triangulate, RandomSimplePolygonsAreCoveredExactly)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int round = 0; round < 60; ++round) {
        std::vector<glm::dvec2> poly2 = round % 10 == 9 ? comb(3 + round / 10) : randomStar(rng, 5 + round * 4);
        if (round % 2) std::reverse(poly2.begin(), poly2.end());
        // A random plane: orthonormal axes e1, e2 and its normal e1 x e2.
        const glm::dvec3 n = glm::normalize(glm::dvec3(unit(rng), unit(rng), unit(rng) + 1.5));
        const glm::dvec3 e1 = glm::normalize(glm::cross(n, glm::dvec3(0.3, 1, 0.1)));
        const glm::dvec3 e2 = glm::cross(n, e1);
        const glm::dvec3 origin(100 * unit(rng), 100 * unit(rng), 10 * unit(rng));
        std::vector<glm::dvec3> poly3;
        for (const auto& q : poly2) poly3.push_back(origin + q.x * e1 + q.y * e2);
        const auto tris = triangulatePolygon3d(poly3, zelt::newellNormal(poly3));
        // Triangles must turn like the polygon seen along its own Newell normal.
        std::vector<glm::dvec2> local;
        for (const auto& q : poly3) local.push_back({glm::dot(q - origin, e1), glm::dot(q - origin, e2)});
        expectExactCover(local, tris, signedArea(local) > 0, round % 10 == 9 ? "comb" : "star");
    }
}
