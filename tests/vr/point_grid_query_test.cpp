// Radius and box queries on the session's point grid: the cell cube and the occupied-cell walk give the same
// indices in the same order, both equal a brute-force search, and the cap holds exactly.
#include "cloud/loaded_octree.h"
#include "vr/point_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace zelt {
namespace {

TEST(VrGridQuery, TheCellCubeAndTheOccupiedCellsAgreeWithABruteForceSearch)
{
    LoadedOctree cloud;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    for (int i = 0; i < 20000; ++i) cloud.points.push_back(OctPoint{u(random), u(random), u(random) * 0.2f, 0, 0, 0, 255});
    VrPointGrid grid;
    buildPointGrid(grid, cloud, 0.25f);
    const struct {
        glm::vec3 centre;
        float r;
    } queries[] = {{{0, 0, 0}, 0.3f}, {{1, -2, 0.5f}, 1.1f}, {{4.9f, 4.9f, 0}, 2.0f}, {{0, 0, 0}, 20.0f}, {{50, 0, 0}, 1.0f}};
    for (const auto& q : queries) {
        std::vector<std::uint32_t> cube, occupied, automatic;
        gridIndicesInRadius(grid, q.centre, q.r, cube, 1u << 30, VrGridWalk::CellCube);
        gridIndicesInRadius(grid, q.centre, q.r, occupied, 1u << 30, VrGridWalk::OccupiedCells);
        gridIndicesInRadius(grid, q.centre, q.r, automatic, 1u << 30);
        EXPECT_EQ(cube, occupied) << q.r;
        EXPECT_EQ(cube, automatic) << q.r;
        std::vector<std::uint32_t> sortedCube = cube, brute;
        std::sort(sortedCube.begin(), sortedCube.end());
        for (std::uint32_t i = 0; i < cloud.points.size(); ++i) {
            const OctPoint& p = cloud.points[i];
            const glm::vec3 d = glm::vec3(p.x, p.y, p.z) - q.centre;
            if (glm::dot(d, d) <= q.r * q.r) brute.push_back(i);
        }
        EXPECT_EQ(sortedCube, brute) << q.r;
    }
    std::vector<std::uint32_t> capped, cappedOccupied;
    EXPECT_EQ(gridIndicesInRadius(grid, {0, 0, 0}, 20.0f, capped, 4096, VrGridWalk::CellCube), 4096u);
    EXPECT_EQ(gridIndicesInRadius(grid, {0, 0, 0}, 20.0f, cappedOccupied, 4096, VrGridWalk::OccupiedCells), 4096u);
    EXPECT_EQ(capped, cappedOccupied) << "the same first 4096";
    VrPointGrid empty;
    std::vector<std::uint32_t> none;
    EXPECT_EQ(gridIndicesInRadius(empty, {0, 0, 0}, 1.0f, none, 10), 0u);
}

// Brute-force indices of the points inside [lo, hi], bounds included.
std::vector<std::uint32_t> pointsInBox(const LoadedOctree& cloud, const glm::vec3& lo, const glm::vec3& hi)
{
    std::vector<std::uint32_t> inside;
    for (std::uint32_t i = 0; i < cloud.points.size(); ++i) {
        const OctPoint& p = cloud.points[i];
        if (p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z) inside.push_back(i);
    }
    return inside;
}

TEST(VrGridQuery, ABoxTakesExactlyItsPointsAndAHugeRadiusEachPointOnce)
{
    LoadedOctree cloud;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    for (int i = 0; i < 20000; ++i) cloud.points.push_back(OctPoint{u(random), u(random), u(random) * 0.2f, 0, 0, 0, 255});
    cloud.points.push_back(OctPoint{0.5f, 0.5f, 0.5f, 0, 0, 0, 255});  // on a cell corner and on a box's faces
    VrPointGrid grid;
    buildPointGrid(grid, cloud, 0.25f);
    const struct {
        glm::vec3 lo, hi;
    } boxes[] = {
        {{-1, -1, -1}, {1, 1, 1}},              // across the cells' wrap at zero on every axis
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},  // a point of a box, on its bounds
        {{-5, -5, -1}, {5, 5, 1}},              // the whole cloud
        {{2.1f, -4.9f, -0.3f}, {2.2f, 4.9f, 0.3f}},  // a thin slab, under a cell wide
        {{20, 20, 0}, {30, 30, 1}},             // beside the cloud
        {{0, -1e30f, -1e30f}, {1, 1e30f, 1e30f}},  // bounds beyond the keys' reach
    };
    for (const auto& b : boxes) {
        std::vector<std::uint32_t> found;
        const std::size_t count = gridIndicesInBox(grid, b.lo, b.hi, found, 1u << 30);
        EXPECT_EQ(count, found.size());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, pointsInBox(cloud, b.lo, b.hi)) << b.lo.x << " " << b.hi.x;
    }
    std::vector<std::uint32_t> capped, nothing;
    EXPECT_EQ(gridIndicesInBox(grid, {-5, -5, -1}, {5, 5, 1}, capped, 100), 100u);
    EXPECT_EQ(gridIndicesInBox(grid, {1, 0, 0}, {0, 1, 1}, nothing, 100), 0u) << "lo above hi";
    EXPECT_EQ(gridIndicesInBox(grid, {NAN, 0, 0}, {1, 1, 1}, nothing, 100), 0u);

    // Half a million cells each way from the centre: past half the keys' range, so every cell once.
    std::vector<std::uint32_t> everything;
    gridIndicesInRadius(grid, {0, 0, 0}, 300000.0f, everything, 1u << 30, VrGridWalk::OccupiedCells);
    std::sort(everything.begin(), everything.end());
    ASSERT_EQ(everything.size(), cloud.points.size());
    EXPECT_EQ(std::adjacent_find(everything.begin(), everything.end()), everything.end());
}

}  // namespace
}  // namespace zelt
