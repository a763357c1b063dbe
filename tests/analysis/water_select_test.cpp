// The points on the water: the band round the water's level, islands of the lines left out unless a surface
// covers them, the retries at coarser spacings, the lines' failure kept beside the surfaces, ascending indices.
#include "analysis/water_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

using water::LimitSegment;

void ring(std::vector<LimitSegment>& out, const std::vector<std::array<double, 2>>& c, double z)
{
    for (std::size_t k = 0; k < c.size(); ++k)
        out.push_back({{{c[k][0], c[k][1], z}, {c[(k + 1) % c.size()][0], c[(k + 1) % c.size()][1], z}}});
}

OctPoint at(double x, double y, double z)
{
    OctPoint p;
    p.x = float(x), p.y = float(y), p.z = float(z);
    return p;
}

const std::array<double, 3> kOrigin{1000, 2000, 100};

TEST(WaterSelect, TheBandRoundTheLevelAndTheIslandsOfTheLines)
{
    // A 40 x 40 m pond at 10 m (world 110 m) with a 10 x 10 m island; points relative to the cloud's origin.
    std::vector<LimitSegment> lines;
    ring(lines, {{1000, 2000}, {1040, 2000}, {1040, 2040}, {1000, 2040}}, 110);
    ring(lines, {{1015, 2015}, {1015, 2025}, {1025, 2025}, {1025, 2015}}, 110);
    const std::vector<OctPoint> points = {at(5, 5, 10.05),   // 0.05 over the water
                                          at(5, 5, 9.2),     // 0.8 under
                                          at(20, 20, 10.0),  // on the island
                                          at(50, 5, 10.0),   // beyond the shore
                                          at(std::nan(""), 5, 10), at(35, 35, 10.0)};
    struct Case {
        float above, below;
        bool surfaceOverIsland;
        std::vector<std::uint32_t> expected;
    };
    const std::vector<double> cover = {1010, 2010, 110, 1030, 2010, 110, 1030, 2030, 110, 1010, 2030, 110};
    const std::vector<std::uint32_t> coverTriangles = {0, 1, 2, 0, 2, 3};
    for (const Case& c : {Case{0, 1, false, {1, 5}}, Case{0.3f, 1, false, {0, 1, 5}}, Case{0.3f, 0.5f, false, {0, 5}},
                          Case{0.3f, 1, true, {0, 1, 2, 5}}}) {
        water::WaterSelection out;
        std::string error;
        ASSERT_TRUE(water::selectWaterPoints(lines, c.surfaceOverIsland ? cover : std::vector<double>{},
                                             c.surfaceOverIsland ? coverTriangles : std::vector<std::uint32_t>{}, kOrigin,
                                             points, points.size(), c.above, c.below, out, &error))
            << error;
        EXPECT_EQ(out.indices, c.expected) << c.above << " over, " << c.below << " under, surface " << c.surfaceOverIsland;
        EXPECT_TRUE(out.linesLeftOut.empty());
    }
}

TEST(WaterSelect, CoarserSpacingsAreTriedAndTheLinesFailureIsKept)
{
    // 3 km a side: too many points at 2 m, 4 m ... not at 4 m (750 x 750): the lines are used.
    std::vector<LimitSegment> big;
    ring(big, {{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}}, 5);
    std::vector<OctPoint> points = {at(1500, 1500, 5)};
    water::WaterSelection out;
    std::string error;
    ASSERT_TRUE(water::selectWaterPoints(big, {}, {}, {0, 0, 0}, points, 1, 0.3f, 1, out, &error)) << error;
    EXPECT_EQ(out.indices, (std::vector<std::uint32_t>{0}));
    // Limits that enclose nothing beside a surface: the surface is used, the lines' reason kept.
    const std::vector<LimitSegment> flat = {{{{0, 0, 5}, {10, 0, 5}}}, {{{10, 0, 5}, {20, 0, 5}}}};
    const std::vector<double> cover = {0, 0, 5, 3000, 0, 5, 3000, 3000, 5};
    const std::vector<OctPoint> two = {at(2000, 1000, 5), at(1000, 2000, 5)};
    ASSERT_TRUE(water::selectWaterPoints(flat, cover, {0, 1, 2}, {0, 0, 0}, two, 2, 0.3f, 1, out, &error)) << error;
    EXPECT_EQ(out.linesLeftOut, "the limits enclose nothing");
    EXPECT_EQ(out.indices, (std::vector<std::uint32_t>{0})) << "only the point over the triangle";
    EXPECT_FALSE(water::selectWaterPoints(flat, {}, {}, {0, 0, 0}, points, 1, 0.3f, 1, out, &error));
    EXPECT_EQ(error, "the lines: the limits enclose nothing");
}

TEST(WaterSelect, ManyPointsComeOutAscendingOnOneThreadOrMore)
{
    std::vector<LimitSegment> lines;
    ring(lines, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 0);
    for (const std::size_t n : {std::size_t(100000), std::size_t(400000)}) {
        std::vector<OctPoint> points(n);
        for (std::size_t i = 0; i < n; ++i) points[i] = at(double((i * 7919) % 1000) * 0.12, double(i % 997) * 0.1, 0.1);
        water::WaterSelection out;
        ASSERT_TRUE(water::selectWaterPoints(lines, {}, {}, {0, 0, 0}, points, n, 0.3f, 1, out, nullptr));
        EXPECT_TRUE(std::is_sorted(out.indices.begin(), out.indices.end()));
        std::size_t inside = 0;
        for (const OctPoint& p : points) inside += p.x >= 0 && p.x <= 100 && p.y >= 0 && p.y <= 100 ? 1 : 0;
        EXPECT_EQ(out.indices.size(), inside) << n;
    }
}

}  // namespace
}  // namespace zelt
