// A block's points in plan order as float comparisons give it (both zeros equal, points without x or z dropped),
// and the first point of each weld cell.
#include "analysis/block_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <random>
#include <set>
#include <tuple>

namespace zelt {
namespace {

TEST(BlockPoints, PlanOrderIsTheOrderOfFloatComparisons)
{
    std::mt19937 random(7);
    // Both zeros and two values below the normal float range are here because an order taken from
    // the bits instead of from comparisons goes wrong first on signs and near zero. The upper
    // bound 8 of pick below is the last index of this array, so both change together.
    const float specials[] = {0.0f, -0.0f, 1e-40f, -1e-40f, 3.5f, -3.5f, 1e30f, -1e30f, 412345.5f};
    std::vector<OctPoint> points;
    std::uniform_int_distribution<int> pick(0, 8), coarse(-3, 3);
    for (int i = 0; i < 20000; ++i) {
        // Few distinct values, so equal x, equal (x, y) and equal (x, y, z) all occur often.
        const float x = i % 3 ? float(coarse(random)) * 0.5f : specials[pick(random)];
        const float y = i % 5 ? float(coarse(random)) : specials[pick(random)];
        const float z = float(coarse(random));
        // The low byte of i travels with the position, so points at the same place can still be
        // told apart when the contents are compared at the end.
        points.push_back({x, y, z, std::uint8_t(i), 0, 0, 255});
    }
    // The first two must vanish, one for its x and one for its z. The plain point after them must
    // stay, so dropping a point may not cut off what follows it.
    points.push_back({std::nanf(""), 1, 1});
    points.push_back({1, 1, std::nanf("")});
    points.push_back({1, 1, 1});

    std::vector<OctPoint> expected;
    for (const OctPoint& p : points)
        if (!std::isnan(p.x) && !std::isnan(p.z)) expected.push_back(p);
    auto floatLess = [](const OctPoint& a, const OctPoint& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    };
    // This order is only one of several valid ones, since points with equal x, y and z may come
    // out in any sequence. The loop below therefore asks that neither point is less than the
    // other, not that they are the same point.
    std::stable_sort(expected.begin(), expected.end(), floatLess);

    std::vector<OctPoint> sorted = points;
    hgrid::sortPointsByPlan(sorted);
    ASSERT_EQ(sorted.size(), expected.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        ASSERT_FALSE(floatLess(sorted[i], expected[i]) || floatLess(expected[i], sorted[i])) << "at " << i;
        if (i) { ASSERT_FALSE(floatLess(sorted[i], sorted[i - 1])) << "at " << i; }
    }
    // Nothing lost or doubled: the same multiset of whole points.
    auto all = [](const std::vector<OctPoint>& v) {
        // The tuple compares 0.0f and -0.0f as equal, just as floatLess does, and the byte r
        // catches a point that was replaced by another one at the same position.
        std::multiset<std::tuple<float, float, float, int>> out;
        for (const OctPoint& p : v) out.insert({p.x, p.y, p.z, p.r});
        return out;
    };
    EXPECT_TRUE(all(sorted) == all(expected));
}

TEST(BlockPoints, EachWeldCellKeepsItsFirstPointInPlanOrder)
{
    // Grids whose points stray within a cell, doubled points, several x in one cell column, negative and far
    // coordinates (cell numbers past 32 bits take the one-set way).
    struct Case {
        const char* name;
        double origin, spacing, stray, weld;
    } cases[] = {
        {"exact grid", 0, 1, 0, 0.05},
        {"points half way between cell centres", -10, 0.5, 0, 1},
        {"strays within a cell", -40, 0.5, 0.02, 0.05},
        {"cells wider than the spacing", 10, 0.3, 0.1, 0.4},
        {"far from the origin", 3.0e6, 1, 0.01, 0.0001},
    };
    for (const Case& c : cases) {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> stray(-c.stray, c.stray);
        std::vector<OctPoint> points;
        // Node (i, j) gets 1 + (i * j) % 3 points, so node (1, 2) gets three. The copy number is
        // the height, which makes copy 0 the first in plan order where the copies share x and y.
        for (int i = 0; i < 60; ++i)
            for (int j = 0; j < 50; ++j)
                for (int copy = 0; copy < 1 + (i * j) % 3; ++copy)
                    points.push_back({float(c.origin + i * c.spacing + stray(random)), float(c.origin + j * c.spacing + stray(random)),
                                      float(copy)});
        std::shuffle(points.begin(), points.end(), random);
        hgrid::sortPointsByPlan(points);
        std::vector<std::uint32_t> expected;
        std::set<std::uint64_t> seen;
        for (std::uint32_t i = 0; i < points.size(); ++i) {
            // A cell number is the quotient rounded to nearest, halves away from zero: with weld
            // 1, x = -9.5 falls in cell -10 together with x = -10. Only the low 32 bits are kept,
            // so 3.0e6 / 0.0001 = 30000000000 becomes 4230196224.
            const auto kx = std::uint32_t(std::uint64_t(std::llround(double(points[i].x) / c.weld)));
            const auto ky = std::uint32_t(std::uint64_t(std::llround(double(points[i].y) / c.weld)));
            // The insert succeeds only for a key not seen before, so the lowest index in the
            // sorted points stands for its cell and expected rises.
            if (seen.insert((std::uint64_t(kx) << 32) | ky).second) expected.push_back(i);
        }
        EXPECT_EQ(hgrid::firstOfEachWeldCell(points, c.weld), expected) << c.name;
    }
}

// The vertices sortPointsByPlan and firstOfEachWeldCell make of the points.
std::vector<std::array<double, 3>> sortedAndWelded(std::vector<OctPoint> points, double weld)
{
    // The points are taken by value, so the caller keeps its own order. The sort has to come
    // first, because the indices picked below refer to the sorted points.
    hgrid::sortPointsByPlan(points);
    std::vector<std::array<double, 3>> out;
    for (const std::uint32_t i : hgrid::firstOfEachWeldCell(points, weld))
        out.push_back({double(points[i].x), double(points[i].y), double(points[i].z)});
    return out;
}

TEST(BlockPoints, GridNodesTakeThePlanOrderWithoutASortOnlyWhenEachNodeIsItsOwnVertex)
{
    // Uneven columns and rows round zero, read in a shuffled order.
    const float xs[] = {-7.5f, -2.25f, 0.0f, 1.0f, 3.5f, 10.0f}, ys[] = {-1.0f, 0.5f, 2.0f, 2.75f, 9.0f};
    // Both lists must stay ascending and free of repeats, since they are compared directly with
    // the columns and rows found.
    std::vector<OctPoint> grid;
    for (const float x : xs)
        for (const float y : ys) grid.push_back({x, y, x * 0.25f - y, 0, 0, 0, 255});
    std::shuffle(grid.begin(), grid.end(), std::mt19937(3));
    // The closest two rows are 0.75 apart and the closest columns 1.0, so at this weld each node
    // of the unchanged grid has a cell of its own.
    const double weld = 0.05;
    struct Case {
        const char* name;
        std::function<void(std::vector<OctPoint>&)> change;
        bool taken;
    };
    // The grid has 6 x 5 = 30 nodes, and each refused case breaks one condition. A repeated node
    // leaves 29 distinct places among 30 points, and the shifted node adds a seventh column
    // holding a single point.
    const Case cases[] = {
        {"the complete grid", [](std::vector<OctPoint>&) {}, true},
        {"one node twice", [&](std::vector<OctPoint>& g) { g[4] = g[9]; }, false},
        {"one node missing", [](std::vector<OctPoint>& g) { g.pop_back(); }, false},
        {"a node off the grid", [](std::vector<OctPoint>& g) { g[5].x += 0.01f; }, false},
        {"a height that is not a number", [](std::vector<OctPoint>& g) { g[2].z = std::nanf(""); }, false},
        {"the negative zero", [](std::vector<OctPoint>& g) {
             // The whole column changes sign together, so the grid stays complete and only the
             // sign of zero can cause the refusal.
             for (OctPoint& p : g)
                 if (p.x == 0) p.x = -0.0f;
         }, false},
        {"two columns in one weld cell", [](std::vector<OctPoint>& g) {
             // 0.02 / 0.05 = 0.4 rounds to cell 0, where the column at x = 0 already lies, so two
             // nodes of a row would become one vertex.
             for (OctPoint& p : g)
                 if (p.x == 1.0f) p.x = 0.02f;
         }, false},
    };
    for (const Case& c : cases) {
        std::vector<OctPoint> points = grid;
        c.change(points);
        hgrid::GridNodes nodes;
        ASSERT_EQ(hgrid::gridNodesInPlanOrder(points, weld, nodes), c.taken) << c.name;
        if (!c.taken) continue;
        std::vector<std::array<double, 3>> vertices;
        // The indices in nodes.point refer to the points in their shuffled order, so they are
        // looked up in the vector that was passed in, not in a sorted one.
        for (const std::uint32_t i : nodes.point) vertices.push_back({double(points[i].x), double(points[i].y), double(points[i].z)});
        EXPECT_EQ(nodes.xs, std::vector<float>(std::begin(xs), std::end(xs)));
        EXPECT_EQ(nodes.ys, std::vector<float>(std::begin(ys), std::end(ys)));
        const std::vector<std::array<double, 3>> expected = sortedAndWelded(points, weld);
        ASSERT_EQ(vertices.size(), expected.size()) << c.name;
        // Exact equality is right here, because both sides widen the same floats to double without
        // rounding.
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(vertices[i], expected[i]) << c.name << " at " << i;
    }
}

}  // namespace
}  // namespace zelt
