// A street's mouth where it meets another road: the mouth widens (a flared kerb return) and the street's edges
// follow it out, as the ground shows; a mouth that does not widen keeps the street's own width.
#include "analysis/roads/junction_edges.h"
#include "analysis/roads/road_edges.h"
#include "edges_from_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zelt::roads {
namespace {

// The half width of the street at t metres from its end on the other road's centre line: 3 m, widened by extra
// at the mouth, growing to its full value 3.2 m from the end and fading out over the next 6 m.
double streetHalfWidth(double extra, double t)
{
    if (t < 3.2) return 3 + extra * t / 3.2;
    const double c = std::clamp((t - 3.2) / 6, 0.0, 1.0);
    return 3 + extra * (1 - c) * (1 - c);
}

TEST(JunctionEdges, AStreetsEdgesFollowItsMouthAsTheGroundShowsIt)
{
    struct Case {
        const char* why;
        double extra;
    };
    // A road 6 m wide along y = 0 and a street 6 m wide ending on it at x = 50, both between kerbs 0.15 m high.
    for (const Case& c : {Case{"a mouth widened 2.5 m each side", 2.5}, Case{"a mouth that does not widen", 0.0}}) {
        std::vector<OctPoint> points;
        for (double x = 0; x <= 100; x += 0.2)
            for (double y = -15; y <= 75; y += 0.2) {
                const bool road = std::abs(y) <= 3 || (y > 0 && std::abs(x - 50) <= streetHalfWidth(c.extra, y));
                points.push_back({float(x), float(y), road ? 0.0f : 0.15f});
            }
        const test::FoundEdges found = test::edgesFromPoints({{0, 0, 0, 100, 0, 0}, {50, 0, 0, 50, 70, 0}}, points);
        const CentreNetwork& net = found.net;
        const std::vector<ChainEdges>& edges = found.edges;
        ASSERT_EQ(found.result.junctions, 1u);
        std::size_t street = net.chains.size();
        for (std::size_t k = 0; k < net.chains.size(); ++k)
            if (std::abs(net.stations[k][0].dy) > 0.9) street = k;
        ASSERT_LT(street, net.chains.size());
        // Beyond the other road's kerb, over the widening's reach; within a sample and a half of the kerb (the edge
        // is the middle of the last sample on the road).
        for (std::size_t i = 0; i < net.stations[street].size(); ++i) {
            const Station& s = net.stations[street][i];
            const double t = s.y;
            if (t < 3.5 || t > 7.5) continue;
            const double want = streetHalfWidth(c.extra, t);
            EXPECT_NEAR(edges[street].left[i], want, 0.4) << c.why << ", " << t << " m from the end, left";
            EXPECT_NEAR(edges[street].right[i], want, 0.4) << c.why << ", " << t << " m from the end, right";
        }
    }
}

// Two streets 6 m wide meeting at a street corner, drawn as one line turning 90 degrees at (50, 0): along
// y = 0 from x 0 and on along x = 50 to y 50, both widened 2.5 m towards the corner (growing to the full
// widening 3.2 m from it and fading out over the next 6 m), between kerbs 0.15 m high. On the corner's outer
// side the edges follow the widening: the first ground off the road along each station's own normal.
TEST(JunctionEdges, AStreetCornersEdgesFollowItsWidening)
{
    const auto onRoad = [](double x, double y) {
        const bool first = x <= 50 && std::abs(y) <= streetHalfWidth(2.5, 50 - x);
        const bool second = y >= 0 && std::abs(x - 50) <= streetHalfWidth(2.5, y);
        return first || second || std::hypot(x - 50, y) <= 3;
    };
    std::vector<OctPoint> points;
    for (double x = -5; x <= 70; x += 0.2)
        for (double y = -20; y <= 55; y += 0.2) points.push_back({float(x), float(y), onRoad(x, y) ? 0.0f : 0.15f});
    const test::FoundEdges found = test::edgesFromPoints({{0, 0, 0, 50, 0, 0}, {50, 0, 0, 50, 50, 0}}, points);
    const CentreNetwork& net = found.net;
    const std::vector<ChainEdges>& edges = found.edges;
    ASSERT_EQ(net.chains.size(), 1u);
    ASSERT_EQ(found.result.junctions, 0u);
    int looked = 0;
    for (std::size_t i = 0; i < net.stations[0].size(); ++i) {
        const Station& s = net.stations[0][i];
        const double fromCorner = std::abs(s.s - 50);
        if (fromCorner < 3.5 || fromCorner > 7.5) continue;
        // The outer side is the right one (the line turns left).
        double want = 0;
        while (onRoad(s.x + (want + 0.01) * s.dy, s.y - (want + 0.01) * s.dx)) want += 0.01;
        EXPECT_NEAR(edges[0].right[i], want, 0.4) << fromCorner << " m from the corner";
        ++looked;
    }
    EXPECT_EQ(looked, 10);
}

// The rule itself: only stations at a junction move, only outward, and a raw edge far beyond (another road's
// side seen along it), a single wild pick, or a widening that goes on to the junction's reach or past it (a
// lay-by, a road alongside) does not widen the road.
TEST(JunctionEdges, OnlyAMouthsWideningTheRawEdgesAgreeOnMovesTheEdgeOut)
{
    struct Case {
        const char* why;
        std::vector<double> raw;
        std::vector<std::uint8_t> atJunction;
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        {"a mouth at the chain's start, wild picks and a far side beyond it",
         {3.0, 4.5, 4.6, 4.4, 3.0, 2.0, 9.5, 9.6, 3.0, 3.0, 6.0, 3.0, 3.0, 4.5},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0},
         {3.2, 4.5, 4.5, 4.4, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2}},
        {"a mouth in the chain's middle, narrow beyond the reach on both sides",
         {3.0, 3.0, 3.0, 4.5, 4.6, 3.0, 3.0, 4.4, 4.5, 3.0, 3.0, 3.0},
         {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
         {3.2, 3.2, 3.2, 4.5, 4.5, 3.2, 3.2, 4.4, 4.4, 3.2, 3.2, 3.2}},
        {"wide on past the reach on one side: that side's half stands",
         {3.0, 3.0, 3.0, 4.5, 4.6, 3.0, 3.0, 4.4, 4.5, 4.5, 4.6, 4.5},
         {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
         {3.2, 3.2, 3.2, 4.5, 4.5, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2}},
        {"wide up to the reach's end on one side, narrow past it: that side's half stands",
         {3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 4.5, 4.6, 4.5, 3.0, 3.0},
         {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0},
         {3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2}},
        {"a run at the chain's end, still wide beyond it",
         {3.0, 3.0, 4.5, 4.6, 4.4, 4.5, 4.5, 4.5},
         {0, 0, 0, 1, 1, 1, 1, 1},
         {3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2}},
    };
    const Params params;
    for (const Case& c : cases) {
        std::vector<double> smooth(c.raw.size(), 3.2);
        followJunctionWidening(c.raw, c.atJunction, params, smooth);
        for (std::size_t i = 0; i < c.raw.size(); ++i) EXPECT_DOUBLE_EQ(smooth[i], c.want[i]) << c.why << ", station " << i;
    }
}

}  // namespace
}  // namespace zelt::roads
