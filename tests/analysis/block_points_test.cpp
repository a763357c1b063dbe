// A block's points in plan order as float comparisons give it (both zeros equal, points without x or z dropped),
// and the first point of each weld cell.
#include "analysis/block_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <tuple>

namespace zelt {
namespace {

TEST(BlockPoints, PlanOrderIsTheOrderOfFloatComparisons)
{
    std::mt19937 random(7);
    const float specials[] = {0.0f, -0.0f, 1e-40f, -1e-40f, 3.5f, -3.5f, 1e30f, -1e30f, 412345.5f};
    std::vector<OctPoint> points;
    std::uniform_int_distribution<int> pick(0, 8), coarse(-3, 3);
    for (int i = 0; i < 20000; ++i) {
        // Few distinct values, so equal x, equal (x, y) and equal (x, y, z) all occur often.
        const float x = i % 3 ? float(coarse(random)) * 0.5f : specials[pick(random)];
        const float y = i % 5 ? float(coarse(random)) : specials[pick(random)];
        const float z = float(coarse(random));
        points.push_back({x, y, z, std::uint8_t(i), 0, 0, 255});
    }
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
            const auto kx = std::uint32_t(std::uint64_t(std::llround(double(points[i].x) / c.weld)));
            const auto ky = std::uint32_t(std::uint64_t(std::llround(double(points[i].y) / c.weld)));
            if (seen.insert((std::uint64_t(kx) << 32) | ky).second) expected.push_back(i);
        }
        EXPECT_EQ(hgrid::firstOfEachWeldCell(points, c.weld), expected) << c.name;
    }
}

}  // namespace
}  // namespace zelt
