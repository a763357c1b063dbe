// Points within a height band of a triangulated surface: the closed band, shared edges taken once, later
// candidates, the weight tolerance, the grid's last row and column, NaN and points off the grid; and a run of
// many chunks against a plain test of every point against every triangle.
#include "analysis/height_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zelt {
namespace {

// A square 0..10 of two triangles meeting on its diagonal, sloping 0.1 m per metre along x.
TriangleGrid slopedSquare(float cell)
{
    const float a[3] = {0, 0, 0}, b[3] = {10, 0, 1}, c[3] = {10, 10, 1}, d[3] = {0, 10, 0};
    std::vector<GridTriangle> t(2);
    EXPECT_TRUE(makeGridTriangle(a, b, c, t[0]));
    EXPECT_TRUE(makeGridTriangle(a, c, d, t[1]));
    return buildTriangleGrid(std::move(t), cell);
}

std::vector<std::uint32_t> selectOne(const std::vector<OctPoint>& points, const TriangleGrid& grid, float over, float under)
{
    std::vector<std::vector<std::uint32_t>> lists(1);
    selectInBandChunk(0, points.size(), points.size(), lists, points.data(), grid, over, under);
    return lists[0];
}

TEST(HeightBand, EachPointIsDecidedByTheBandOverTheTriangleUnderIt)
{
    const float nan = std::nanf("");
    struct Case {
        OctPoint p;
        float over, under;
        bool selected;
        const char* why;
    };
    const Case cases[] = {
        {{5, 2, 0.5f}, 0.25f, 0.25f, true, "on the plane"},
        {{5, 2, 0.75f}, 0.25f, 0.25f, true, "exactly band over above: closed"},
        {{5, 2, 0.25f}, 0.25f, 0.25f, true, "exactly band under below: closed"},
        {{5, 2, 0.7501f}, 0.25f, 0.25f, false, "just above the band"},
        {{5, 2, 0.2499f}, 0.25f, 0.25f, false, "just below the band"},
        {{4, 4, 0.4f}, 0, 0, true, "on the shared diagonal, both bands 0"},
        {{4, 4, 0.41f}, 0, 0, false, "off the plane with both bands 0"},
        {{10, 10, 1}, 0, 0, true, "at max x and max y: the last cell"},
        {{10.001f, 5, 1}, 1, 1, false, "off the grid"},
        {{nan, 5, 1}, 1, 1, false, "NaN x"},
        {{5, nan, 1}, 1, 1, false, "NaN y"},
        {{5, 5, nan}, 1, 1, false, "NaN z"},
    };
    const TriangleGrid grid = slopedSquare(2.5f);
    for (const Case& c : cases)
        EXPECT_EQ(selectOne({c.p}, grid, c.over, c.under).size(), c.selected ? 1u : 0u) << c.why;
}

TEST(HeightBand, OverlappingTrianglesSelectOnceAndALaterCandidateCanHoldThePoint)
{
    // Two triangles over the same ground, one at z 0 and one at z 5; weights a hair outside still count.
    const float a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {0, 4, 0};
    const float a5[3] = {0, 0, 5}, b5[3] = {4, 0, 5}, c5[3] = {0, 4, 5};
    std::vector<GridTriangle> t(2);
    ASSERT_TRUE(makeGridTriangle(a, b, c, t[0]));
    ASSERT_TRUE(makeGridTriangle(a5, b5, c5, t[1]));
    const TriangleGrid grid = buildTriangleGrid(t, 10);
    const std::vector<OctPoint> points = {
        {1, 1, 0},            // in the first band
        {1, 1, 5},            // misses the first band, held by the second
        {1, 1, 2.5f},         // in both bands (2.5 wide): once
        {2.00002f, 2, 5},     // u + v = 1.000005: inside the tolerance
        {2.0002f, 2, 5},      // u + v = 1.00005: outside
        {3, 3, 0},            // inside the triangles' box, beyond their long edge
    };
    EXPECT_EQ(selectOne(points, grid, 2.5f, 2.5f), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(selectOne(points, TriangleGrid{}, 10, 10).empty()) << "a grid without cells selects nothing";
}

TEST(HeightBand, ARunOfManyChunksMatchesEveryPointAgainstEveryTriangle)
{
    const TriangleGrid grid = slopedSquare(0.7f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> xy(-1, 11), dz(-0.6f, 0.6f);
    std::vector<OctPoint> points(300000);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < points.size(); ++i) {
        OctPoint& p = points[i];
        p.x = xy(random), p.y = xy(random);
        // Away from the square's edges and the band's ends, where float rounding may go either way.
        for (float* v : {&p.x, &p.y})
            if (std::fabs(*v) < 1e-3f || std::fabs(*v - 10) < 1e-3f) *v += 0.01f;
        const float plane = 0.1f * p.x;
        p.z = plane + dz(random);
        if (i % 1000 == 0) p.x = std::nanf("");
        const bool inside = p.x > 0 && p.x < 10 && p.y > 0 && p.y < 10;
        const float off = p.z - plane;
        if (std::fabs(off - 0.3f) < 1e-4f || std::fabs(off + 0.2f) < 1e-4f) p.z += 0.01f;
        if (inside && p.z - plane <= 0.3f && p.z - plane >= -0.2f) expected.push_back(i);
    }
    EXPECT_EQ(selectInBand(points, grid, 0.3f, 0.2f), expected);
    EXPECT_TRUE(selectInBand({}, grid, 1, 1).empty());
}

}  // namespace
}  // namespace zelt
