// The ground model of the noise filter: the typical count and the minimum per cell, the median of a cell, the
// slopes of ramps (held to 3.73), and a filled neighbour that stands off the plane leaving the fit.
#include "render/ground_grid.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

bool build(const std::vector<OctPoint>& points, float cellSize, GroundModel& model)
{
    JobProgress run;
    std::string error;
    const bool ok = noiseGroundGrid(points, {}, cellSize, 1, run, model, error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

TEST(GroundGrid, TenPointsInOneCellAndTheMedianOfFourHeights)
{
    std::vector<OctPoint> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({0.05f * float(i), 0.02f * float(i), 1.0f, 0, 0, 0, 255});
    GroundModel m;
    ASSERT_TRUE(build(ten, 1, m));
    EXPECT_EQ(m.cols, 1);
    EXPECT_EQ(m.rows, 1);
    EXPECT_EQ(m.typicalPerCell, 10);
    EXPECT_EQ(m.minPerCell, 3u);
    EXPECT_EQ(m.measuredCells, 1u);
    EXPECT_EQ(m.slopeX.at(0), 0.0f);
    EXPECT_EQ(m.slopeY.at(0), 0.0f);

    // Heights 1, 2, 3, 4 in one cell (six more points in a second cell): its ground is the upper middle, 3.
    std::vector<OctPoint> four;
    for (int i = 0; i < 4; ++i) four.push_back({0.2f + 0.1f * float(i), 0.5f, float(i + 1), 0, 0, 0, 255});
    for (int i = 0; i < 6; ++i) four.push_back({5.5f + 0.05f * float(i), 0.5f, 0, 0, 0, 0, 255});
    ASSERT_TRUE(build(four, 1, m));
    EXPECT_EQ(m.cellState.at(0), 2);
    EXPECT_FLOAT_EQ(m.ground.at(0), 3.0f);
}

TEST(GroundGrid, RampsGiveTheirSlopeHeldToThreePointSevenThree)
{
    for (const auto& [rise, expected] : {std::pair{0.5f, 0.5f}, std::pair{5.0f, 3.73f}}) {
        std::vector<OctPoint> ramp;
        for (int i = 0; i < 80; ++i)
            for (int j = 0; j < 80; ++j) {
                const float x = 0.125f + 0.25f * float(i), y = 0.125f + 0.25f * float(j);
                ramp.push_back({x, y, rise * x, 0, 0, 0, 255});
            }
        GroundModel m;
        ASSERT_TRUE(build(ramp, 1, m));
        for (std::int32_t row = 1; row + 1 < m.rows; ++row)
            for (std::int32_t col = 1; col + 1 < m.cols; ++col) {
                const std::size_t c = std::size_t(row * m.cols + col);
                EXPECT_NEAR(m.slopeX[c], expected, 1e-3) << rise << " at " << col << ", " << row;
                EXPECT_NEAR(m.slopeY[c], 0.0f, 1e-3) << rise << " at " << col << ", " << row;
            }
    }
}

TEST(GroundGrid, AFilledNeighbourStandingOffTheFlatLeavesTheFit)
{
    GroundGrid grid;
    grid.cols = 3, grid.rows = 3, grid.cellSize = 1;
    std::vector<float> ground(9, 0.0f);
    std::vector<std::uint8_t> state(9, 2);
    ground[5] = 3;  // the right neighbour of the centre, filled
    state[5] = 1;
    JobProgress run;
    std::vector<float> sx, sy;
    grid.fitSlopes(ground, state, false, run, sx, sy);
    EXPECT_EQ(sx[4], 0.0f);
    EXPECT_EQ(sy[4], 0.0f);
}

}  // namespace
}  // namespace zelt
