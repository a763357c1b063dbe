// The session's first values come from the cloud's size: the grid's cell, the scale and its bounds.
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "vr/session_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelt {
namespace {

// Checks the values a session takes from its cloud, using cubes of a chosen diagonal, and the
// packing of point positions into grid keys.
LoadedOctree cloudOfSize(float side)
{
    LoadedOctree cloud;
    for (int i = 0; i < 3; ++i) cloud.boundsMax[i] = side;
    return cloud;
}

TEST(VrSessionRecord, CellAndScaleFollowTheCloudsDiagonal)
{
    // The cell is the diagonal over 600, held between 0.03 and 2: 60 gives 0.1, 6000 would give 10
    // and is capped. The first scale is ten times the initial size over the diagonal; its bounds
    // are a hundredth of it and ten times it.
    const struct {
        float diagonal, initialSize, cell, first, min, max;
    } cases[] = {
        {6000, 3, 2.0f, 3 * 10 / 6000.0f, 3 * 0.1f / 6000, 3 * 100.0f / 6000},  // cell capped
        {60, 3, 0.1f, 0.5f, 0.005f, 5},
        {30, 3, 0.05f, 1.0f, 0.01f, 10},  // life size
        {0, 3, 0.03f, 30, 0.3f, 300},     // an empty cloud counts 1 m across
    };
    for (const auto& c : cases) {
        LoadedOctree cloud = cloudOfSize(c.diagonal / std::sqrt(3.0f));
        VrShared shared;
        VrSession s;
        takeInitialValuesFromCloud(s, cloud, c.initialSize, 7, shared);
        // For the empty cloud the tolerance is zero, so the diagonal must be exactly 1.
        EXPECT_NEAR(s.cloudDiagonal, c.diagonal > 0 ? c.diagonal : 1.0f, 1e-3f * c.diagonal) << c.diagonal;
        EXPECT_NEAR(s.pointGrid.cellSize, c.cell, 1e-5f) << c.diagonal;
        EXPECT_NEAR(s.firstScale, c.first, 1e-4f * c.first) << c.diagonal;
        EXPECT_NEAR(shared.scaleMin.load(), c.min, 1e-4f * c.min) << c.diagonal;
        EXPECT_NEAR(shared.scaleMax.load(), c.max, 1e-4f * c.max) << c.diagonal;
        EXPECT_EQ(shared.pointSize.load(), 7);
    }
}

TEST(VrSessionRecord, GridKeysPackCellsAndSendNaNToZero)
{
    LoadedOctree cloud;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cloud.points = {{0.5f, 1.5f, 2.5f}, {-0.5f, 0, 0}, {nan, nan, nan}, {0.7f, 1.2f, 2.9f}};
    VrPointGrid grid;
    // The result counts points, not cells: four points land in three cells.
    EXPECT_EQ(buildPointGrid(grid, cloud, 1.0f), 4u);
    // x takes the low 21 bits, y the next 21 and z those from bit 42.
    const std::uint64_t cell012 = 0 | 1ull << 21 | 2ull << 42;
    EXPECT_EQ(grid.cells.at(cell012), (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(grid.cells.at(0x1FFFFF), (std::vector<std::uint32_t>{1})) << "-1 keeps its low 21 bits";
    // The low 21 bits of -2^31 are zero on each axis, hence key 0.
    EXPECT_EQ(grid.cells.at(0), (std::vector<std::uint32_t>{2})) << "not a number counts as -2^31";
    // A cell size of zero is replaced by 1.
    buildPointGrid(grid, cloud, 0);
    EXPECT_EQ(grid.cellSize, 1.0f);
}

}  // namespace
}  // namespace zelt
