#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "model/plane_predicates.h"
#include "surface_fixture.h"

namespace zelt {
namespace {

std::multiset<std::array<std::uint32_t, 3>> canonical(const TriangleList& t)
{
    std::multiset<std::array<std::uint32_t, 3>> out;
    for (auto x : t) {
        std::sort(x.begin(), x.end());
        out.insert(x);
    }
    return out;
}

TEST(SurfaceTriangulate, RandomSurfacesKeepTheirTrianglesAndOutline)
{
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        Surface3d s = test::randomSurface(seed, 300);
        ASSERT_TRUE(s.triangulate(0.25)) << seed;
        const auto first = canonical(s.triangles);
        // The outline is the edges used once.
        std::map<std::uint64_t, int> uses;
        for (const auto& t : s.triangles)
            for (int k = 0; k < 3; ++k) ++uses[undirectedKey(t[std::size_t(k)], t[std::size_t((k + 1) % 3)])];
        std::size_t once = 0;
        for (const auto& [key, n] : uses) once += n == 1;
        EXPECT_EQ(s.boundaryEdges.size(), once) << seed;
        for (const auto& e : s.boundaryEdges) EXPECT_EQ(uses[undirectedKey(e[0], e[1])], 1) << seed;
        for (const auto& t : s.triangles)
            EXPECT_GT(orient2d({s.baseVertices[t[0]]}, {s.baseVertices[t[1]]}, {s.baseVertices[t[2]]}), 0) << seed;
        ASSERT_TRUE(s.triangulate(0.25)) << seed;
        EXPECT_EQ(canonical(s.triangles), first) << seed;
    }
}

TEST(SurfaceTriangulate, FailuresLeaveTheRecordAsItWas)
{
    struct Case {
        const char* what;
        Surface3d s;
    };
    Surface3d noOutline = test::flatGrid(4, 1.0);
    noOutline.boundaryEdges.resize(2);
    Surface3d twoOwn = test::flatGrid(4, 1.0);
    twoOwn.breakStart = 2;
    twoOwn.breakLines = {{glm::dvec3(0, 0, 0), glm::dvec3(1, 1, 0)}};
    Surface3d allAbsorbed = test::flatGrid(2, 1.0);  // every vertex goes into the line: too few are left
    allAbsorbed.breakLines = {{glm::dvec3(-5, 0.5, 0), glm::dvec3(5, 0.5, 0)}};
    allAbsorbed.snapDistance = 10;
    allAbsorbed.parkedPoints = {{0.5, 0.5, 0.0}};
    std::vector<Case> cases = {{"fewer than 3 outline segments", noOutline},
                               {"fewer than 3 own vertices", twoOwn},
                               {"fewer than 3 vertices after merging", allAbsorbed}};
    for (auto& c : cases) {
        const std::string before = test::saved(c.s);
        EXPECT_FALSE(c.s.triangulate(0.25)) << c.what;
        EXPECT_EQ(test::saved(c.s), before) << c.what;
    }
}

// The vertices a lone break line adds, in order along it.
std::vector<glm::dvec3> breakVertices(const Surface3d& s)
{
    return {s.baseVertices.begin() + s.breakStart, s.baseVertices.end()};
}

TEST(SurfaceTriangulate, BreakLinesAreSampledAtTheirSpacing)
{
    struct Case {
        const char* what;
        double cell, length, spacing;
    };
    // Vertices far apart so that the line crosses no old edge; the surface's spacing decides the sampling.
    for (const Case& c : {Case{"1 m at 0.25", 10.0, 1.0, 0.2}, Case{"10 km at 0.25", 4000.0, 10000.0, 0.5}}) {
        Surface3d s = test::flatGrid(5, c.cell);
        s.gridSpacing = 0.25;
        const double y = c.cell * 0.3, x0 = c.cell * 0.2;
        s.breakLines = {{glm::dvec3(x0, y, 0), glm::dvec3(x0 + c.length, y, 0)}};
        ASSERT_TRUE(s.triangulate(0.25)) << c.what;
        const auto line = breakVertices(s);
        ASSERT_GE(line.size(), 2u) << c.what;
        for (std::size_t k = 1; k < line.size(); ++k)
            ASSERT_NEAR(glm::length(line[k] - line[k - 1]), c.spacing, 1e-6 * c.length) << c.what << " at " << k;
        EXPECT_NEAR(glm::length(line.back() - line.front()), c.length, 1e-9 * c.length) << c.what;
    }
}

TEST(SurfaceTriangulate, AbsorbedPointsComeBackBitExact)
{
    Surface3d s = test::gridSurface(6, 1.0, [](double x, double y) { return 0.1 * x + 0.37 * y; });
    const glm::dvec3 near = s.baseVertices[2 * 6 + 2];  // (2, 2)
    s.breakLines = {{glm::dvec3(0.5, 2.1, 1.0), glm::dvec3(4.5, 2.1, 1.0)}};
    s.snapDistance = 0.2;
    ASSERT_TRUE(s.triangulate(0.25));
    EXPECT_TRUE(std::count(s.parkedPoints.begin(), s.parkedPoints.end(), near) == 1);
    EXPECT_TRUE(std::find(s.baseVertices.begin(), s.baseVertices.begin() + s.breakStart, near) ==
                s.baseVertices.begin() + s.breakStart);
    s.breakLines.clear();
    s.snapDistance = 0;
    ASSERT_TRUE(s.triangulate(0.25));
    EXPECT_EQ(s.breakStart, -1);
    EXPECT_TRUE(s.parkedPoints.empty());
    EXPECT_EQ(std::count(s.baseVertices.begin(), s.baseVertices.end(), near), 1);
}

TEST(SurfaceTriangulate, BreakLineBecomesEdgesAndTrianglesStayCounterClockwise)
{
    Surface3d s = test::gridSurface(9, 1.0, [](double x, double) { return x > 4 ? 1.0 : 0.0; });
    s.breakLines = {{glm::dvec3(0.3, 0.2, 0), glm::dvec3(7.7, 7.9, 0)}};
    ASSERT_TRUE(s.triangulate(0.25));
    std::set<std::uint64_t> edges;
    for (const auto& t : s.triangles) {
        EXPECT_GT(orient2d({s.baseVertices[t[0]]}, {s.baseVertices[t[1]]}, {s.baseVertices[t[2]]}), 0);
        for (int k = 0; k < 3; ++k) edges.insert(undirectedKey(t[std::size_t(k)], t[std::size_t((k + 1) % 3)]));
    }
    const auto first = std::uint32_t(s.breakStart);
    for (auto k = first + 1; k < s.baseVertices.size(); ++k) EXPECT_TRUE(edges.count(undirectedKey(k - 1, k))) << k;
    EXPECT_NEAR(test::planArea(s), 64.0, 1e-9);
}

TEST(SurfaceTriangulate, ConcaveOutlinesAndHolesDoNotFillIn)
{
    // A 9 x 9 grid with a notch cut into one side and a hole in the middle.
    Surface3d s = test::flatGrid(9, 1.0);
    std::vector<std::array<std::uint32_t, 3>> kept;
    for (const auto& t : s.triangles) {
        const auto c = (s.baseVertices[t[0]] + s.baseVertices[t[1]] + s.baseVertices[t[2]]) / 3.0;
        const bool notch = c.x > 3 && c.x < 5 && c.y > 4;
        const bool hole = c.x > 5 && c.x < 7 && c.y > 1 && c.y < 3;
        if (!notch && !hole) kept.push_back(t);
    }
    s.triangles = kept;
    s.rebuildBoundaryEdges();
    const double area = test::planArea(s);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(s.triangulate(0.25));
        EXPECT_NEAR(test::planArea(s), area, 1e-9) << round;
    }
}

}  // namespace
}  // namespace zelt
