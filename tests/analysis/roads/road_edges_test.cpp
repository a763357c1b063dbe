// Road edges across generated streets: a 7 m road between 0.15 m kerbs, a tree crown over it, an object beside
// it at one station, and a side with no ground at all.
#include "analysis/roads/road_edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zelt::roads {
namespace {

struct Street {
    std::vector<OctPoint> points;
    CentreNetwork net;
    HeightGrid grid;
    Result result;
    Params params;
    std::vector<ChainEdges> edges;
    // Ground every 0.2 m from x -5 to 105 and y -15 to 15 (height by the function; NaN leaves no point), a
    // centre line along y = 0 from x 0 to 100.
    void make(const std::function<double(double, double)>& height)
    {
        for (double x = -5; x <= 105; x += 0.2)
            for (double y = -15; y <= 15; y += 0.2) {
                const double z = height(x, y);
                if (!std::isnan(z)) points.push_back({float(x), float(y), float(z)});
            }
        std::string error;
        ASSERT_TRUE(buildCentreNetwork({{0, 0, 0, 100, 0, 0}}, params, net, result, error)) << error;
        ASSERT_TRUE(sampleGround(net, params, nullptr, points.data(), points.size(), grid, result, nullptr, error)) << error;
        ASSERT_TRUE(findEdges(net, grid, params, edges, result, nullptr));
        ASSERT_EQ(edges.size(), 1u);
        ASSERT_EQ(edges[0].left.size(), 100u);
    }
};

double kerbs(double, double y) { return std::abs(y) <= 3.5 ? 0.0 : 0.15; }

// The edge settles on the last sample before a kerb 3.5 m out (its centre 3.375 m out): that sample's rise from
// the one inward of it is nil, while the first sample on the kerb rises 0.15 m in 0.25 m.
void expectAtKerb(double halfWidth, std::size_t station)
{
    EXPECT_NEAR(halfWidth, 3.375, 0.02) << station;
}

TEST(RoadEdges, TheEdgesSettleAtTheKerbs)
{
    Street s;
    s.make(kerbs);
    for (std::size_t i = 0; i < 100; ++i) {
        expectAtKerb(s.edges[0].left[i], i);
        expectAtKerb(s.edges[0].right[i], i);
    }
}

// Roads whose edge is not a plain kerb: a gutter before the kerb is road to its far side; a cross fall of 3 %
// is taken off and the kerbs end the road; one of 15 % is taken off only to 10 %, so the side rising outward
// ends about 1.4 m out (the rise test from the sixth sample on) and the side falling outward runs to about 8 m.
TEST(RoadEdges, GuttersAndCrossFalls)
{
    struct Case {
        const char* why;
        std::function<double(double, double)> height;
        double left, right, within;
    };
    const std::vector<Case> cases = {
        {"a gutter 0.2 m deep from 3 m out, then the kerb",
         [](double, double y) { return std::abs(y) <= 3.0 ? 0.0 : std::abs(y) <= 3.5 ? -0.2 : 0.15; }, 3.375, 3.375, 0.02},
        {"a 3 % cross fall between kerbs", [](double, double y) { return 0.03 * y + (std::abs(y) <= 3.5 ? 0.0 : 0.15); }, 3.375, 3.375, 0.02},
        // About, as the ground of a cell is its lowest point, the low side of each cell on this slope.
        {"a 15 % cross fall", [](double, double y) { return 0.15 * y; }, 1.4, 8.0, 0.4},
    };
    for (const Case& c : cases) {
        Street s;
        s.make(c.height);
        for (std::size_t i = 10; i < 90; ++i) {
            EXPECT_NEAR(s.edges[0].left[i], c.left, c.within) << c.why << ", station " << i;
            EXPECT_NEAR(s.edges[0].right[i], c.right, c.within) << c.why << ", station " << i;
        }
    }
}

// Kerbs 7 m out and, beside one station only, something 1 m tall standing from 2 m to 4 m out: keeping the
// edge at the kerb costs its 8 samples, moving it in and back costs more, so the edge stays at the kerb.
TEST(RoadEdges, SomethingBesideOneStationDoesNotPullTheEdgeIn)
{
    Street s;
    s.params.maxHalfWidth = 15;
    const auto wide = [](double, double y) { return std::abs(y) <= 7 ? 0.0 : 0.15; };
    // The first pass finds the stations; the object goes into the cells of the one nearest x = 50.5.
    Street probe;
    probe.make(wide);
    std::size_t at = 0;
    for (std::size_t i = 0; i < probe.net.stations[0].size(); ++i)
        if (std::abs(probe.net.stations[0][i].x - 50.5) < std::abs(probe.net.stations[0][at].x - 50.5)) at = i;
    const double x = probe.net.stations[0][at].x;
    for (double y = 2; y <= 4; y += 0.05)
        for (double z = 0.1; z <= 1.0; z += 0.1) s.points.push_back({float(x), float(y), float(z)});
    s.make(wide);
    // The row of road points at y = 7 lies in the cells from 7 m: the last road sample is the one at 7.125 m.
    for (std::size_t i = 10; i < 90; ++i) EXPECT_NEAR(s.edges[0].left[i], 7.125, 0.05) << "station " << i << " (the object at " << at << ")";
}

TEST(RoadEdges, ACrownHighAboveIsRoadAndAMissingSideIsHalfAMetre)
{
    // A tree crown 6 m over the road from x 40 to 50: its points are the cells' upper layer, high above.
    Street tree;
    for (double x = 40; x <= 50; x += 0.2)
        for (double y = -4; y <= 4; y += 0.2) tree.points.push_back({float(x), float(y), 6.0f});
    tree.make(kerbs);
    for (std::size_t i = 40; i < 50; ++i) expectAtKerb(tree.edges[0].left[i], i);

    Street oneSided;
    oneSided.make([](double x, double y) { return y < 0 ? NAN : kerbs(x, y); });
    for (std::size_t i = 0; i < 100; ++i) {
        expectAtKerb(oneSided.edges[0].left[i], i);
        EXPECT_DOUBLE_EQ(oneSided.edges[0].right[i], 0.5) << i;
    }
}

}  // namespace
}  // namespace zelt::roads
