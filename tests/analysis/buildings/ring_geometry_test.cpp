// The ring geometry the building stages share: distances, the even-odd test, areas, the quantile, plane
// normals, the quarter-turn fold and the scanline fill.
#include "analysis/buildings/ring_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zelt::buildings {
namespace {

constexpr double kDeg = std::numbers::pi / 180;
// Counter-clockwise, hence the area of +1 below and -1 for the reversed copy.
const Ring kSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(RingGeometry, DistancesInsideTestsAndAreas)
{
    EXPECT_DOUBLE_EQ(distanceToRing(kSquare, {0.5, 0}), 0);
    EXPECT_DOUBLE_EQ(distanceToRing(kSquare, {2, 2}), std::sqrt(2.0)) << "beyond a corner: to the corner";
    EXPECT_DOUBLE_EQ(distanceToRing({}, {0, 0}), 1e300);
    // With the left side in and the right side out, a point on the wall between two squares side
    // by side belongs to just one of them.
    EXPECT_TRUE(pointInRing(kSquare, {0, 0.5})) << "the left side is inside";
    EXPECT_FALSE(pointInRing(kSquare, {1, 0.5})) << "the right side is outside";
    EXPECT_FALSE(pointInRing({}, {0, 0}));
    EXPECT_DOUBLE_EQ(signedArea(kSquare), 1);
    EXPECT_DOUBLE_EQ(signedArea(Ring(kSquare.rbegin(), kSquare.rend())), -1);
}

TEST(RingGeometry, QuantileNormalAndFold)
{
    std::vector<double> v{4, 1, 3, 2};
    // Rounding q(n - 1) to an index fits both samples: 0.5 * 3 = 1.5 gives index 2, the value 3,
    // and 0.98 * 99 = 97.02 gives index 97.
    EXPECT_EQ(quantile(v, 0.5), 3) << "the upper middle one";
    EXPECT_EQ(quantile(v, 0), 1);
    std::vector<double> hundred;
    for (int i = 99; i >= 0; --i) hundred.push_back(i);
    EXPECT_EQ(quantile(hundred, 0.98), 97);
    std::vector<double> none;
    EXPECT_EQ(quantile(none, 0.5), 0);
    // For z = ax + by + c the upward unit normal is (-a, -b, 1) over its length, here (-1, 0, 1) /
    // sqrt(2); c has no part in it.
    const auto n = planeNormal({1, 0, 5});
    EXPECT_NEAR(n[0], -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(n[2], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(foldQuarterTurn(100 * kDeg) / kDeg, 10, 1e-9);
    // The range is half open: 45 itself wraps to -45.
    EXPECT_NEAR(foldQuarterTurn(45 * kDeg) / kDeg, -45, 1e-9);
    EXPECT_NEAR(foldQuarterTurn(-50 * kDeg) / kDeg, 40, 1e-9);
}

TEST(RingGeometry, RasterizeMarksTheCellCentresInside)
{
    std::vector<std::uint8_t> mask;
    // Cells of 1 m from x0 = 0: the ring covers the centres of cells 2 to 5 in rows 0 and 1.
    rasterizeRings({{{1.6, 0}, {5.5, 0}, {5.5, 2}, {1.6, 2}}}, 0, 0, 1, 8, 3, mask);
    // Row by row, 8 cells each. The centre 1.5 lies left of 1.6, while 5.5 lies on the right side
    // and still counts.
    const std::vector<std::uint8_t> expected{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(mask, expected);
    // The mask still holds the marks of the call before, so a count of 0 also shows that it is
    // cleared.
    rasterizeRings({{{-5, 0}, {-1, 0}, {-1, 3}, {-5, 3}}}, 0, 0, 1, 8, 3, mask);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 0) << "a ring left of the grid marks nothing";
    rasterizeRings({{{-5, 0}, {50, 0}, {50, 1}, {-5, 1}}, {{2, 0.2}, {2, 0.8}, {4, 0.8}, {4, 0.2}}}, 0, 0, 1, 8, 1, mask);
    EXPECT_EQ(mask, (std::vector<std::uint8_t>{1, 1, 0, 0, 1, 1, 1, 1})) << "to the grid's edge, a courtyard left out";
}

}  // namespace
}  // namespace zelt::buildings
