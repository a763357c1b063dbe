// Places the survey saw no ground on: a centre height read from a crown, and samples under a crown or beside a
// wall, taken from the road round them.
#include "analysis/roads/covered_ground.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zelt::roads {
namespace {

std::vector<double> heights(std::size_t n, const std::function<double(std::size_t)>& at)
{
    std::vector<double> h(n);
    for (std::size_t i = 0; i < n; ++i) h[i] = at(i);
    return h;
}

TEST(CoveredGround, ACentreHeightReadFromACrownIsDropped)
{
    struct Case {
        const char* why;
        std::vector<double> centre;
        std::vector<std::size_t> dropped;
    };
    const Params p;
    const std::vector<Case> cases = {
        {"a level road", heights(60, [](std::size_t) { return 5.0; }), {}},
        {"a 6 % grade, to both ends of the chain", heights(60, [](std::size_t i) { return 0.06 * double(i); }), {}},
        {"a crest 3 m high over 60 m", heights(60, [](std::size_t i) { return 3 - 3 * std::pow((double(i) - 30) / 30, 2); }), {}},
        {"three stations under a crown on a 4 % grade",
         heights(60, [](std::size_t i) { return 0.04 * double(i) + (i >= 20 && i <= 22 ? 4.0 : 0.0); }), {20, 21, 22}},
        {"a crown at the chain's first stations", heights(60, [](std::size_t i) { return 5.0 + (i < 2 ? 3.0 : 0.0); }), {0, 1}},
        {"a dip below the road is not cover", heights(60, [](std::size_t i) { return 5.0 - (i == 30 ? 1.0 : 0.0); }), {}},
    };
    for (const Case& c : cases) {
        std::vector<double> centre = c.centre;
        dropCoveredCentreHeights(centre, p);
        for (std::size_t i = 0; i < centre.size(); ++i) {
            const bool dropped = std::find(c.dropped.begin(), c.dropped.end(), i) != c.dropped.end();
            EXPECT_EQ(std::isnan(centre[i]), dropped) << c.why << ", station " << i;
            if (!dropped) {
                EXPECT_EQ(centre[i], c.centre[i]) << c.why << ", station " << i;
            }
        }
    }
}

TEST(CoveredGround, ACoveredSampleIsRoadWhereTheRoadCarriesOnBeforeAndAfterIt)
{
    // 40 stations, 4 samples: samples 0 .. 2 road, sample 3 not road. The cover lies on sample 1 of stations
    // 15 .. 19 (a crown), and on sample 2 of stations 0 .. 3 (at the chain's start, no road before it).
    const Params p;  // stations 1 m apart: road is looked for 10 stations before and after
    std::vector<std::vector<double>> costs(40, {0, 0, 0, 1});
    std::vector<std::vector<std::uint8_t>> covered(40, std::vector<std::uint8_t>(4, 0));
    for (std::size_t i = 15; i <= 19; ++i) costs[i][1] = 1, covered[i][1] = 1;
    for (std::size_t i = 0; i <= 3; ++i) costs[i][2] = 1, covered[i][2] = 1;
    // A wall's shadow beyond the road: the samples beside it along the road are not road either.
    for (std::size_t i = 30; i <= 32; ++i) covered[i][3] = 1;
    // A long stretch: sample 0 of stations 22 .. 36 covered without ground (missing cost).
    std::vector<std::vector<double>> longCosts = costs;
    std::vector<std::vector<std::uint8_t>> longCovered = covered;
    for (std::size_t i = 5; i <= 35; ++i) longCosts[i][0] = p.missingCost, longCovered[i][0] = 1;

    bridgeCoveredSamples(costs, covered, p);
    for (std::size_t i = 15; i <= 19; ++i) EXPECT_EQ(costs[i][1], 0) << "under the crown, station " << i;
    for (std::size_t i = 0; i <= 3; ++i) EXPECT_EQ(costs[i][2], 1) << "at the start, station " << i;
    for (std::size_t i = 30; i <= 32; ++i) EXPECT_EQ(costs[i][3], 1) << "beside the wall, station " << i;

    bridgeCoveredSamples(longCosts, longCovered, p);
    for (std::size_t i = 5; i <= 35; ++i) {
        const bool withinReach = i - 4 <= 10 && 36 - i <= 10;
        EXPECT_EQ(longCosts[i][0], withinReach ? 0 : p.missingCost) << "the long stretch, station " << i;
    }
}

// One side of 120 stations, 20 samples each: the edge is seen at sample 13 (ground not road beyond it) up to
// station 29 and at sample 15 from station 60 to 89; between them, and from station 90 to the chain's end, the
// samples beyond sample 3 are covered (a canopy with no ground under it), where the edge search ends the road at
// the cover. A covered stretch of 6 stations (70 .. 75) is the bridging's, shorter than its reach on both sides,
// and keeps its edge; so do the chain's first 5 stations, covered too, shorter than the bridging's reach.
TEST(CoveredGround, AnEdgeUnderALongCoverIsCarriedFromTheEdgesSeenBesideIt)
{
    const Params p;  // 0.25 m cells, stations 1 m apart
    const std::size_t n = 120, samples = 20;
    std::vector<int> edge(n);
    std::vector<std::vector<double>> costs(n, std::vector<double>(samples, 0));
    std::vector<std::vector<std::uint8_t>> covered(n, std::vector<std::uint8_t>(samples, 0));
    auto seenAt = [&](std::size_t i, int k) {
        edge[i] = k;
        for (std::size_t j = std::size_t(k) + 1; j < samples; ++j) costs[i][j] = 1;
    };
    auto coveredFrom = [&](std::size_t i, int k) {
        edge[i] = k - 1;
        for (std::size_t j = std::size_t(k); j < samples; ++j) covered[i][j] = 1, costs[i][j] = 1;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (i < 30) seenAt(i, 13);
        else if (i < 60) coveredFrom(i, 4);
        else if (i < 90) seenAt(i, 15);
        else coveredFrom(i, 4);
    }
    // A short cover inside the seen stretch after the long one: 6 stations, the bridging's.
    for (std::size_t i = 70; i < 76; ++i) coveredFrom(i, 6);
    for (std::size_t i = 0; i < 5; ++i) coveredFrom(i, 4);
    // A yard opening beside the road, no cover: nothing ends the road there, nor is it hidden.
    for (std::size_t i = 80; i < 90; ++i) {
        edge[i] = 17;
        std::fill(costs[i].begin(), costs[i].end(), 0);
    }
    const std::vector<double> w = carryCoveredEdges(edge, costs, covered, p);
    ASSERT_EQ(w.size(), n);
    const double before = 13.5 * 0.25, after = 15.5 * 0.25;
    for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(w[i], 3.5 * 0.25) << "a short cover at the start, station " << i;
    for (std::size_t i = 5; i < 30; ++i) EXPECT_DOUBLE_EQ(w[i], before) << "seen, station " << i;
    for (std::size_t i = 30; i < 60; ++i) {
        EXPECT_GT(w[i], before - 1e-9) << "carried across, station " << i;
        EXPECT_LT(w[i], after + 1e-9) << "carried across, station " << i;
    }
    EXPECT_LT(w[31], w[58]) << "from the width before towards the width after";
    for (std::size_t i = 70; i < 76; ++i) EXPECT_DOUBLE_EQ(w[i], 5.5 * 0.25) << "a short cover, station " << i;
    for (std::size_t i = 80; i < 90; ++i) EXPECT_DOUBLE_EQ(w[i], 17.5 * 0.25) << "the yard, as chosen, station " << i;
    for (std::size_t i = 90; i < n; ++i) EXPECT_DOUBLE_EQ(w[i], after) << "held to the chain's end, station " << i;

    // Nothing seen on the side at all: the edges stay as chosen.
    std::vector<std::vector<double>> none(n, std::vector<double>(samples, 1));
    std::vector<std::vector<std::uint8_t>> all(n, std::vector<std::uint8_t>(samples, 1));
    const std::vector<int> first(n, 0);
    for (double v : carryCoveredEdges(first, none, all, p)) EXPECT_DOUBLE_EQ(v, 0.125);
}

}  // namespace
}  // namespace zelt::roads
