#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "model/delaunay2d.h"
#include "model/plane_predicates.h"

namespace zelt {
namespace {

double area(const PlanePoints& p, const TriangleList& t)
{
    double a = 0;
    for (const auto& x : t) a += 0.5 * orient2d(p[x[0]], p[x[1]], p[x[2]]);
    return a;
}

TEST(Delaunay2d, DegenerateInputsGiveNoTriangles)
{
    const std::vector<PlanePoints> cases = {
        {},
        {{0, 0}, {1, 1}},
        {{0, 0}, {1, 1}, {2, 2}},
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {-5, 0}},
        {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
    };
    for (const auto& c : cases) EXPECT_TRUE(delaunay2d(c).empty()) << c.size() << " points";
}

TEST(Delaunay2d, ClockwiseInputGivesOneCounterClockwiseTriangle)
{
    const PlanePoints p = {{0, 0}, {0, 1}, {1, 0}};
    const TriangleList t = delaunay2d(p);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_GT(orient2d(p[t[0][0]], p[t[0][1]], p[t[0][2]]), 0);
}

TEST(Delaunay2d, SquareCornersCoverTheSquare)
{
    const PlanePoints p = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const TriangleList t = delaunay2d(p);
    EXPECT_EQ(t.size(), 2u);
    EXPECT_DOUBLE_EQ(area(p, t), 1.0);
}

TEST(Delaunay2d, ExactDuplicatesAreLeftOutOfEveryTriangle)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(0, 10);
    PlanePoints once(200);
    for (auto& q : once) q = {d(rng), d(rng)};
    PlanePoints twice = once;
    twice.insert(twice.end(), once.begin(), once.begin() + 50);
    const TriangleList a = delaunay2d(once), b = delaunay2d(twice);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_NEAR(area(once, a), area(twice, b), 1e-9);
    // Each duplicated position appears in the triangles under one index only.
    std::vector<int> used(twice.size(), 0);
    for (const auto& t : b)
        for (auto v : t) used[v] = 1;
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(used[i] + used[200 + i], 1) << i;
}

}  // namespace
}  // namespace zelt
