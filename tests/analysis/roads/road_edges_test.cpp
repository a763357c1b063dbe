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
