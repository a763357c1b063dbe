// Roof faces of a block: the top heights of the roof grid, faces grown from the flattest cells, filling and
// smoothing of the labels; and the roof lines drawn from the boundaries between faces.
#include "analysis/buildings/roof_faces.h"
#include "analysis/buildings/roof_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>

namespace zelt::buildings {
namespace {

BuildingBlock square(double size, std::vector<Ring> courtyards = {})
{
    BuildingBlock b;
    b.outer = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    b.courtyards = std::move(courtyards);
    b.maxX = b.maxY = size;
    b.area = size * size;
    return b;
}

std::vector<PointXYZ> pointsOver(double size, const std::function<double(double, double)>& z, unsigned seed = 3)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, size);
    std::vector<PointXYZ> points;
    for (int k = 0; k < int(10 * size * size); ++k) {
        const double x = u(rng), y = u(rng);
        points.push_back({float(x), float(y), float(z(x, y))});
    }
    return points;
}

TEST(RoofFaces, AFlatRoofIsOneLevelFaceOverEveryInsideCell)
{
    BuildingParams params;
    BuildingStats stats;
    RoofGrid grid;
    RoofFaces faces;
    ASSERT_EQ(findRoofFaces(square(10), pointsOver(10, [](double, double) { return 6.0; }), params, stats, grid, faces),
              RoofFacesOutcome::Found);
    ASSERT_EQ(faces.planes.size(), 1u);
    EXPECT_EQ(stats.roofFaces, 1u);
    EXPECT_NEAR(faces.planes[0][0], 0, 1e-6);
    EXPECT_NEAR(faces.planes[0][1], 0, 1e-6);
    EXPECT_NEAR(faces.medianTop, 6, 1e-6);
    for (std::size_t k = 0; k < grid.label.size(); ++k) EXPECT_EQ(grid.label[k], grid.inside[k] ? 0 : -1);
    EXPECT_DOUBLE_EQ(grid.x0, -0.5);  // one empty cell outside the box on the low sides
}

TEST(RoofFaces, AChimneyBelowTheSmallestFaceTakesTheFaceRoundIt)
{
    BuildingParams params;
    BuildingStats stats;
    RoofGrid grid;
    RoofFaces faces;
    auto z = [](double x, double y) { return x > 4 && x < 5.5 && y > 4 && y < 5.5 ? 7.5 : 6.0; };
    ASSERT_EQ(findRoofFaces(square(10), pointsOver(10, z), params, stats, grid, faces), RoofFacesOutcome::Found);
    EXPECT_EQ(faces.planes.size(), 1u);
    const std::int32_t chimney = grid.index(std::int32_t((4.75 - grid.x0) / grid.r), std::int32_t((4.75 - grid.y0) / grid.r));
    EXPECT_EQ(grid.label[std::size_t(chimney)], 0);
}

TEST(RoofFaces, AGableGivesTwoFacesMeetingAtTheRidge)
{
    BuildingParams params;
    BuildingStats stats;
    RoofGrid grid;
    RoofFaces faces;
    auto z = [](double, double y) { return 8 + 0.4 * std::min(y, 10 - y); };
    ASSERT_EQ(findRoofFaces(square(10), pointsOver(10, z), params, stats, grid, faces), RoofFacesOutcome::Found);
    ASSERT_EQ(faces.planes.size(), 2u);
    std::set<double> slopes;
    for (const Plane& p : faces.planes) slopes.insert(std::round(p[1] * 10) / 10);
    EXPECT_EQ(slopes, (std::set<double>{-0.4, 0.4}));
    for (std::size_t k = 0; k < grid.label.size(); ++k) {
        if (grid.inside[k]) {
            EXPECT_GE(grid.label[k], 0);
        }
    }
}

TEST(RoofFaces, TopHeightsCourtyardsAndBlocksWithoutAFace)
{
    BuildingParams params;
    BuildingStats stats;
    RoofGrid grid;
    RoofFaces faces;
    // Points more than 0.25 m under the highest of their cell (eaves, walls) leave its top height alone; a
    // block whose points all lie in one cell has no face, and its median top height is that cell's.
    const std::vector<PointXYZ> oneCell{{1.1f, 1.1f, 6.0f}, {1.2f, 1.2f, 5.9f}, {1.3f, 1.1f, 5.0f}, {1.15f, 1.3f, 3.0f}};
    EXPECT_EQ(findRoofFaces(square(10), oneCell, params, stats, grid, faces), RoofFacesOutcome::NoFace);
    EXPECT_NEAR(faces.medianTop, 5.95, 1e-6);
    EXPECT_EQ(stats.roofFaces, 0u);

    // A courtyard's cells lie outside the mask: no top height, no label.
    const Ring court{{4, 4}, {4, 6}, {6, 6}, {6, 4}};
    ASSERT_EQ(findRoofFaces(square(10, {court}), pointsOver(10, [](double, double) { return 6.0; }), params, stats, grid,
                            faces),
              RoofFacesOutcome::Found);
    const std::int32_t inCourt = grid.index(std::int32_t((5 - grid.x0) / grid.r), std::int32_t((5 - grid.y0) / grid.r));
    EXPECT_FALSE(grid.inside[std::size_t(inCourt)]);
    EXPECT_TRUE(std::isnan(grid.top[std::size_t(inCourt)]));
    EXPECT_EQ(grid.label[std::size_t(inCourt)], -1);

    BuildingBlock huge = square(10);
    huge.maxX = huge.maxY = 4000;  // 8000 x 8000 cells of 0.5 m
    EXPECT_EQ(findRoofFaces(huge, oneCell, params, stats, grid, faces), RoofFacesOutcome::TooLarge);
}

// A grid of 0.5 m cells with two faces and one boundary between them, as the roof stage hands them over.
struct LineCase {
    RoofGrid grid;
    RoofFaces faces;
    FaceBoundaries boundaries;
};

LineCase boundaryAlongX(Plane lower, Plane higher, int edges, bool step)
{
    LineCase c;
    c.grid.r = 0.5;
    c.grid.x0 = 100;
    c.grid.y0 = 200;
    c.faces.planes = {lower, higher};
    c.faces.centroids = {{2, 1}, {2, 4}};
    FaceBoundary& b = c.boundaries[{0, 1}];
    b.step = step;
    for (int k = 0; k < edges; ++k) {
        const double x = 0.5 * k;
        b.segments.push_back({x, 2.5, x + 0.5, 2.5});
        b.midpoints.push_back({x + 0.25, 2.5});
        b.heightDifferences.push_back(1);
        ++b.count;
    }
    return c;
}

TEST(RoofLines, RidgesValleysAndSteps)
{
    struct Case {
        const char* name;
        Plane lower, higher;
        int edges;
        bool step;
        std::size_t lines;
        std::uint64_t ridges, valleys, steps;
    };
    // Faces meet at y = 2.5 (local); the ridge rises to 3 m there, the valley sinks to it.
    const std::vector<Case> cases{
        {"ridge", {0, 0.4, 2}, {0, -0.4, 4}, 20, false, 1, 1, 0, 0},
        {"valley", {0, -0.4, 4}, {0, 0.4, 2}, 20, false, 1, 0, 1, 0},
        {"nearly parallel", {0, 0.1, 2.75}, {0, 0.03, 2.925}, 20, false, 0, 0, 0, 0},
        {"step between flat roofs", {0, 0, 6}, {0, 0, 7}, 20, true, 1, 0, 0, 1},
        {"flat faces that are no step", {0, 0, 6}, {0, 0, 6.2}, 20, false, 0, 0, 0, 0},
        {"three edges of 0.25 m", {0, 0.4, 2}, {0, -0.4, 4}, 3, false, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LineCase c = boundaryAlongX(k.lower, k.higher, k.edges, k.step);
        if (k.edges == 3) c.grid.r = 0.25;
        BuildingStats stats;
        std::vector<RoofLine> lines;
        roofLinesOfBlock(c.grid, c.faces, c.boundaries, stats, lines);
        ASSERT_EQ(lines.size(), k.lines);
        EXPECT_EQ(stats.ridges, k.ridges);
        EXPECT_EQ(stats.valleys, k.valleys);
        EXPECT_EQ(stats.steps, k.steps);
        if (k.lines == 0) continue;
        for (const auto& p : lines[0].points) EXPECT_NEAR(p[1], 202.5, 1e-9);
        if (k.step) {
            EXPECT_EQ(lines[0].points.size(), 2u);  // a straight boundary simplifies to its two ends
            for (const auto& p : lines[0].points) EXPECT_DOUBLE_EQ(p[2], 7);
            continue;
        }
        // Trimmed to the 2 % and 98 % positions of the 20 edge midpoints (ranks 0 and 19: 0.25 and 9.75).
        EXPECT_NEAR(std::min(lines[0].points[0][0], lines[0].points[1][0]), 100.25, 1e-9);
        EXPECT_NEAR(std::max(lines[0].points[0][0], lines[0].points[1][0]), 109.75, 1e-9);
        EXPECT_NEAR(lines[0].points[0][2], 3, 1e-9);
    }
}

TEST(RoofLines, AStepRoundACornerIsOnePolylineAndSeparatePiecesAreTwo)
{
    LineCase c = boundaryAlongX({0, 0, 6}, {0, 0, 7}, 0, true);
    FaceBoundary& b = c.boundaries[{0, 1}];
    auto add = [&](double x1, double y1, double x2, double y2) {
        b.segments.push_back({x1, y1, x2, y2});
        b.midpoints.push_back({(x1 + x2) / 2, (y1 + y2) / 2});
        b.heightDifferences.push_back(1);
        ++b.count;
    };
    // An L: along y = 2.5 from x = 0 to 3, then up x = 3 to y = 5; listed out of order.
    for (int k = 5; k >= 0; --k) add(0.5 * k, 2.5, 0.5 * (k + 1), 2.5);
    for (int k = 0; k < 5; ++k) add(3, 2.5 + 0.5 * k, 3, 3 + 0.5 * k);
    BuildingStats stats;
    std::vector<RoofLine> lines;
    roofLinesOfBlock(c.grid, c.faces, c.boundaries, stats, lines);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 3u);
    EXPECT_DOUBLE_EQ(lines[0].points[1][0], 103);
    EXPECT_DOUBLE_EQ(lines[0].points[1][1], 202.5);
    // A second piece far away makes a second line.
    for (int k = 0; k < 4; ++k) add(8 + 0.5 * k, 6, 8.5 + 0.5 * k, 6);
    lines.clear();
    roofLinesOfBlock(c.grid, c.faces, c.boundaries, stats, lines);
    EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
}  // namespace zelt::buildings
