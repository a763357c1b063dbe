// Road edges across generated streets: a 7 m road between 0.15 m kerbs, a tree crown over it, an object beside
// it at one station, a side with no ground at all, and the surface's intensity where the heights do not tell.
#include "analysis/roads/raised_verge.h"
#include "analysis/roads/road_edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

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
    // centre line along y = 0 from x 0 to 100; the points' intensity by the other function (none: all 0).
    void make(const std::function<double(double, double)>& height, const std::function<int(double, double)>& intensity = {})
    {
        for (double x = -5; x <= 105; x += 0.2)
            for (double y = -15; y <= 15; y += 0.2) add(height, intensity, x, y);
        run();
    }
    // The same with about 6 points a square metre at random places, as an airborne survey gives the ground:
    // most 0.25 m cells hold no point and take their ground from their neighbours.
    void makeSparse(const std::function<double(double, double)>& height, const std::function<int(double, double)>& intensity)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> along(-5, 105), across(-15, 15);
        for (int i = 0; i < 110 * 30 * 6; ++i) add(height, intensity, along(rng), across(rng));
        run();
    }
    void add(const std::function<double(double, double)>& height, const std::function<int(double, double)>& intensity,
             double x, double y)
    {
        const double z = height(x, y);
        if (std::isnan(z)) return;
        OctPoint q{float(x), float(y), float(z)};
        if (intensity) q.a = std::uint8_t(intensity(x, y));
        points.push_back(q);
    }
    void run()
    {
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

// A country road without kerbs: 6.6 m of asphalt (dark) on a 2 % camber that runs on over gravel verges (bright)
// as flat as the road, the ground rising only 9 m out. By the heights alone the road runs to the rise; the
// surface ends it at the asphalt's edge, and a bright painted line just inside that edge does not.
TEST(RoadEdges, AKerblessRoadEndsWhereItsAsphaltDoes)
{
    const auto camber = [](double, double y) { return -0.02 * std::abs(y) + (std::abs(y) > 9 ? 0.3 * (std::abs(y) - 9) : 0.0); };
    const auto asphalt = [](double, double y) { return std::abs(y) <= 3.3 ? 30 : 95; };
    const auto painted = [](double, double y) { return std::abs(y) > 2.9 && std::abs(y) < 3.1 ? 230 : std::abs(y) <= 3.3 ? 30 : 95; };
    struct Case {
        const char* why;
        std::function<int(double, double)> intensity;
        double edge, within;
    };
    const std::vector<Case> cases = {
        {"asphalt between gravel verges", asphalt, 3.3, 0.2},
        {"a white line 0.2 m wide 0.2 m inside the edge", painted, 3.3, 0.2},
        // Without intensities (all alike) the surface tells nothing: the heights alone end the road at the rise.
        {"no intensities", {}, 9.0, 0.4},
    };
    for (const Case& c : cases) {
        Street s;
        s.make(camber, c.intensity);
        for (std::size_t i = 10; i < 90; ++i) {
            EXPECT_NEAR(s.edges[0].left[i], c.edge, c.within) << c.why << ", station " << i;
            EXPECT_NEAR(s.edges[0].right[i], c.edge, c.within) << c.why << ", station " << i;
        }
    }
}

// A country road without kerbs or a painted line whose asphalt (dark) ends 3.5 m out, on a sample boundary, at a
// gravel verge (bright) as level as the road: the edge is the asphalt's side itself, the boundary between the
// last dark sample and the first bright one, not the middle of the last dark sample. Where the verge rises a
// bank's height within a metre, the heights have a say in the edge too, and it stays where it was.
TEST(RoadEdges, AChangeOfSurfaceOnLevelGroundIsTheEdgeBetweenTheSamples)
{
    const auto surface = [](double, double y) { return std::abs(y) <= 3.5 ? 30 : 95; };
    struct Case {
        const char* what;
        std::function<double(double, double)> height;
        double edge;
    };
    const Case cases[] = {
        {"a level verge to a bank 9 m out",
         [](double, double y) { return -0.02 * std::abs(y) + (std::abs(y) > 9 ? 0.3 * (std::abs(y) - 9) : 0.0); }, 3.5},
        {"a bank rising 0.1 m a metre from the asphalt's side",
         [](double, double y) { return std::abs(y) <= 3.5 ? -0.02 * std::abs(y) : -0.07 + 0.1 * (std::abs(y) - 3.5); },
         3.375},
    };
    for (const Case& c : cases) {
        Street s;
        s.make(c.height, surface);
        for (std::size_t i = 10; i < 90; ++i) {
            EXPECT_NEAR(s.edges[0].left[i], c.edge, 0.03) << c.what << ", station " << i;
            EXPECT_NEAR(s.edges[0].right[i], c.edge, 0.03) << c.what << ", station " << i;
        }
    }
}

// A country road's painted edge line, 0.4 m wide up to the asphalt's side 3.5 m out, smeared by the survey's
// footprint to about the brightness of the gravel shoulder beyond it: the line is on the carriageway, so the edge
// lies at its outer side, not where the surface first brightens. A shoulder without a line, bright strips too
// wide to be a line, and a kerb beyond the line keep their edges.
TEST(RoadEdges, APaintedEdgeLineBesideABrightShoulderIsRoad)
{
    const auto falling = [](double, double y) {
        const double a = std::abs(y);
        return a <= 3.5 ? -0.02 * a : -0.07 - 0.05 * (a - 3.5);
    };
    const auto kerbed = [](double, double y) { return std::abs(y) <= 3.5 ? -0.02 * std::abs(y) : 0.08; };
    const auto surface = [](double lineFrom, double lineTo, double line) {
        return [=](double, double y) {
            const double a = std::abs(y);
            return a < lineFrom ? 25 : a < lineTo ? int(line) : a < 5.5 ? 85 : 100;
        };
    };
    struct Case {
        const char* why;
        std::function<double(double, double)> height;
        std::function<int(double, double)> intensity;
        double edge;
    };
    const std::vector<Case> cases = {
        {"a line at the asphalt's side, as bright as the gravel beyond it", falling, surface(3.1, 3.5, 110), 3.5},
        {"a line read brighter than any verge", falling, surface(3.1, 3.5, 200), 3.5},
        {"gravel right at the asphalt's side, no line", falling, surface(3.1, 3.1, 0), 3.1},
        {"a bright strip too wide for a line", falling, surface(3.1, 4.6, 110), 3.1},
        {"a gravel shoulder 1 m wide before darker ground", falling,
         [](double, double y) { return std::abs(y) < 3.1 ? 25 : std::abs(y) < 4.1 ? 85 : 70; }, 3.1},
        {"a kerb beyond the line", kerbed, surface(3.1, 3.5, 110), 3.375},
    };
    for (const Case& c : cases) {
        Street s;
        s.make(c.height, c.intensity);
        for (std::size_t i = 10; i < 90; ++i) {
            EXPECT_NEAR(s.edges[0].left[i], c.edge, 0.25) << c.why << ", station " << i;
            EXPECT_NEAR(s.edges[0].right[i], c.edge, 0.25) << c.why << ", station " << i;
        }
    }
}

// A country road's edge line (3.0 to 3.5 m out) and a gravel shoulder 0.5 m wide beyond it, then a grassy bank:
// the bright band is narrower than the opening that takes painted lines out of the intensity layer, so that layer
// reads the grass beyond it, as dark as the asphalt. The cells along the road still show the shoulder, and the edge
// lies at the line's outer side, not at the foot of the bank. A shoulder wide enough for the layer to show it, and a
// bright verge 4 m wide before the bank, end the road there too.
TEST(RoadEdges, ANarrowShoulderBeyondTheEdgeLineIsNoRoad)
{
    const auto banked = [](double shoulderTo) {
        return [=](double, double y) {
            const double a = std::abs(y);
            return a <= 3.5 ? -0.02 * a : a <= shoulderTo ? -0.07 - 0.05 * (a - 3.5) : 0.4;
        };
    };
    const auto surface = [](double shoulderTo) {
        return [=](double, double y) {
            const double a = std::abs(y);
            return a < 3.05 ? 25 : a < 3.5 ? 150 : a < shoulderTo ? 70 : 30;
        };
    };
    for (const double shoulderTo : {4.0, 5.0, 7.5}) {
        Street s;
        s.make(banked(shoulderTo), surface(shoulderTo));
        for (std::size_t i = 10; i < 90; ++i) {
            EXPECT_NEAR(s.edges[0].left[i], 3.5, 0.2) << "a shoulder to " << shoulderTo << " m, station " << i;
            EXPECT_NEAR(s.edges[0].right[i], 3.5, 0.2) << "a shoulder to " << shoulderTo << " m, station " << i;
        }
    }
}

// An edge line painted right up to the asphalt's side (3.1-3.5 m), a gravel shoulder beyond it: the line is on
// the carriageway, so the edge is its outer side, not the middle of the last cell on it.
TEST(RoadEdges, AnEdgeLineIsTakenInToItsOuterSide)
{
    for (const double shoulderTo : {5.0, 7.5}) {
        Street s;
        s.make([=](double, double y) {
                   const double a = std::abs(y);
                   return a <= 3.5 ? -0.02 * a : a <= shoulderTo ? -0.07 - 0.05 * (a - 3.5) : 0.4;
               },
               [=](double, double y) {
                   const double a = std::abs(y);
                   return a < 3.1 ? 25 : a < 3.5 ? 150 : a < shoulderTo ? 70 : 30;
               });
        for (std::size_t i = 10; i < 90; ++i) {
            EXPECT_NEAR(s.edges[0].left[i], 3.5, 0.06) << "a shoulder to " << shoulderTo << " m, station " << i;
            EXPECT_NEAR(s.edges[0].right[i], 3.5, 0.06) << "a shoulder to " << shoulderTo << " m, station " << i;
        }
    }
}

// Kerbs 3.5 m out seen by a sparse survey: the cells before the kerb that hold no point take their ground from
// the kerb's cells too, so the heights alone end the road a cell or two short of it. The kerb's surface is
// brighter than the asphalt: a rise over cells still of the asphalt's surface, just before the kerb's, is
// that smear, and the edge stays at the kerb.
TEST(RoadEdges, ASparseSurveyStillFindsTheKerb)
{
    // A 2.5 % camber, a gutter 2 cm deep along the kerb, the kerb 0.15 m above its foot, and 1.5 cm of noise.
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 0.015);
    const auto street = [&](double, double y) {
        const double a = std::abs(y);
        return noise(rng) + (a <= 3.5 ? -0.025 * a - (a > 3.15 ? 0.02 : 0.0) : 0.15 - 0.025 * 3.5);
    };
    const auto surface = [](double, double y) { return std::abs(y) <= 3.5 ? 40 : 110; };
    double sum = 0;
    int n = 0;
    Street s;
    s.makeSparse(street, surface);
    for (std::size_t i = 10; i < 90; ++i) {
        for (double h : {s.edges[0].left[i], s.edges[0].right[i]}) {
            EXPECT_NEAR(h, 3.5, 0.3) << "station " << i;
            sum += h, ++n;
        }
    }
    EXPECT_NEAR(sum / n, 3.45, 0.08) << "on average at the kerb, not short of it (3.31 by the heights alone)";
}

// Kerbs seen by a survey that gives no intensities, where the cells just before the kerb are sparse: only the
// cell each station's sample falls in holds a point (at the road's level), its neighbours along the kerb hold none.
// Those empty cells take their ground from the kerb's cells too, and lift the smoothed ground of the cell between
// them more than a rise: by the smoothed ground alone the edge settles a cell short of the kerb. The cell's own
// point tells it is road, and the edge stays on the last sample before the kerb.
TEST(RoadEdges, ARoadCellWhosePointLiesAtTheRoadsLevelIsRoadBesideASparseKerb)
{
    const double cell = 0.25;
    for (const double kerb : {3.5, 3.25, 4.0}) {
        Street s;
        const auto height = [kerb](double, double y) {
            return std::abs(y) <= kerb ? -0.025 * std::abs(y) : 0.15 - 0.025 * kerb;
        };
        for (double x = -5 + cell / 2; x <= 105; x += cell)
            for (double y = -15 + cell / 2; y <= 15; y += cell) {
                const bool beforeKerb = std::abs(y) < kerb && std::abs(y) > kerb - cell;
                if (!beforeKerb || std::lround(std::floor(x / cell)) % 4 == 2) s.add(height, {}, x, y);
            }
        s.run();
        for (std::size_t i = 0; i < 100; ++i) {
            EXPECT_NEAR(s.edges[0].left[i], kerb - cell / 2, 0.02) << "kerb " << kerb << " station " << i;
            EXPECT_NEAR(s.edges[0].right[i], kerb - cell / 2, 0.02) << "kerb " << kerb << " station " << i;
        }
    }
}

// Kerbs seen by a sparse survey where the row of cells just before the kerb holds hardly a point (one cell in
// four along the road, at the road's level): the gap fill takes the empty cells' ground half from the road and
// half from the kerb, and the ground's median spreads the kerb's step into the last road sample, which then rises
// more than edgeRise but less than half the kerb's height. The step lies beyond its middle: it is still road, and
// the edge stays on it. Kerbs 0.15 m and 0.25 m high; a bank rising from the same line keeps the edge the
// heights alone give it.
TEST(RoadEdges, AKerbsStepSpreadIntoTheLastRoadSampleLeavesItRoad)
{
    const double cell = 0.25, kerb = 3.5;
    struct Case {
        const char* what;
        std::function<double(double)> beyond;  // the ground's height over the road at a distance out past the kerb
        double least, most;
    };
    const Case cases[] = {
        {"a kerb 0.15 m high", [](double) { return 0.15; }, kerb - cell / 2 - 0.02, kerb - cell / 2 + 0.02},
        {"a kerb 0.25 m high", [](double) { return 0.25; }, kerb - cell / 2 - 0.02, kerb - cell / 2 + 0.02},
        {"a bank rising 0.3 m a metre", [](double a) { return 0.3 * a; }, 3.6, 3.65},
    };
    for (const Case& c : cases) {
        Street s;
        const auto height = [&](double, double y) {
            return std::abs(y) <= kerb ? -0.025 * std::abs(y) : c.beyond(std::abs(y) - kerb) - 0.025 * kerb;
        };
        for (double x = -5 + cell / 2; x <= 105; x += cell)
            for (double y = -15 + cell / 2; y <= 15; y += cell) {
                const bool beforeKerb = std::abs(y) < kerb && std::abs(y) > kerb - cell;
                if (!beforeKerb || std::lround(std::floor(x / cell)) % 4 == 0) s.add(height, {}, x, y);
            }
        s.run();
        for (std::size_t i = 10; i < 90; ++i)
            for (double h : {s.edges[0].left[i], s.edges[0].right[i]}) {
                EXPECT_GE(h, c.least) << c.what << " station " << i;
                EXPECT_LE(h, c.most) << c.what << " station " << i;
            }
    }
}

// A kerbed road whose carriageway ends in a brighter strip before the kerb (a painted line or a gutter's
// concrete, 0.5 m wide), the kerb and the footway behind it as bright as the strip: the strip is on the
// carriageway and the kerb, 3.5 m out, ends the road (on its last sample). The same strip before a bank that rises
// 0.3 m a metre instead of a kerb is a shoulder, not road: the edge stays about where the asphalt ends, 3 m out.
TEST(RoadEdges, ABrightStripBeforeAKerbIsOnTheCarriageway)
{
    struct Case {
        const char* what;
        std::function<double(double, double)> height;
        double least, most;
    };
    const Case cases[] = {
        {"a kerb", [](double, double y) { return std::abs(y) <= 3.5 ? 0.0 : 0.15; }, 3.355, 3.395},
        {"a bank", [](double, double y) { return std::abs(y) <= 3.5 ? 0.0 : 0.3 * (std::abs(y) - 3.5); }, 2.6, 3.2},
    };
    const auto surface = [](double, double y) { return std::abs(y) <= 3.0 ? 40 : std::abs(y) <= 3.5 ? 150 : 140; };
    for (const Case& c : cases) {
        Street s;
        s.make(c.height, surface);
        for (std::size_t i = 10; i < 90; ++i)
            for (double h : {s.edges[0].left[i], s.edges[0].right[i]}) {
                EXPECT_GE(h, c.least) << c.what << " station " << i;
                EXPECT_LE(h, c.most) << c.what << " station " << i;
            }
    }
}

// A divided avenue drawn as one centre line on its raised median: the median 2.6 m wide and 0.15 m up (bright
// paving), a carriageway of 6.8 m on each side (dark asphalt, crowned 2.5 % about its own middle), kerbs 8.1 m
// out. The road's height and surface at the centre line are the median's; the carriageways beyond its kerbs are
// road all the same, to the outer kerbs, with the intensities and by the heights alone.
TEST(RoadEdges, ACentreLineOnARaisedMedianReachesTheOuterKerbs)
{
    const auto avenue = [](double, double y) {
        const double a = std::abs(y);
        return a <= 1.3 ? 0.15 : a <= 8.1 ? -0.025 * std::abs(a - 4.7) : 0.15;
    };
    const auto surface = [](double, double y) { return std::abs(y) <= 1.3 || std::abs(y) > 8.1 ? 110 : 25; };
    for (const bool withIntensity : {true, false}) {
        Street s;
        if (withIntensity) s.make(avenue, surface);
        else s.make(avenue);
        for (std::size_t i = 10; i < 90; ++i) {
            // At the kerb 8.1 m out, to a cell (the cell from 8 to 8.25 m holds lane and kerb points).
            EXPECT_NEAR(s.edges[0].left[i], 8.1, 0.26) << (withIntensity ? "intensities" : "heights alone") << ", station " << i;
            EXPECT_NEAR(s.edges[0].right[i], 8.1, 0.26) << (withIntensity ? "intensities" : "heights alone") << ", station " << i;
        }
    }
}

// A row of dense crowns over the left half of the street and its kerb, 7 m of every 9 m, 6 m up, that no pulse
// got through: the cells under them hold only leaves, and the gaps between them are all the road shows there.
// The road's height and its width carry on under the crowns from the ground seen between them, so the left
// edge stays at the kerb, and so does the right edge.
TEST(RoadEdges, CrownsWithNoGroundUnderThemKeepTheEdgeAtTheKerb)
{
    const auto underCrown = [](double x, double y) { return x >= 10 && x < 91 && std::fmod(x - 10, 9) < 7 && y >= -1 && y <= 6; };
    Street s;
    for (double x = -5; x <= 105; x += 0.2)
        for (double y = -1; y <= 6; y += 0.2)
            if (underCrown(x, y)) s.points.push_back({float(x), float(y), 6.0f});
    s.make([&](double x, double y) { return underCrown(x, y) ? NAN : kerbs(x, y); });
    for (std::size_t i = 10; i < 90; ++i) {
        EXPECT_NEAR(s.edges[0].left[i], 3.375, 0.1) << "station " << i;
        EXPECT_NEAR(s.edges[0].right[i], 3.375, 0.1) << "station " << i;
    }
}

// The ground across one side over the road's plane, and where the rise test fired with its lowest point inward.
TEST(RoadEdges, GroundThatStaysUpBeyondARiseIsARaisedVerge)
{
    struct Case {
        const char* why;
        std::vector<double> f, riseLow;
        std::vector<std::uint8_t> raised;
    };
    const double n = NAN;
    const std::vector<Case> cases = {
        {"no rise", {0, 0, 0.1, 0.1}, {n, n, n, n}, {0, 0, 0, 0}},
        {"a field 0.1 m up beyond a rise", {0, 0, 0.08, 0.1, 0.1, 0.09}, {n, n, 0, n, n, n}, {0, 0, 1, 1, 1, 1}},
        {"a bump that comes back down to the road", {0, 0, 0.08, 0.1, 0.03, 0.1}, {n, n, 0, 0, n, n}, {0, 0, 1, 1, 0, 0}},
        {"a second rise after coming down", {0, 0.08, 0.0, 0.02, 0.1, 0.1}, {n, 0, n, n, 0.0, n}, {0, 1, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(raisedVerge(c.f, c.riseLow, 0.06), c.raised) << c.why;
}

// A post 1.5 m tall and half a metre across standing 2.5 m out for three stations (a palm's trunk, a pole): the
// edge path may step in round it, but the smoothing's running median and robust weights keep the smoothed edge
// at the kerb there, with no dip.
TEST(RoadEdges, APostBesideTheRoadForThreeStationsLeavesNoDip)
{
    Street s;
    for (double x = 49.6; x <= 52.4; x += 0.05)
        for (double y = 2.25; y <= 2.75; y += 0.05)
            for (double z = 0.1; z <= 1.5; z += 0.1) s.points.push_back({float(x), float(y), float(z)});
    s.make(kerbs);
    for (std::size_t i = 10; i < 90; ++i) EXPECT_NEAR(s.edges[0].left[i], 3.375, 0.05) << "station " << i;
}

// A canopy over the road's last 40 m, from 1.5 m left of the centre line outward, with no ground under it: the
// survey sees the road only up to the crowns' edge, and the chain ends under them. The left edge is held at the
// kerb seen before the canopy, not pulled in to where the crowns begin.
TEST(RoadEdges, AnEdgeUnderACanopyToTheRoadsEndIsHeldFromTheKerbSeenBefore)
{
    const auto underCanopy = [](double x, double y) { return x >= 60 && y >= 1.5; };
    Street s;
    for (double x = -5; x <= 105; x += 0.2)
        for (double y = -15; y <= 15; y += 0.2)
            if (underCanopy(x, y)) s.points.push_back({float(x), float(y), 8.0f});
    s.make([&](double x, double y) { return underCanopy(x, y) ? NAN : kerbs(x, y); });
    for (std::size_t i = 10; i < 100; ++i) {
        EXPECT_NEAR(s.edges[0].left[i], 3.375, 0.1) << "station " << i;
        EXPECT_NEAR(s.edges[0].right[i], 3.375, 0.1) << "station " << i;
    }
}

}  // namespace
}  // namespace zelt::roads
