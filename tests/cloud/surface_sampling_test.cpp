// Points made from a surface: a lattice taken once over triangles that share edges, the refusals before and
// during sampling, points along lines, the merge of duplicates, and the file stem of the new cloud.
#include "cloud/surface_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace zelt {
namespace {

const std::vector<double> kSquare = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
const std::vector<std::uint32_t> kSquareTriangles = {0, 1, 2, 0, 2, 3};

TEST(SurfaceSampling, TheLatticeOfTwoTrianglesTakesEachPointOnceAndLeavesTheRightAndTopEdges)
{
    std::vector<double> out;
    std::string error;
    ASSERT_TRUE(sampleSurfaceGrid(kSquare, kSquareTriangles, 1.0, 50000000, out, error)) << error;
    ASSERT_EQ(out.size(), 300u);
    std::set<std::pair<int, int>> seen;
    for (std::size_t i = 0; i < out.size(); i += 3) {
        const int x = int(std::lround(out[i])), y = int(std::lround(out[i + 1]));
        EXPECT_TRUE(x >= 0 && x < 10 && y >= 0 && y < 10) << x << "," << y;
        EXPECT_EQ(out[i + 2], 0.0);
        seen.insert({x, y});
    }
    EXPECT_EQ(seen.size(), 100u) << "every lattice point of the square once";
    EXPECT_DOUBLE_EQ(estimateSurfaceSamples(kSquare, kSquareTriangles, 1.0), 100.0);

    // A tilted triangle takes its heights from its plane.
    const std::vector<double> ramp = {0, 0, 0, 4, 0, 2, 0, 4, 0};
    ASSERT_TRUE(sampleSurfaceGrid(ramp, {0, 1, 2}, 1.0, 1000, out, error)) << error;
    for (std::size_t i = 0; i < out.size(); i += 3) EXPECT_DOUBLE_EQ(out[i + 2], 0.5 * out[i]);
}

TEST(SurfaceSampling, RequestsThatCannotBeSampledAreRefusedWithTheirReason)
{
    const std::vector<double> flat = {0, 0, 0, 1, 1, 1, 2, 2, 2};  // every corner on one line
    struct Case {
        std::vector<double> vertices;
        std::vector<std::uint32_t> triangles;
        double spacing;
        std::size_t max;
        std::string error;
    };
    const Case cases[] = {
        {kSquare, kSquareTriangles, 0, 100, "the spacing must be above 0"},
        {flat, {0, 1, 2}, 1, 100, "the surface has no area"},
        {kSquare, {0, 1, 7}, 1, 100, "the surface has no area"},  // no triangle names real vertices
        {kSquare, kSquareTriangles, 0.001, 50000000,
         "that would be about 100.0 M points (50.0 M at most) -- choose a larger spacing"},
        {kSquare, kSquareTriangles, 1, 99, "too many points -- choose a larger spacing"},
        {{0.1, 0.1, 0, 0.4, 0.1, 0, 0.1, 0.4, 0}, {0, 1, 2}, 1, 100,
         "the spacing is wider than the surface: no grid point falls inside it"},
    };
    for (const Case& c : cases) {
        std::vector<double> out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(sampleSurfaceGrid(c.vertices, c.triangles, c.spacing, c.max, out, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(out.empty());
    }
}

TEST(SurfaceSampling, LinePointsKeepEachMillimetreOnceAndGridPointsGiveWayNearThem)
{
    // Two edges sharing the corner (1, 0, 0); sampled every 0.3 m: 4 steps, both ends included.
    std::vector<double> line;
    sampleSegments({0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0}, 0.3, line);
    ASSERT_EQ(line.size(), 2u * 5 * 3);
    EXPECT_DOUBLE_EQ(line[3], 0.25);
    std::vector<double> out;
    const std::vector<double> grid = {0.05, 0.05, 0,  0.5, 0.5, 0,  0.5, 0.5, 0.0004,  0.98, 0.5, 0};
    // A third of 0.3 m: the grid points near the first corner and 0.02 m off a line point give way; without grid
    // merging the two a hair apart both stay.
    EXPECT_EQ(mergeDuplicatePoints(line, grid, 0.1, false, out), 1u + 2u);
    EXPECT_EQ(out.size() / 3, 9u + 2u);
    // With it (own points) the grid points of one millimetre are one; the quantum is 1 mm there.
    EXPECT_EQ(mergeDuplicatePoints(line, grid, 0.001, true, out), 1u + 1u);
    EXPECT_EQ(out.size() / 3, 9u + 3u);
}

TEST(SurfaceSampling, TheFileStemKeepsLettersDigitsAndDashes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Surface 3 (roof)", "Surface_3__roof_points"},
        {"Kerb-line 2", "Kerb-line_2_points"},
        {"(( ))", "surface_points"},
        {"", "surface_points"},
    };
    for (const auto& [label, stem] : cases) EXPECT_EQ(surfaceCloudStem(label), stem) << label;
}

}  // namespace
}  // namespace zelt
