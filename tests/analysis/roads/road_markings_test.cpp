// Painted edge lines on kerbless country roads: where the road ends when a line is painted a little inside the
// asphalt's side and the verge beyond it is read too bright or too dim to tell by itself.
#include "analysis/roads/road_edges.h"
#include "edges_from_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace zelt::roads {
namespace {

// Ground across a 100 m straight road along y = 0 (x 0 to 100), its height and intensity given per offset from the
// centre line, the same on both sides: every 0.2 m, or with a survey seed about 6 points a square metre at random
// places as an airborne survey gives the ground (most 0.25 m cells then hold no point).
std::vector<ChainEdges> edgesOf(const std::function<double(double)>& height, const std::function<int(double)>& intensity,
                                unsigned survey = 0)
{
    std::vector<OctPoint> points;
    const auto add = [&](double x, double y) {
        OctPoint q{float(x), float(y), float(height(std::abs(y)))};
        q.a = std::uint8_t(intensity(std::abs(y)));
        points.push_back(q);
    };
    std::mt19937 rng(survey);
    std::uniform_real_distribution<double> along(-5, 105), across(-15, 15);
    if (survey > 0)
        for (int i = 0; i < 110 * 30 * 6; ++i) {
            const double x = along(rng);
            add(x, across(rng));
        }
    else
        for (double x = -5; x <= 105; x += 0.2)
            for (double y = -15; y <= 15; y += 0.2) add(x, y);
    return test::edgesFromPoints({{0, 0, 0, 100, 0, 0}}, points).edges;
}

// A 2 % camber to the asphalt's side 3.3 m out, a gravel shoulder a metre wide falling 5 % beyond it, then the
// verge falling on gently: no rise anywhere, only the surface tells where the road ends.
double kerbless(double a)
{
    return a <= 3.3 ? -0.02 * a : a <= 4.3 ? -0.066 - 0.05 * (a - 3.3) : -0.116 - 0.01 * (a - 4.3);
}

// The same with a grassy bank rising 0.3 m a metre from the shoulder's outer side: by the heights alone the road
// runs to the bank's foot, a metre too far.
double banked(double a)
{
    return a <= 4.3 ? kerbless(a) : -0.116 + 0.3 * (a - 4.3);
}

void expectEdgesNear(const std::vector<ChainEdges>& edges, double edge, double within, const char* why)
{
    ASSERT_EQ(edges.size(), 1u);
    ASSERT_EQ(edges[0].left.size(), 100u);
    for (std::size_t i = 10; i < 90; ++i) {
        EXPECT_NEAR(edges[0].left[i], edge, within) << why << ", station " << i;
        EXPECT_NEAR(edges[0].right[i], edge, within) << why << ", station " << i;
    }
}

// An edge line 0.3 m wide painted 0.2 m inside the asphalt's side, and beyond the asphalt a shoulder and a verge
// lighter than the road but not by the contrast that tells a surface by itself (gravel and grass dimmed by a sparse
// survey and the crowns over them). The line and the lighter ground after it end the road at the asphalt's side,
// whether a bank of grass as dark as the road follows the shoulder or the verge is as light as the shoulder. A lane
// line with asphalt beyond it is no edge: the road runs on to its own edge line.
TEST(RoadMarkings, AnEdgeLineBeforeALighterShoulderEndsTheRoad)
{
    struct Case {
        const char* why;
        std::function<double(double)> height;
        std::function<int(double)> intensity;
    };
    const auto paved = [](int shoulder, int verge, bool laneLine) {
        return [=](double a) {
            if (laneLine && a > 1.4 && a < 1.6) return 200;
            return a < 2.78 ? 22 : a < 3.1 ? 110 : a < 3.3 ? 22 : a < 4.3 ? shoulder : verge;
        };
    };
    const Case cases[] = {
        {"a dim gravel shoulder before a bank of grass as dark as the road", banked, paved(50, 28, false)},
        {"a dim gravel shoulder and verge", kerbless, paved(50, 50, false)},
        {"a lane line 1.5 m out, the edge line further out", banked, paved(50, 28, true)},
    };
    for (const Case& c : cases) expectEdgesNear(edgesOf(c.height, c.intensity), 3.3, 0.2, c.why);
}

// The same road, seen by a sparse survey, with a shoulder and a verge that read bright, though less so than the
// line: most cells hold no point, and where each station sees the surface change wanders over the line, the sample
// past it and the sample before it (an empty cell there takes its intensity from the line). The line is on the
// carriageway all the same: most stations end the road at the asphalt's side, not short of the line.
TEST(RoadMarkings, AnEdgeLineBeforeABrightShoulderIsOnTheCarriageway)
{
    struct Case {
        int verge;
        unsigned survey;
        int leastWithin;  // of the 160 edges of stations 10 .. 89, those within 0.2 m of the asphalt's side
    };
    for (const Case c : {Case{80, 5, 110}, Case{95, 5, 90}, Case{80, 3, 70}}) {
        const auto intensity = [=](double a) { return a < 2.87 ? 22 : a < 3.13 ? 140 : a < 3.3 ? 22 : c.verge; };
        const std::vector<ChainEdges> edges = edgesOf(kerbless, intensity, c.survey);
        int within = 0;
        for (std::size_t i = 10; i < 90; ++i)
            for (const double h : {edges[0].left[i], edges[0].right[i]}) within += std::abs(h - 3.3) <= 0.2;
        EXPECT_GE(within, c.leastWithin) << "a verge at " << c.verge << ", survey " << c.survey;
    }
}

}  // namespace
}  // namespace zelt::roads
