/*
 * Triangulates point sets, forces constraint edges in with insertConstraintEdges and checks that
 * the triangles stay counter-clockwise and hold the edges they should. Helpers reduce a triangle
 * list to edge keys or to sorted, rotated triangles, so results compare whatever order the flips
 * left. One test gives the same start to a reference version and expects the same set of
 * triangles; the last exercises SegmentCellGrid alone.
 */
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "model/constraint_edges.h"
#include "model/constraint_edges_reference.h"
#include "model/plane_predicates.h"

namespace zelt {
namespace {

// Two triangles that share an edge run along it in opposite directions; the undirected key makes
// both one entry, so a lookup works with the ends in either order.
std::set<std::uint64_t> edgeSet(const TriangleList& t)
{
    std::set<std::uint64_t> e;
    for (const auto& x : t)
        for (int k = 0; k < 3; ++k) e.insert(undirectedKey(x[std::size_t(k)], x[std::size_t((k + 1) % 3)]));
    return e;
}

// Sums absolute areas, so a reversed triangle adds to the total instead of cancelling; direction
// is left to allCcw.
double area(const PlanePoints& p, const TriangleList& t)
{
    double a = 0;
    for (const auto& x : t) a += 0.5 * std::fabs(orient2d(p[x[0]], p[x[1]], p[x[2]]));
    return a;
}

bool allCcw(const PlanePoints& p, const TriangleList& t)
{
    return std::all_of(t.begin(), t.end(), [&](const auto& x) { return orient2d(p[x[0]], p[x[1]], p[x[2]]) > 0; });
}

// A zero orientation holds along the whole infinite line, so the box test limits q to the stretch
// between a and b. The ends themselves count as on the segment.
bool onSegment(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& q)
{
    return orient2d(a, b, q) == 0 && q.x >= std::min(a.x, b.x) && q.x <= std::max(a.x, b.x) &&
           q.y >= std::min(a.y, b.y) && q.y <= std::max(a.y, b.y);
}

TEST(ConstraintEdges, RandomConstraintsBecomeEdgesTilingTheSameArea)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        std::uniform_real_distribution<double> d(0, 100);
        PlanePoints p(400);
        for (auto& q : p) q = {d(rng), d(rng)};
        TriangleList t = delaunay2d(p);
        const double before = area(p, t);
        std::uniform_int_distribution<std::uint32_t> pick(0, 399);
        EdgeList constraints;
        for (int k = 0; k < 12; ++k) constraints.push_back({pick(rng), pick(rng)});
        insertConstraintEdges(t, p, constraints);
        EXPECT_NEAR(area(p, t), before, 1e-6 * before);
        EXPECT_TRUE(allCcw(p, t));
        const auto edges = edgeSet(t);
        // A constraint through no other vertex that crosses no earlier constraint must be an edge.
        for (std::size_t k = 0; k < constraints.size(); ++k) {
            const auto [a, b] = constraints[k];
            if (a == b) continue;
            bool blocked = false;
            for (std::size_t v = 0; v < p.size() && !blocked; ++v)
                blocked = v != a && v != b && onSegment(p[a], p[b], p[v]);
            // Only constraints inserted before this one can block it, so a later crossing
            // constraint must not take away an earlier edge that was free to form.
            for (std::size_t j = 0; j < k && !blocked; ++j)
                blocked = planSegmentsCross(p[a], p[b], p[constraints[j][0]], p[constraints[j][1]]);
            if (!blocked) {
                EXPECT_TRUE(edges.count(undirectedKey(a, b))) << "round " << round << " constraint " << k;
            }
        }
    }
}

// Point (i, j) has index j * n + i. Small offsets move nodes off the exact lattice: with n = 8,
// index 9 is i = 1, j = 1 and lands at (1.0, 1.001).
PlanePoints grid(int n)
{
    PlanePoints p;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) p.push_back({double(i) + 0.001 * ((i * 7 + j * 3) % 5), double(j) + 0.001 * ((i * 3 + j * 5) % 7)});
    return p;
}

TEST(ConstraintEdges, EdgeCases)
{
    const PlanePoints p = grid(8);
    const TriangleList start = delaunay2d(p);
    struct Case {
        const char* what;
        EdgeList constraints;
        bool changes;
    };
    // The grid has 64 points, so 999 and 1000 lie outside it and those pairs must be ignored. The
    // last case joins index 8 (column 0, row 1) to index 55 (column 7, row 6).
    const std::vector<Case> cases = {
        {"already an edge", {{start[0][0], start[0][1]}}, false},
        {"every pair outside the points", {{0, 999}, {1000, 3}}, false},
        {"equal ends only", {{5, 5}}, false},
        {"across the grid", {{8 * 1 + 0, 8 * 6 + 7}}, true},
    };
    for (const auto& c : cases) {
        TriangleList t = start;
        insertConstraintEdges(t, p, c.constraints);
        EXPECT_EQ(t != start, c.changes) << c.what;
        EXPECT_TRUE(allCcw(p, t)) << c.what;
        if (c.changes) {
            EXPECT_TRUE(edgeSet(t).count(undirectedKey(c.constraints[0][0], c.constraints[0][1]))) << c.what;
        }
    }
}

TEST(ConstraintEdges, ConstraintThroughAVertexEndsWithinItsBudget)
{
    const PlanePoints p = {{0, 0}, {2, 0}, {1, 0}, {1, 1}, {1, -1}, {0.5, 2}, {1.5, -2}};
    TriangleList t = delaunay2d(p);
    insertConstraintEdges(t, p, {{0, 1}});  // passes exactly through point 2
    EXPECT_FALSE(edgeSet(t).count(undirectedKey(0, 1)));
    EXPECT_TRUE(allCcw(p, t));
}

// Each triangle with its smallest corner first, the list sorted: the triangles as a set.
std::vector<std::array<std::uint32_t, 3>> triangleSet(const TriangleList& t)
{
    std::vector<std::array<std::uint32_t, 3>> out;
    // Rotation keeps the direction of the corners, so {5, 2, 9} becomes {2, 9, 5} and a mirrored
    // triangle would still compare as different.
    for (auto x : t) {
        while (x[0] > x[1] || x[0] > x[2]) x = {x[1], x[2], x[0]};
        out.push_back({x[0], x[1], x[2]});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Samples one to a cell at a place inside it, some cells empty, the grid mesh's outline as the constraints: what
// a surface of a sparse selection re-triangulates.
void raggedGridOutline(int n, double keep, double jitter, std::uint32_t seed, PlanePoints& p, EdgeList& outline)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::map<std::pair<int, int>, std::uint32_t> at;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (u(rng) < keep) {
                at[{i, j}] = std::uint32_t(p.size());
                p.push_back({(i + 0.5 + jitter * (u(rng) - 0.5)) * 0.25, (j + 0.5 + jitter * (u(rng) - 0.5)) * 0.25});
            }
    std::map<std::uint64_t, int> uses;
    auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        for (auto [x, y] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) ++uses[undirectedKey(x, y)];
    };
    for (const auto& [cell, a] : at) {
        auto find = [&](int di, int dj) {
            auto it = at.find({cell.first + di, cell.second + dj});
            return it == at.end() ? -1 : std::int64_t(it->second);
        };
        const std::int64_t right = find(1, 0), diag = find(1, 1), top = find(0, 1);
        // Each square of four cells is split along the diagonal from a. With all four corners
        // there are two triangles, with right or top missing one, and without diag none.
        if (right >= 0 && diag >= 0) {
            add(a, std::uint32_t(right), std::uint32_t(diag));
            if (top >= 0) add(a, std::uint32_t(diag), std::uint32_t(top));
        } else if (right < 0 && diag >= 0 && top >= 0) {
            add(a, std::uint32_t(diag), std::uint32_t(top));
        }
    }
    // An inner edge is used by two triangles, an outline edge by one. The key holds one end in its
    // upper 32 bits and the other in the lower 32.
    for (const auto& [key, count] : uses)
        if (count == 1) outline.push_back({std::uint32_t(key >> 32), std::uint32_t(key & 0xffffffffu)});
}

TEST(ConstraintEdges, TheWalkAlongEachConstraintEndsWithTheTrianglesOfLookingAtEveryEdge)
{
    struct Case {
        const char* what;
        PlanePoints points;
        EdgeList constraints;
    };
    std::vector<Case> cases;
    {
        Case c{"random points, random constraints", PlanePoints(600), {}};
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> d(0, 100);
        for (auto& q : c.points) q = {d(rng), d(rng)};
        std::uniform_int_distribution<std::uint32_t> pick(0, 599);
        for (int k = 0; k < 40; ++k) c.constraints.push_back({pick(rng), pick(rng)});
        cases.push_back(c);
    }
    for (const auto& [keep, jitter, seed] : {std::tuple{0.7, 0.9, 1u}, std::tuple{0.9, 0.98, 2u}, std::tuple{0.5, 0.6, 3u}}) {
        Case c{"a ragged grid mesh's outline", {}, {}};
        raggedGridOutline(60, keep, jitter, seed, c.points, c.constraints);
        cases.push_back(c);
    }
    {
        // An exact lattice: constraints along rows and diagonals run through vertices, and they cross each other.
        Case c{"through vertices and across each other", {}, {}};
        for (int j = 0; j < 12; ++j)
            for (int i = 0; i < 12; ++i) c.points.push_back({double(i), double(j)});
        // The index is 12 * row + column: {0, 143} and {11, 132} are the two long diagonals,
        // crossing at (5.5, 5.5), and {5, 137} runs up column 5. {7, 7} has no length.
        c.constraints = {{0, 11}, {0, 143}, {11, 132}, {5, 137}, {12 * 3 + 1, 12 * 8 + 10}, {2, 12 * 11 + 7}, {7, 7}};
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TriangleList start = delaunay2d(c.points);
        TriangleList walked = start, scanned = start;
        insertConstraintEdges(walked, c.points, c.constraints);
        reference::insertConstraintEdges(scanned, c.points, c.constraints);
        // Without a flip both versions would simply return the start, and the next check would
        // prove nothing.
        EXPECT_NE(triangleSet(scanned), triangleSet(start)) << "the case makes flips";
        EXPECT_EQ(triangleSet(walked), triangleSet(scanned));
        EXPECT_TRUE(allCcw(c.points, walked));
    }
}

TEST(SegmentCellGrid, MarksTheWalkAndFindsBoxes)
{
    SegmentCellGrid g;
    // Ten cells each way over a 10 by 10 box make cells of one unit, so the segment at y = 0.5
    // marks the bottom row and the box from y = 1.1 up misses it.
    g.reset(0, 0, 10, 10, 100);
    EXPECT_EQ(g.nx, 10);
    EXPECT_EQ(g.ny, 10);
    g.markSegment({0.5, 0.5}, {9.5, 0.5});
    EXPECT_TRUE(g.anyMarkedIn(4.2, 0.1, 4.3, 0.2));
    EXPECT_FALSE(g.anyMarkedIn(4.2, 1.1, 4.3, 9.0));
    EXPECT_FALSE(g.anyMarkedIn(20, 20, 30, 30));
    // A grid that was not reset must accept a segment and still find nothing.
    SegmentCellGrid empty;
    empty.markSegment({0, 0}, {1, 1});
    EXPECT_FALSE(empty.anyMarkedIn(0, 0, 1, 1));
}

}  // namespace
}  // namespace zelt
