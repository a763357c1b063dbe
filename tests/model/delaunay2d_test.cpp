/*
 * Feeds delaunay2d random, tied, repeated and degenerate points and checks the triangles by count,
 * signed area, shared sides and order. The small tests state their expected result outright. The
 * last test takes the larger inputs from orderCases() and compares the answer, triangle by
 * triangle, with reference::delaunay2d. The random engines have fixed seeds, so a failure repeats
 * with the same points.
 */
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "model/delaunay2d.h"
#include "model/delaunay2d_reference.h"
#include "model/plane_predicates.h"

namespace zelt {
namespace {

// Sums signed areas: a clockwise triangle counts negative, so a flipped triangle lowers the total
// instead of passing unnoticed.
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
    // These corners turn clockwise (orient2d is -1), so a triangle that kept the input order would
    // fail the sign check below.
    const PlanePoints p = {{0, 0}, {0, 1}, {1, 0}};
    const TriangleList t = delaunay2d(p);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_GT(orient2d(p[t[0][0]], p[t[0][1]], p[t[0][2]]), 0);
}

TEST(Delaunay2d, SquareCornersCoverTheSquare)
{
    // The four corners lie on one circle, so either diagonal is a valid answer; only the count and
    // the covered area are checked.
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
    // Point 200 + i repeats point i for i below 50, which the index sums at the end rely on.
    twice.insert(twice.end(), once.begin(), once.begin() + 50);
    const TriangleList a = delaunay2d(once), b = delaunay2d(twice);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_NEAR(area(once, a), area(twice, b), 1e-9);
    // Each duplicated position appears in the triangles under one index only.
    std::vector<int> used(twice.size(), 0);
    for (const auto& t : b)
        for (auto v : t) used[v] = 1;
    // Either index may be the one kept. A sum of 2 would mean both are in use, 0 that the position
    // was lost.
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(used[i] + used[200 + i], 1) << i;
}

struct OrderCase {
    const char* name;
    PlanePoints points;
};

std::vector<OrderCase> orderCases()
{
    // One engine serves all the cases in turn, so a draw added or removed here changes the points
    // of the random cases after it.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<OrderCase> cases;
    PlanePoints random(20000);
    for (auto& q : random) q = {1000 * unit(rng), 1000 * unit(rng)};
    cases.push_back({"random", random});
    // A regular grid: each ring about the seed circle's centre holds 4 or 8 points at one distance.
    PlanePoints grid;
    // Steps of 0.5 are exact in binary, so the rows are exactly collinear and the ties are real
    // ones: 150 x 120 = 18000 points.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 150; ++x) grid.push_back({0.5 * x, 0.5 * y});
    cases.push_back({"grid", grid});
    PlanePoints holes;  // the grid with cells missing and its rows shuffled
    for (const auto& q : grid)
        if (unit(rng) > 0.2) holes.push_back(q);
    std::shuffle(holes.begin(), holes.end(), rng);
    cases.push_back({"grid with missing cells, shuffled", holes});
    PlanePoints repeated = random;  // repeats apart in the input, and runs of one point
    repeated.resize(5000);
    // The index is drawn from the first 5000 points only, although the list grows while the loop
    // runs.
    for (int k = 0; k < 3000; ++k) repeated.push_back(repeated[std::size_t(rng() % 5000)]);
    for (int k = 0; k < 50; ++k) repeated.push_back(repeated[7]);
    std::shuffle(repeated.begin(), repeated.end(), rng);
    cases.push_back({"repeated points", repeated});
    PlanePoints gridRepeats = grid;
    // 4000 points are 26 whole rows of 150 and 100 points of the next row.
    gridRepeats.insert(gridRepeats.end(), grid.begin(), grid.begin() + 4000);
    cases.push_back({"grid with repeats", gridRepeats});
    PlanePoints circle;  // all on one circle about the seed centre, with its centre
    for (int k = 0; k < 720; ++k) circle.push_back({std::cos(k * 0.5 * M_PI / 180), std::sin(k * 0.5 * M_PI / 180)});
    circle.push_back({0, 0});
    cases.push_back({"cocircular", circle});
    PlanePoints line;  // collinear points and a few beside the line
    // k % 1000 runs through the same 1000 positions three times, so this line also holds repeats.
    for (int k = 0; k < 3000; ++k) line.push_back({double(k % 1000), 0.5 * double(k % 1000)});
    line.push_back({10, 300});
    line.push_back({900, -40});
    cases.push_back({"collinear", line});
    PlanePoints flat;
    for (int k = 0; k < 500; ++k) flat.push_back({double(k), 2.0 * k});
    cases.push_back({"all collinear", flat});
    return cases;
}

TEST(Delaunay2d, TwinsNameTheNeighbourAcrossEachSide)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 100);
    PlanePoints p(2000);
    for (auto& q : p) q = {u(rng), u(rng)};
    std::vector<std::int32_t> twins;
    const TriangleList t = delaunay2d(p, &twins);
    ASSERT_EQ(twins.size(), 3 * t.size());
    // Asking for the twins must not change the triangles or their order.
    EXPECT_EQ(t, delaunay2d(p));
    std::size_t hull = 0;
    // Side h belongs to triangle h / 3 and runs from corner h % 3 to the next one: h = 7 is
    // triangle 2, from its corner 1 to its corner 2. A negative twin marks a hull side.
    for (std::size_t h = 0; h < twins.size(); ++h) {
        const auto& tri = t[h / 3];
        const std::uint32_t a = tri[h % 3], b = tri[(h + 1) % 3];
        if (twins[h] < 0) {
            ++hull;
            continue;
        }
        const auto g = std::size_t(twins[h]);
        ASSERT_EQ(std::size_t(twins[g]), h);
        EXPECT_EQ(t[g / 3][g % 3], b);
        EXPECT_EQ(t[g / 3][(g + 1) % 3], a);
    }
    // A plane triangulation of V points with H on the hull has 2V - H - 2 triangles.
    EXPECT_EQ(t.size(), 2 * p.size() - hull - 2);
    // twins still holds the entries of the large run, so this checks that an input without
    // triangles clears it.
    EXPECT_TRUE(delaunay2d({{0, 0}, {1, 1}}, &twins).empty());
    EXPECT_TRUE(twins.empty());
}

TEST(Delaunay2d, GivesTheTrianglesOfTheSweepInItsFirstOrder)
{
    for (const auto& c : orderCases()) {
        const TriangleList expected = reference::delaunay2d(c.points), got = delaunay2d(c.points);
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        std::size_t differ = 0;
        // Counts the differences, so that a change of order reports one number and not thousands
        // of failures. The comparison includes which corner each triangle starts with.
        for (std::size_t t = 0; t < got.size(); ++t) differ += got[t] != expected[t];
        EXPECT_EQ(differ, 0u) << c.name << ": " << got.size() << " triangles";
    }
}

}  // namespace
}  // namespace zelt
