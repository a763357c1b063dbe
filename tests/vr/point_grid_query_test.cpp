// Radius queries on the session's point grid: the cell cube and the occupied-cell walk give the same indices in
// the same order, both equal a brute-force search, and the cap holds exactly.
#include "cloud/loaded_octree.h"
#include "vr/point_grid.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zelt
