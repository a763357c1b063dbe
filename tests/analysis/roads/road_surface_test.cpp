// The road points' area from the ROADS lines round the ROADS_INPUT lines, its holes where the edges leave an
// opening, and the points on its ground.
#include "analysis/roads/road_surface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::roads {
namespace {

TEST(RoadSurface, TheAreaTheEdgesCloseRoundTheCentreLine)
{
    struct Case {
        const char* why;
        std::vector<Segment> edges;
        bool holes;
    };
    const Segment low{0, -4, 0, 100, -4, 0};
    const std::vector<Case> cases = {
        {"two whole edges", {low, {0, 4, 0, 100, 4, 0}}, false},
        {"a 4 m opening leaks", {low, {0, 4, 0, 48, 4, 0}, {52, 4, 0, 100, 4, 0}}, true},
        {"a 1.5 m opening is joined", {low, {0, 4, 0, 49.25, 4, 0}, {50.75, 4, 0, 100, 4, 0}}, false},
    };
    for (const Case& c : cases) {
        RoadArea area;
        std::vector<std::array<double, 2>> holes;
        std::string error;
        ASSERT_TRUE(roadAreaFromLines({{0, 0, 0, 100, 0, 0}}, c.edges, 18, 2, 1, area, &holes, &error)) << c.why << ": " << error;
        EXPECT_EQ(!holes.empty(), c.holes) << c.why;
        // 31 rows of cells strictly between the edges, the two rows the edges run in, over 100 m (and the caps).
        if (!c.holes) EXPECT_NEAR(double(area.count) * 0.0625, 100 * 33 * 0.25, 5) << c.why;
    }
    RoadArea area;
    std::string error;
    EXPECT_FALSE(roadAreaFromLines({}, {low}, 18, 2, 1, area, nullptr, &error));
    EXPECT_EQ(error, "no centre lines");
    EXPECT_FALSE(roadAreaFromLines({{0, -4, 0, 100, -4, 0}}, {low}, 18, 2, 1, area, nullptr, &error));
    EXPECT_EQ(error, "the centre lines lie on the edge lines");
}

TEST(RoadSurface, OnlyPointsOnTheRoadsGroundAreFlagged)
{
    RoadArea area;
    std::string error;
    ASSERT_TRUE(roadAreaFromLines({{0, 0, 0, 100, 0, 0}}, {{0, -4, 0, 100, -4, 0}, {0, 4, 0, 100, 4, 0}}, 18, 2, 1, area,
                                  nullptr, &error))
        << error;
    std::vector<OctPoint> points;
    for (float x = 0.1f; x < 100; x += 0.2f)
        for (float y = -3.9f; y < 4; y += 0.2f) points.push_back({x, y, 5.0f});
    const std::size_t ground = points.size();
    points.push_back({50.05f, 0.05f, 5.3f});   // 0.3 m above: a car's bumper
    points.push_back({50.05f, 0.05f, 5.2f});   // 0.2 m above: still road
    points.push_back({50.05f, 0.05f, 4.4f});   // 0.6 m below
    points.push_back({50.05f, 9.05f, 0.0f});   // outside the area, however low
    std::vector<std::uint8_t> flags;
    roadSurfaceMask(area, points.data(), points.size(), 0.25f, 0.5f, flags);
    std::size_t onGround = 0;
    for (std::size_t i = 0; i < ground; ++i) onGround += flags[i];
    EXPECT_EQ(onGround, ground);
    EXPECT_EQ(flags[ground], 0);
    EXPECT_EQ(flags[ground + 1], 1);
    EXPECT_EQ(flags[ground + 2], 0);
    EXPECT_EQ(flags[ground + 3], 0);
}

}  // namespace
}  // namespace zelt::roads
