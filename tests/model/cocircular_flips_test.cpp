#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "model/cocircular_flips.h"
#include "model/delaunay2d.h"
#include "model/outline_index.h"

namespace zelt {
namespace {

bool hasEdge(const TriangleList& t, std::uint32_t a, std::uint32_t b)
{
    for (const auto& x : t)
        for (int k = 0; k < 3; ++k)
            if (undirectedKey(x[std::size_t(k)], x[std::size_t((k + 1) % 3)]) == undirectedKey(a, b)) return true;
    return false;
}

TEST(FlipNearCocircular, SquareTakesTheDiagonalOfEqualHeights)
{
    const PlanePoints p = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        const char* what;
        std::vector<double> heights;
        bool tieBreak;
        std::uint32_t a, b;  // the diagonal expected
    };
    const std::vector<Case> cases = {
        {"0-2 equal", {5, 1, 5, 3}, false, 0, 2},
        {"1-3 equal", {1, 5, 3, 5}, false, 1, 3},
        {"all equal, tie-break: the smallest u, then v", {2, 2, 2, 2}, true, 0, 2},
    };
    for (const auto& c : cases)
        for (const TriangleList& start : {TriangleList{{0, 1, 2}, {0, 2, 3}}, TriangleList{{0, 1, 3}, {1, 2, 3}}}) {
            TriangleList t = start;
            flipNearCocircular(t, p, c.heights, {}, 1e-6, c.tieBreak);
            EXPECT_TRUE(hasEdge(t, c.a, c.b)) << c.what;
        }
    TriangleList t{{0, 1, 2}, {0, 2, 3}};
    EXPECT_EQ(flipNearCocircular(t, p, {2, 2, 2, 2}, {}, 1e-6, false), 0u);
}

TEST(FlipNearCocircular, RefusalsLeaveTheTriangles)
{
    const PlanePoints square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const PlanePoints kite = {{0, 0}, {1, 0}, {3, 3}, {0, 1}};
    const TriangleList start{{0, 1, 2}, {0, 2, 3}};
    struct Case {
        const char* what;
        PlanePoints points;
        std::vector<double> heights;
        EdgeList constraints;
    };
    const std::vector<Case> cases = {
        {"not cocircular", kite, {0, 9, 0, 9}, {}},
        {"constrained", square, {0, 9, 0, 9}, {{2, 0}}},
        {"heights one short", square, {0, 9, 0}, {}},
    };
    for (const auto& c : cases) {
        TriangleList t = start;
        EXPECT_EQ(flipNearCocircular(t, c.points, c.heights, c.constraints, 1e-6, false), 0u) << c.what;
        EXPECT_EQ(t, start) << c.what;
    }
    // An edge shared by three triangles is never flipped.
    const PlanePoints fan = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, -3}};
    TriangleList three{{0, 1, 2}, {0, 2, 3}, {2, 0, 4}};
    EXPECT_EQ(flipNearCocircular(three, fan, {0, 9, 0, 9, 0}, {}, 1e-6, false), 0u);
}

// The form that reads the triangulation's twins makes the flips of the one with the edge table, in the same
// order: the same triangles, corner for corner, and the same count. Grids flip almost every cell, in chains
// that reach across rounds; points a little off the grid flip where they stay within the tolerance.
TEST(FlipNearCocircular, TwinsGiveTheFlipsOfTheEdgeTable)
{
    struct Case {
        const char* what;
        double offGrid;  // largest move off the grid point, in cells
        bool flatRows;   // heights equal along each row, so that most quads tie
        bool tieBreak;
    };
    for (const Case& c : std::vector<Case>{{"exact grid", 0, false, true},
                                           {"exact grid, ties", 0, true, true},
                                           {"exact grid, no tie-break", 0, false, false},
                                           {"nearly on the grid", 3e-7, false, true}}) {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> move(-c.offGrid, c.offGrid), jitter(-0.5e-6, 0.5e-6);
        PlanePoints plan, jittered;
        std::vector<double> heights;
        for (int j = 0; j < 60; ++j)
            for (int i = 0; i < 70; ++i) {
                const double x = i + move(rng), y = j + move(rng);
                plan.push_back({x, y});
                jittered.push_back({x + jitter(rng), y + jitter(rng)});
                heights.push_back(c.flatRows ? double(j % 3) : std::sin(x / 7) * std::cos(y / 5) + 0.01 * x);
            }
        std::vector<std::int32_t> twins;
        TriangleList viaTwins = delaunay2d(jittered, &twins);
        TriangleList viaTable = viaTwins;
        const std::size_t table = flipNearCocircular(viaTable, plan, heights, {}, 1e-6, c.tieBreak);
        const std::size_t twinned = flipNearCocircular(viaTwins, twins, plan, heights, 1e-6, c.tieBreak);
        EXPECT_GT(table, 0u) << c.what;
        EXPECT_EQ(twinned, table) << c.what;
        EXPECT_EQ(viaTwins, viaTable) << c.what;
    }
}

// The triangles with their smallest corner first, in order.
TriangleList asSet(TriangleList tris)
{
    for (auto& t : tris) std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    std::sort(tris.begin(), tris.end());
    return tris;
}

// Which of an edge's two triangles comes first does not change the flips: the triangulation numbered backwards
// (its twins renumbered with it) ends in the same triangles, through both forms. The quads here are not
// symmetric, so their corners lie at unlike distances from one another, and their in-circle values lie on
// both sides of the tolerance.
TEST(FlipNearCocircular, TheTrianglesNumberingDoesNotChangeTheFlips)
{
    struct Case {
        const char* what;
        int rings;          // circles of points at random angles round one centre
        int perRing;
        double radialNoise;  // relative to the radius
        unsigned seed;
    };
    for (const Case& c : std::vector<Case>{{"one ring", 1, 400, 2e-6, 3},
                                           {"rings", 6, 120, 2e-6, 5},
                                           {"rings, finer noise", 6, 120, 5e-7, 7}}) {
        std::mt19937 rng(c.seed);
        std::uniform_real_distribution<double> angle(0, 6.283185307179586), unit(-1, 1);
        PlanePoints plan;
        std::vector<double> heights;
        for (int r = 1; r <= c.rings; ++r)
            for (int k = 0; k < c.perRing; ++k) {
                const double a = angle(rng), radius = 10.0 * r * (1 + c.radialNoise * unit(rng));
                plan.push_back({radius * std::cos(a), radius * std::sin(a)});
                heights.push_back(unit(rng));
            }
        std::vector<std::int32_t> twins;
        const TriangleList forwards = delaunay2d(plan, &twins);
        const std::size_t count = forwards.size();
        TriangleList backwards(forwards.rbegin(), forwards.rend());
        std::vector<std::int32_t> backTwins(twins.size(), -1);
        for (std::size_t side = 0; side < twins.size(); ++side)
            if (twins[side] >= 0) {
                const auto twin = std::size_t(twins[side]);
                backTwins[3 * (count - 1 - side / 3) + side % 3] = std::int32_t(3 * (count - 1 - twin / 3) + twin % 3);
            }
        TriangleList viaTable = forwards, viaTableBack = backwards, viaTwins = forwards, viaTwinsBack = backwards;
        EXPECT_GT(flipNearCocircular(viaTable, plan, heights, {}, 1e-6, true), 0u) << c.what;
        flipNearCocircular(viaTableBack, plan, heights, {}, 1e-6, true);
        flipNearCocircular(viaTwins, twins, plan, heights, 1e-6, true);
        flipNearCocircular(viaTwinsBack, backTwins, plan, heights, 1e-6, true);
        EXPECT_EQ(asSet(viaTableBack), asSet(viaTable)) << c.what;
        EXPECT_EQ(asSet(viaTwins), asSet(viaTable)) << c.what;
        EXPECT_EQ(asSet(viaTwinsBack), asSet(viaTable)) << c.what;
    }
}

TEST(OutlineIndex, InsideAndNearTests)
{
    const PlaneSegments square = {{{0, 0}, {4, 0}}, {{4, 0}, {4, 4}}, {{4, 4}, {0, 4}}, {{0, 4}, {0, 0}},
                                  {{1, 1}, {2, 1}}, {{2, 1}, {2, 2}}, {{2, 2}, {1, 2}}, {{1, 2}, {1, 1}}};
    OutlineIndex index;
    index.build(square);
    struct Case {
        glm::dvec2 p;
        bool inside;
    };
    for (const Case& c : std::vector<Case>{{{3, 3}, true}, {{1.5, 1.5}, false}, {{5, 2}, false}, {{2, -1}, false},
                                           {{2, 5}, false}, {{3, 1}, true}})
        EXPECT_EQ(index.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_TRUE(index.isNear({2, 0}, 0.0));
    EXPECT_TRUE(index.isNear({2, -0.5}, 0.5));
    EXPECT_FALSE(index.isNear({2, -0.6}, 0.5));
    EXPECT_FALSE(pointInOutline({1, 1}, {}));
    // A point on a horizontal segment's line: that segment does not count.
    EXPECT_EQ(pointInOutline({3, 1}, square), true);
}

}  // namespace
}  // namespace zelt
