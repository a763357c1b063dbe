// A kerbed street whose kerb side is hidden for long stretches: cars parked along the kerb, and street-tree crowns
// hanging low over it. The survey sees no road under them, only in the gaps, and the kerb beyond them.
#include "analysis/roads/road_edges.h"
#include "edges_from_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zelt::roads {
namespace {

// Ground every 0.2 m from x -5 to 105 and y -15 to 15: kerbs 0.15 m high 3.5 m either side of the centre line along
// y = 0, with whatever the case stands over the left side (its height there, NaN for none: ground seen).
std::vector<ChainEdges> edgesOf(const std::function<double(double, double)>& over)
{
    std::vector<OctPoint> points;
    for (double x = -5; x <= 105; x += 0.2)
        for (double y = -15; y <= 15; y += 0.2) {
            const double z = over(x, y);
            points.push_back({float(x), float(y), float(std::isnan(z) ? (std::abs(y) <= 3.5 ? 0.0 : 0.15) : z)});
        }
    return test::edgesFromPoints({{0, 0, 0, 100, 0, 0}}, points).edges;
}

TEST(KerbLine, AKerbHiddenByCarsOrLowCrownsKeepsItsLine)
{
    struct Case {
        const char* why;
        std::function<double(double, double)> over;
    };
    const std::vector<Case> cases = {
        // Cars 4.5 m long with 1 m between them, from 1.6 m out to 0.2 m short of the kerb: their roofs 1.4 m up.
        {"cars parked along the kerb",
         [](double x, double y) { return x >= 10 && x < 90 && std::fmod(x - 10, 5.5) < 4.5 && y >= 1.6 && y <= 3.3 ? 1.4 : double(NAN); }},
        // Crowns 7 m across every 9 m, whose lowest leaves hang 1.2-1.8 m over the road from 1.5 m out to the
        // footway; the survey sees no ground under them.
        {"street trees over the kerb",
         [](double x, double y) {
             const double along = std::fmod(x - 10, 9.0) - 4.5;
             if (x < 10 || x >= 91 || y < 1.5 || y > 6 || std::abs(along) > 3.5) return double(NAN);
             return 1.2 + 0.6 * std::abs(along) / 3.5;
         }},
    };
    for (const Case& c : cases) {
        const std::vector<ChainEdges> edges = edgesOf(c.over);
        ASSERT_EQ(edges.size(), 1u);
        ASSERT_EQ(edges[0].left.size(), 100u);
        // The last sample before the kerb, as where the kerb is seen (its centre 3.375 m out).
        for (std::size_t i = 5; i < 95; ++i) {
            EXPECT_NEAR(edges[0].left[i], 3.375, 0.1) << c.why << ", station " << i;
            EXPECT_NEAR(edges[0].right[i], 3.375, 0.02) << c.why << ", station " << i;
        }
    }
}

}  // namespace
}  // namespace zelt::roads
