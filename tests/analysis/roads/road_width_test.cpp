// A road's nearly constant width: a lane whose side shows as a low rise at some stretches only, between fields as
// flat as the lane, keeps the width its seen stretches give; a line of cars on a wide street is not a side.
#include "analysis/roads/road_edges.h"
#include "analysis/roads/road_width.h"
#include "edges_from_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zelt::roads {
namespace {

// Ground every 0.2 m from x -5 to 105 and y -15 to 15 with the height the function gives (NaN: no point) and the
// intensity the other one gives (none: all 0), one centre line along y = 0 from x 0 to 100, and the edges found.
std::vector<ChainEdges> edgesOver(const std::function<double(double, double)>& height,
                                  const std::function<int(double, double)>& intensity = {})
{
    std::vector<OctPoint> points;
    for (double x = -5; x <= 105; x += 0.2)
        for (double y = -15; y <= 15; y += 0.2) {
            const double z = height(x, y);
            if (std::isnan(z)) continue;
            OctPoint q{float(x), float(y), float(z)};
            if (intensity) q.a = std::uint8_t(intensity(x, y));
            points.push_back(q);
        }
    return test::edgesFromPoints({{0, 0, 0, 100, 0, 0}}, points).edges;
}

// A lane 3.8 m wide. Beyond its sides a field as flat as the lane, standing 0.08 m up where the lane's side shows
// and flush with the lane elsewhere; 6.5 m out the field rises 0.1 m more along the whole length, the next change a
// station sees where the lane's side does not show. The edges hold the seen sides' 1.9 m.
TEST(RoadWidth, ALaneWhoseSideShowsOnlyInStretchesKeepsItsWidth)
{
    struct Case {
        const char* why;
        std::function<bool(double)> seen;
    };
    const std::vector<Case> cases = {
        {"the side seen along the first 3 m of every 10 m", [](double x) { return std::fmod(x + 5, 10.0) < 3; }},
        // Half way along, only the field's far rise is seen over the 40 m, the line round it runs on.
        {"the side seen before and after 40 m", [](double x) { return x < 30 || x > 70; }},
    };
    for (const Case& c : cases) {
        const auto lane = [&](double x, double y) {
            const double out = std::abs(y);
            return (out > 1.9 && c.seen(x) ? 0.08 : 0.0) + (out > 6.5 ? 0.1 : 0.0);
        };
        const std::vector<ChainEdges> edges = edgesOver(lane);
        ASSERT_EQ(edges.size(), 1u);
        ASSERT_EQ(edges[0].left.size(), 100u);
        for (std::size_t i = 10; i < 90; ++i) {
            EXPECT_NEAR(edges[0].left[i], 1.9, 0.3) << c.why << ", station " << i;
            EXPECT_NEAR(edges[0].right[i], 1.9, 0.3) << c.why << ", station " << i;
        }
    }
}

// A street 14 m wide between kerbs and, along 12 m of every 31 m, cars 1.5 m tall from 1 m to 3 m out on the left
// (seen from above: their roofs, no ground under them). The cars end the road where they stand, but they are no
// side of it: past them, and on the right, the edge stays at the kerb.
TEST(RoadWidth, CarsAlongAWideStreetAreNoSideOfIt)
{
    const auto street = [](double x, double y) {
        const bool car = y > 1 && y < 3 && std::fmod(x + 5, 31.0) < 12;
        return car ? 1.5 : std::abs(y) <= 7 ? 0.0 : 0.15;
    };
    const std::vector<ChainEdges> edges = edgesOver(street);
    ASSERT_EQ(edges.size(), 1u);
    ASSERT_EQ(edges[0].left.size(), 100u);
    int atKerb = 0;
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_NEAR(edges[0].right[i], 6.875, 0.02) << "station " << i;
        atKerb += std::abs(edges[0].left[i] - 6.875) < 0.3;
    }
    EXPECT_GE(atKerb, 50) << "the left edge away from the cars";
}

// The rule itself on one side's verdicts: 31 stations, 20 samples; stations 0, 3, 6, ... see a low rise begin at
// sample 6 (not road over the 8 samples of the rise window), the others see road throughout. The others get the
// line: samples 6 .. 13 not road. A station that saw its own side 3 samples farther out keeps its own verdicts, and
// so does one at a junction, where the flat ground beyond the side is the other road.
TEST(RoadWidth, AStationThatSeesNoSideTakesTheLineOfTheStationsRoundIt)
{
    Params p;
    const std::size_t n = 31, N = 20;
    std::vector<std::vector<double>> costs(n, std::vector<double>(N, 0.0)), rise(n, std::vector<double>(N, NAN));
    for (std::size_t i = 0; i < n; i += 3)
        for (std::size_t k = 6; k < 14; ++k) costs[i][k] = 1, rise[i][k] = 0.08;
    costs[16][9] = 1, rise[16][9] = 0.08;
    std::vector<std::uint8_t> atJunction(n, 0);
    atJunction[20] = 1;
    carryRoadWidth(costs, rise, atJunction, p);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < N; ++k) {
            const bool line = k >= 6 && k < 14;
            if (i == 16) EXPECT_EQ(costs[i][k], k == 9 ? 1.0 : 0.0) << "station 16, sample " << k;
            else if (i == 20) EXPECT_EQ(costs[i][k], 0.0) << "station 20, sample " << k;
            else EXPECT_EQ(costs[i][k], line ? 1.0 : 0.0) << "station " << i << ", sample " << k;
        }
}

// An unsealed lane 3 m wide, even in tone, between fields level with it: no rise tells its sides, the field rises
// only 6.5 m out. A field brighter than the lane by less than the contrast of asphalt to grass ends the lane at
// 1.5 m, also where crowns hide the field (the lane is not carried under them past the end seen beside them);
// a darker field (the same lane's tone under trees reads so) does not.
TEST(RoadWidth, AnUnsealedLaneEndsWhereItsEvenSurfaceGivesWayToAField)
{
    struct Case {
        const char* why;
        int field;
        double edge, within;
        bool crowns;
    };
    const std::vector<Case> cases = {
        {"a brighter field", 105, 1.5, 0.15, false},
        {"a brighter field under crowns along 12 m of every 15 m", 105, 1.5, 0.15, true},
        {"a darker field", 55, 6.4, 0.4, false},
    };
    for (const Case& c : cases) {
        // A crown over the field from 1.75 m out: no ground seen under it, only leaves 6 m up.
        const auto height = [&](double x, double y) {
            if (c.crowns && std::abs(y) > 1.75 && std::fmod(x + 5, 15.0) < 12) return 6.0;
            return std::abs(y) > 6.5 ? 0.1 : 0.0;
        };
        const auto tone = [&](double, double y) { return std::abs(y) < 1.5 ? 80 : c.field; };
        const std::vector<ChainEdges> edges = edgesOver(height, tone);
        ASSERT_EQ(edges.size(), 1u);
        ASSERT_EQ(edges[0].left.size(), 100u);
        for (std::size_t i = 10; i < 90; ++i) {
            EXPECT_NEAR(edges[0].left[i], c.edge, c.within) << c.why << ", station " << i;
            EXPECT_NEAR(edges[0].right[i], c.edge, c.within) << c.why << ", station " << i;
        }
    }
}

// Where one station's samples show a lane's surface ending: the tone against the road's (80) and the verdicts.
TEST(RoadWidth, ALanesSurfaceEndsWhereAnEvenToneGivesWayToBrighterGroundTakenForRoad)
{
    const Params params;
    struct Case {
        const char* why;
        std::vector<double> tone;
        std::vector<double> costs;
        int end;
    };
    const std::vector<double> road(12, 0.0);
    const std::vector<Case> cases = {
        {"even, then brighter for a metre", {80, 82, 78, 81, 80, 80, 100, 101, 99, 102, 100, 100}, road, 6},
        {"brighter for half a metre only", {80, 82, 78, 81, 80, 80, 100, 101, 80, 80, 80, 80}, road, -1},
        {"a rise within the metre", {80, 82, 78, 81, 80, 80, 100, 101, 99, 102, 100, 100},
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, -1},
        {"uneven inward", {80, 95, 78, 81, 80, 80, 100, 101, 99, 102, 100, 100}, road, -1},
        {"darker", {80, 82, 78, 81, 80, 80, 60, 61, 59, 62, 60, 60}, road, -1},
        {"no tone known", std::vector<double>(12, std::nan("")), road, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(laneSurfaceEnd(c.tone, 80, c.costs, 0, params), c.end) << c.why;
}

// A lane's end holds on a road without painted edge lines, and on one where a line is read at a station here and
// there; along a road whose line shows at a quarter of the stations round it, it is none.
TEST(RoadWidth, ALanesSurfaceEndHoldsWhereNoEdgeLineRunsAlongTheRoad)
{
    const Params params;
    struct Case {
        const char* why;
        int paintedEvery;  // a line found at every this many stations (0: none)
        bool holds;
    };
    const std::vector<Case> cases = {
        {"no line", 0, true},
        {"a line read at one station in ten", 10, true},
        {"a line at one station in three", 3, false},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<double>> costs(60, std::vector<double>(20, 0.0));
        std::vector<int> laneEnd(60, 6);
        std::vector<std::uint8_t> painted(60, 0);
        for (std::size_t i = 0; c.paintedEvery > 0 && i < 60; i += std::size_t(c.paintedEvery)) painted[i] = 1;
        endLanesAtTheirSurface(costs, laneEnd, painted, params);
        for (std::size_t i = 0; i < 60; ++i) {
            EXPECT_EQ(laneEnd[i], c.holds ? 6 : -1) << c.why << ", station " << i;
            // Not road from the lane's end over the rise window (2 m), road inward of it and beyond.
            for (std::size_t k = 0; k < 20; ++k)
                EXPECT_EQ(costs[i][k], c.holds && k >= 6 && k < 14 ? 1.0 : 0.0) << c.why << ", station " << i << ", sample " << k;
        }
    }
}

}  // namespace
}  // namespace zelt::roads
