// Wall squaring: walls near the main direction turned onto it and meeting at right angles, a long wall a few
// degrees off keeping its angle when turning it would move its ends further than bldSnapDev.
#include "analysis/buildings/squaring_walls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zelt::buildings {
namespace {

constexpr double kDeg = std::numbers::pi / 180;

// The ring walked from the origin along walls of the given lengths and directions (the last closes it).
Ring walk(const std::vector<std::pair<double, double>>& walls)
{
    Ring r{{0, 0}};
    for (std::size_t i = 0; i + 1 < walls.size(); ++i) {
        const Point2 p = r.back();
        r.push_back({p[0] + walls[i].first * std::cos(walls[i].second * kDeg), p[1] + walls[i].first * std::sin(walls[i].second * kDeg)});
    }
    return r;
}

std::vector<std::size_t> all(const Ring& r)
{
    std::vector<std::size_t> k(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) k[i] = i;
    return k;
}

// The directions of the ring's edges folded onto a quarter turn from `main`, in degrees.
std::vector<double> deviations(const Ring& r, double main)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const Point2 a = r[i], b = r[(i + 1) % r.size()];
        out.push_back(foldQuarterTurn(std::atan2(b[1] - a[1], b[0] - a[0]) - main) / kDeg);
    }
    return out;
}

TEST(SquareRing, WallsNearTheMainDirectionBecomeARectangle)
{
    const Ring traced = walk({{10, 0}, {10, 93}, {10, 178}, {10, 271}});
    const double main = 0.5 * kDeg;
    const Ring squared = squareRing(traced, all(traced), main, BuildingParams{});
    ASSERT_EQ(squared.size(), 4u);
    for (double d : deviations(squared, main)) EXPECT_NEAR(d, 0, 1e-9) << "four right angles on the main direction";
    EXPECT_GT(signedArea(squared), 0);
}

TEST(SquareRing, ALongWallFewDegreesOffKeepsItsAngleBeyondSnapDev)
{
    // A 20 m bottom wall on the main direction, a 20 m top wall 5 degrees off it: turning the top wall about
    // its middle would move its ends by 20 / 2 sin 5 deg = 0.87 m.
    Ring traced{{0, 0}, {20, 0}, {20, 10}, {0, 10 + 20 * std::tan(5 * kDeg)}};
    BuildingParams p;
    p.bldSnapDev = 0.5;
    const Ring kept = squareRing(traced, all(traced), 0, p);
    ASSERT_EQ(kept.size(), 4u);
    int slanted = 0;
    for (double d : deviations(kept, 0)) slanted += std::abs(std::abs(d) - 5) < 1e-6 ? 1 : 0;
    EXPECT_EQ(slanted, 1) << "the top wall keeps its own angle";

    p.bldSnapDev = 1;
    const Ring turned = squareRing(traced, all(traced), 0, p);
    ASSERT_EQ(turned.size(), 4u);
    for (double d : deviations(turned, 0)) EXPECT_NEAR(d, 0, 1e-9);
}

TEST(SquareRing, NotchesShorterThanTheShortestWallGoAndBadResultsFail)
{
    // A 20 x 10 rectangle with a 0.5 m notch in its bottom wall.
    const Ring notched{{0, 0}, {9, 0}, {9, 0.5}, {9.5, 0.5}, {9.5, 0}, {20, 0}, {20, 10}, {0, 10}};
    const Ring squared = squareRing(notched, all(notched), 0, BuildingParams{});
    EXPECT_EQ(squared.size(), 4u);
    EXPECT_NEAR(std::abs(signedArea(squared)), 200, 1);

    EXPECT_TRUE(squareRing(notched, {0, 5}, 0, BuildingParams{}).empty()) << "fewer than 3 kept points";
}

}  // namespace
}  // namespace zelt::buildings
