#include "registration/range_stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "cloud/features/kd_tree.h"
#include "registration/icp_register.h"
#include "registration/knn_normals.h"
#include "registration/reg_pair.h"
#include "open_site_scans.h"

namespace zelt {
namespace {

using test::Station;
using test::stretched;
using test::scanOfSite;
using test::evenSite;
using Scan = test::StretchScan;

// A hall 20 x 12 x 4 m (x from -10, y from -6, z from 0) on a grid of `step` metres, `offset` into each cell;
// without the wall at x = +10 when `farWall` is false.
std::vector<float> hall(double step, double offset, bool farWall = true)
{
    std::vector<float> xyz;
    const auto add = [&](double x, double y, double z) { xyz.insert(xyz.end(), {float(x), float(y), float(z)}); };
    for (double u = -10 + offset; u < 10; u += step)
        for (double v = -6 + offset; v < 6; v += step) add(u, v, 0), add(u, v, 4);
    for (double u = -10 + offset; u < 10; u += step)
        for (double h = offset; h < 4; h += step) add(u, -6, h), add(u, 6, h);
    for (double v = -6 + offset; v < 6; v += step)
        for (double h = offset; h < 4; h += step) {
            add(-10, v, h);
            if (farWall) add(10, v, h);
        }
    return xyz;
}

// b's ranges stretched against a's are told by the residuals' growth with the range along the normals,
// whatever the shift of b; a hall that b sees only as far as one wall's side cannot tell it from a shift, so it
// is not measured. Where b sees no wall beyond it along x, a rigid fit pulls b toward the far wall it does see.
TEST(RangeStretch, APairsResidualsTellTheScaleOfOneScanAgainstTheOther)
{
    const Station a{-5, 0, 1.6}, b{4, 1, 1.5};
    const Scan fixed(hall(0.1, 0.05), a);
    struct Case {
        std::string name;
        double scale;
        std::array<float, 3> shift;  // b's points moved after the stretch
        bool farWall = true;
    };
    const Case cases[] = {
        {"b's ranges 0.1 % long", 0.001, {0, 0, 0}},
        {"b's ranges 0.05 % short and b 5 mm off", -0.0005, {0.005f, -0.003f, 0.002f}},
        {"true ranges", 0, {0, 0, 0}},
        {"long, the far wall not seen", 0.0008, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        std::vector<float> points = stretched(hall(0.3, 0.02, c.farWall), b, c.scale);
        for (std::size_t i = 0; i < points.size(); ++i) points[i] += c.shift[i % 3];
        const PairStretch s = measurePairStretch({&fixed.points, &fixed.normals, &fixed.tree, &points, a, b}, false);
        ASSERT_TRUE(s.measured) << c.name;
        EXPECT_NEAR(s.scale, c.scale, 2e-5) << c.name;
        // Along x the end walls stand 6 m before b and 14 m behind it: a shift takes out the mean of what the
        // stretch moves them by, or all of the near wall's without the far one.
        EXPECT_NEAR(s.movePerScale[0], c.farWall ? 4 : 14, 1) << c.name;
    }
    // Two walls facing each other only: every range along a normal is a shift's.
    std::vector<float> wall;
    for (double v = -6; v < 6; v += 0.2)
        for (double h = 0.1; h < 4; h += 0.2) wall.insert(wall.end(), {10.0f, float(v), float(h)});
    const Scan oneWall(wall, a);
    std::vector<float> seen = stretched(wall, b, 0.001);
    EXPECT_FALSE(measurePairStretch({&oneWall.points, &oneWall.normals, &oneWall.tree, &seen, a, b}, false).measured);
}

// Two scans of the open site, each stretched about its own scanner, their ranges noisy as a scanner's grow with
// the range. One way, b's points against a's surfaces, a pair read the other way round reads its own noise: on a
// 400-station site every pair read b long by three of its sigmas whichever scan was b, and summed over a chain
// of pairs that tilted the stations' scales across the site. Both ways, the pair reads the same either way
// round, its sign turned, and never the wrong way.
TEST(RangeStretch, APairsScaleMeasuredBothWaysIsTheSameWhicheverScanIsItsFirst)
{
    const auto noisy = [](std::vector<float> xyz, const Station& s, unsigned seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> unit(0, 1);
        for (std::size_t i = 0; i < xyz.size(); i += 3) {
            const double d[3] = {xyz[i] - s[0], xyz[i + 1] - s[1], xyz[i + 2] - s[2]};
            const double r = std::hypot(d[0], d[1], d[2]), e = (0.003 + 0.0003 * r) * unit(rng) / r;
            for (std::size_t k = 0; k < 3; ++k) xyz[i + k] += float(e * d[k]);
        }
        return xyz;
    };
    struct Case {
        Station a, b;
        double scaleA, scaleB;
    };
    const Case cases[] = {{{0, 0, 1.5}, {8, 2, 1.5}, 0, 0.0005}, {{2, -3, 1.6}, {10, 1, 1.4}, -0.0003, 0.0004},
                          {{0, 4, 1.5}, {6, -4, 1.5}, 0, 0}};
    for (const Case& c : cases) {
        const Scan a(stretchSample(noisy(stretched(scanOfSite(c.a, 0.003), c.a, c.scaleA), c.a, 1)), c.a);
        const Scan b(stretchSample(noisy(stretched(scanOfSite(c.b, 0.003), c.b, c.scaleB), c.b, 2)), c.b);
        const StretchPairInput aToB{&a.points, &a.normals, &a.tree, &b.points, c.a, c.b};
        const StretchPairInput bToA{&b.points, &b.normals, &b.tree, &a.points, c.b, c.a};
        const PairStretch both = measurePairStretchBothWays(aToB, bToA, true);
        const PairStretch turned = measurePairStretchBothWays(bToA, aToB, true);
        ASSERT_TRUE(both.measured && turned.measured);
        EXPECT_NEAR(both.scale, -turned.scale, 1e-12);
        EXPECT_NEAR(both.scaleSigma, turned.scaleSigma, 1e-12);
        EXPECT_GT(both.scale * (c.scaleB - c.scaleA), -1e-12);  // never the wrong way
    }
}

// A scan of an open site with its ranges 0.1 % long, fitted by the pairs' ICP to the site: the move its stretch
// predicts for it is the move the ICP makes, most of it from the faces far off, which the scan holds few points
// of, and little of it from the ground and the face near the scanner it holds most of its points on.
TEST(RangeStretch, TheMoveAStretchPredictsIsTheMoveThePairsIcpMakes)
{
    const Station b{0, 0, 1.5};
    const double scale = 0.001;
    const std::vector<float> seen = stretched(scanOfSite(b, 0.003), b, scale);
    const std::vector<float> site = evenSite(0.1);
    IcpParams icp;
    icp.coarseGate = 0.5;
    icp.yawSearchDeg = 0;
    icp.refScanner = icp.srcScanner = b;
    RegResult fit;
    ASSERT_TRUE(icpRegisterClouds(site, seen, icp, &fit)) << fit.error;
    // The ICP's shift of the scan at its scanner.
    const std::array<double, 3> moved = transformPoint(fit.transform, b);
    const Scan truth(stretchSample(site), b);
    const std::vector<float> points = stretchSample(seen);
    const PairStretch s = measurePairStretch({&truth.points, &truth.normals, &truth.tree, &points, b, b}, true);
    ASSERT_TRUE(s.measured);
    EXPECT_NEAR(s.scale, scale, 1e-4);
    // Across the ground, where the ICP takes the shift the stretch leaves.
    const double icpShift = std::hypot(moved[0] - b[0], moved[1] - b[1]);
    ASSERT_GT(icpShift, 0.01);
    const double missed = std::hypot(s.scale * s.movePerScale[0] - (moved[0] - b[0]), s.scale * s.movePerScale[1] - (moved[1] - b[1]));
    EXPECT_LT(missed, 0.2 * icpShift) << "the ICP moves the scan " << moved[0] - b[0] << ", " << moved[1] - b[1] << " m";
}

// The same open site seen by a scan with its ranges 0.1 % long, fitted by the ICP to a fixed scanner's true scan:
// the pair's fit with the move its stretch predicts taken out places the scan's scanner at its truth, where the
// fit alone leaves it centimetres off. Taken out again, from the fit it kept, the move is not taken twice; a new
// fit of the pair ends the correction.
TEST(RangeStretch, APairsFitWithItsStretchTakenOutPlacesTheScanAtItsTruth)
{
    const Station a{-2, 3, 1.5}, b{0, 0, 1.5};
    const std::vector<float> seen = stretched(scanOfSite(b, 0.003), b, 0.001);
    const std::vector<float> site = evenSite(0.1);
    IcpParams icp;
    icp.coarseGate = 0.5;
    icp.yawSearchDeg = 0;
    icp.refScanner = a;
    icp.srcScanner = b;
    RegResult fit;
    ASSERT_TRUE(icpRegisterClouds(site, seen, icp, &fit)) << fit.error;
    const Scan fixed(stretchSample(site), a);
    // b's points where the fit lays them, as the landed block holds them.
    std::vector<float> landed;
    for (std::size_t i = 0; i < seen.size(); i += 3) {
        const std::array<double, 3> q = transformPoint(fit.transform, {seen[i], seen[i + 1], seen[i + 2]});
        landed.insert(landed.end(), {float(q[0]), float(q[1]), float(q[2])});
    }
    const std::vector<float> points = stretchSample(landed);
    const Station placed = transformPoint(fit.transform, b);
    const PairStretch s = measurePairStretch({&fixed.points, &fixed.normals, &fixed.tree, &points, a, placed}, true);
    ASSERT_TRUE(s.measured);
    const std::array<double, 6> move = pairStretchMove(s, 0, a, placed);
    RegPair pair;
    pair.relPose = fit.transform;
    const auto off = [&] {
        const Station at = transformPoint(pair.relPose, b);
        return std::hypot(at[0] - b[0], at[1] - b[1], at[2] - b[2]);
    };
    const double fitOff = off();
    ASSERT_GT(fitOff, 0.01);
    takeStretchOutOfPair(pair, kIdentityPose, stretchMoveUndone(move, placed), move);
    const double correctedOff = off();
    EXPECT_LT(correctedOff, 0.25 * fitOff) << "the fit leaves b " << fitOff << " m off";
    EXPECT_TRUE(pairStretchInForce(pair));
    takeStretchOutOfPair(pair, kIdentityPose, stretchMoveUndone(move, placed), move);
    EXPECT_NEAR(off(), correctedOff, 1e-9);
    pair.relPose = fit.transform;
    EXPECT_FALSE(pairStretchInForce(pair));
    EXPECT_EQ(pairFittedRelPose(pair), fit.transform);
}

TEST(RangeStretch, StationScalesKeepTheirPairsDifferencesAboutAMeanOfZero)
{
    const auto edge = [](int a, int b, double scale, bool measured = true) {
        StretchEdge e{a, b, {}};
        e.stretch.measured = measured;
        e.stretch.scale = scale;
        return e;
    };
    struct Case {
        std::string name;
        std::size_t stations;
        std::vector<StretchEdge> edges;
        std::vector<double> scales;
    };
    const Case cases[] = {
        {"a chain", 3, {edge(0, 1, 0.0006), edge(1, 2, -0.0003)}, {-0.0003, 0.0003, 0}},
        {"a loop that does not close", 3, {edge(0, 1, 0.0003), edge(1, 2, 0.0003), edge(2, 0, 0.0003)}, {0, 0, 0}},
        {"two groups apart, an unmeasured pair and a station alone", 5,
         {edge(0, 1, 0.001), edge(2, 3, -0.0004), edge(1, 2, 0.5, false)},
         {-0.0005, 0.0005, 0.0002, -0.0002, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<double> s = stationRangeScales(c.stations, c.edges);
        ASSERT_EQ(s.size(), c.scales.size()) << c.name;
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], c.scales[i], 1e-9) << c.name << ", station " << i;
    }
}

// Scales that close their loops agree with the pairs; pairs that measure something else leave about as much
// as the scales spread.
TEST(RangeStretch, PairsWhoseScalesDoNotCloseTheirLoopsDisagree)
{
    const auto edge = [](int a, int b, double scale) {
        StretchEdge e{a, b, {}};
        e.stretch.measured = true;
        e.stretch.scale = scale;
        return e;
    };
    const std::vector<StretchEdge> closing = {edge(0, 1, 0.0006), edge(1, 2, -0.0003), edge(2, 0, -0.0003)};
    EXPECT_NEAR(rangeScaleDisagreement(stationRangeScales(3, closing), closing), 0, 1e-9);
    const std::vector<StretchEdge> open = {edge(0, 1, 0.0006), edge(1, 2, 0.0006), edge(2, 0, 0.0006), edge(0, 3, -0.0004),
                                           edge(3, 2, 0.0009)};
    EXPECT_GT(rangeScaleDisagreement(stationRangeScales(4, open), open), kMostScaleDisagreement);
    EXPECT_EQ(rangeScaleDisagreement({0, 0}, {}), 0.0);
}

// Four stations all paired with each other, and a fifth joined to them by one pair: the pairs' scales against
// their sigmas tell a stretch when the stations' scales explain them far beyond what the loops leave, none when
// the loops leave as much, and nothing without a loop or when the pairs are too noisy to tell the ranges'
// allowance from none (or their noise leaves scales as large as that). A lone pair of poor geometry sets its station apart by 0.0026, which no loop checks: its
// scales close their loops, yet they are noise.
TEST(RangeStretch, TheStationsScalesAreAStretchOnlyWhereThePairsTellThemFromTheirNoise)
{
    struct Case {
        std::string name;
        std::array<double, 5> truth;  // each station's scale
        double sigma;                 // each pair's own
        double noise;                 // what each pair measures off the truth, in its sigmas
        bool bridged, looped, measured;
        BlockStretchVerdict verdict;
    };
    const Case cases[] = {
        {"noise only, a lone pair setting its station apart", {0, 0, 0, 0, 0}, 3e-5, 3, true, true, true,
         BlockStretchVerdict::none},
        {"a stretch", {0.0005, -0.0004, 0.0002, -0.0006, 0}, 3e-5, 3, false, true, true, BlockStretchVerdict::stretched},
        {"a stretch, the lone pair too", {0.0005, -0.0004, 0.0002, -0.0006, 0.0003}, 3e-5, 3, true, true, true,
         BlockStretchVerdict::stretched},
        {"pairs too noisy to tell", {0, 0, 0, 0, 0}, 1e-4, 5, false, true, true, BlockStretchVerdict::unmeasured},
        {"scales within the pairs' noise, as large as the ranges' allowance", {0, 0, 0, 0, 0}, 1e-4, 3, false, true, true,
         BlockStretchVerdict::unmeasured},
        {"no loop", {0.0005, -0.0004, 0.0002, -0.0006, 0}, 3e-5, 3, false, false, true, BlockStretchVerdict::unmeasured},
        {"no pair measured", {0, 0, 0, 0, 0}, 3e-5, 3, false, true, false, BlockStretchVerdict::unmeasured},
    };
    const double offs[] = {1, -0.7, -1, 0.4, 0.8, -0.5};
    for (const Case& c : cases) {
        std::vector<StretchEdge> edges;
        const auto join = [&](int a, int b, double off, double sigma) {
            StretchEdge e{a, b, {}};
            e.stretch.measured = c.measured;
            e.stretch.scale = c.truth[std::size_t(b)] - c.truth[std::size_t(a)] + off;
            e.stretch.scaleSigma = sigma;
            edges.push_back(e);
        };
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                if (c.looped || b == a + 1) join(a, b, c.noise * c.sigma * offs[edges.size()], c.sigma);
        if (c.bridged) join(3, 4, 0.0026, 3e-4);
        const RangeStretchTold told = rangeStretchTold(5, edges);
        EXPECT_EQ(told.verdict, c.verdict) << c.name << ": told " << told.told << ", noise " << told.noise;
        if (c.bridged && c.verdict == BlockStretchVerdict::none) {
            EXPECT_LE(told.disagreement, kMostScaleDisagreement) << c.name << ": the loops alone do not tell it";
        }
    }
}

// Stations all paired with each other, each pair off its stations' true scales by its noise: a pair seeing a
// room through a doorway measures ten times the ranges' allowance, which, spread over the stations' scales, opens
// every loop it shares when the pairs count alike. Among an open site's hundred pairs it is left out, and the
// others close their loops and tell the stretch; pairs within their noise, a chain without a loop to find a pair
// off, and a house's few pairs (whose loops failing to close is their measure failing) are all kept. Each pair
// counted by its sigma, the loose pairs open the loops far less.
TEST(RangeStretch, APairFarOffTheLoopsItClosesIsLeftOut)
{
    struct Case {
        std::string name;
        int stations;
        std::vector<std::pair<int, int>> farOff;  // pairs measuring 0.008 off, their sigma ten times the others'
        bool looped;
        bool leftOut;                             // the far pairs left out
        BlockStretchVerdict verdict;              // told of the pairs kept
    };
    const Case cases[] = {
        {"a doorway pair", 15, {{1, 4}}, true, true, BlockStretchVerdict::stretched},
        {"two doorway pairs", 15, {{1, 4}, {0, 5}}, true, true, BlockStretchVerdict::stretched},
        {"pairs within their noise", 15, {}, true, true, BlockStretchVerdict::stretched},
        {"a chain", 15, {{1, 2}}, false, false, BlockStretchVerdict::unmeasured},
        {"a house's few pairs", 6, {{1, 4}}, true, false, BlockStretchVerdict::unmeasured},
    };
    for (const Case& c : cases) {
        std::vector<double> truth;
        for (int i = 0; i < c.stations; ++i) truth.push_back(0.0007 * std::sin(1.3 * i + 0.4));
        std::vector<StretchEdge> edges;
        std::vector<std::uint8_t> far;
        for (int a = 0; a < c.stations; ++a)
            for (int b = a + 1; b < c.stations; ++b) {
                if (!c.looped && b != a + 1) continue;
                const bool off = std::find(c.farOff.begin(), c.farOff.end(), std::pair{a, b}) != c.farOff.end();
                StretchEdge e{a, b, {}};
                e.stretch.measured = true;
                e.stretch.scaleSigma = off ? 3e-4 : 3e-5;
                const double noise = std::sin(2.3 * double(edges.size()) + 0.5);
                e.stretch.scale = truth[std::size_t(b)] - truth[std::size_t(a)] + (off ? -0.008 : 2 * e.stretch.scaleSigma * noise);
                edges.push_back(e);
                far.push_back(off);
            }
        const std::size_t n = std::size_t(c.stations);
        const std::vector<StretchEdge> kept = pairsClosingTheirLoops(n, edges);
        ASSERT_EQ(kept.size(), edges.size()) << c.name;
        for (std::size_t k = 0; k < kept.size(); ++k)
            EXPECT_EQ(kept[k].stretch.measured, !far[k] || !c.leftOut) << c.name << ": pair " << kept[k].a << " / " << kept[k].b;
        if (c.looped && !c.farOff.empty()) {
            // Counted alike, the loose far pairs open every loop they share; by their sigmas, far less.
            const double alike = rangeScaleDisagreement(stationRangeScales(n, edges), edges);
            EXPECT_GT(alike, kMostScaleDisagreement) << c.name << ": all pairs alike";
            EXPECT_LT(rangeStretchTold(n, edges).disagreement, 0.7 * alike) << c.name << ": all pairs";
        }
        EXPECT_EQ(rangeStretchTold(n, kept).verdict, c.verdict) << c.name;
    }
}

// b fitted to a's points, themselves stretched about a's scanner, is placed as far out along the line between
// them; b's own stretch adds the move its fit takes out of it.
TEST(RangeStretch, APairsMoveIsAsStretchAboutItsFirstScannerAndTheFitsOwnPull)
{
    PairStretch s;
    s.measured = true;
    s.scale = 0.0004;
    s.movePerScale = {-10, 0, 0, 0, 0, 0.5};
    const std::array<double, 6> m = pairStretchMove(s, 0.001, {0, 0, 0}, {20, 10, 0});
    EXPECT_NEAR(m[0], 0.02 - 0.004, 1e-12);
    EXPECT_NEAR(m[1], 0.01, 1e-12);
    EXPECT_NEAR(m[5], 0.0002, 1e-12);
    s.measured = false;
    EXPECT_EQ(pairStretchMove(s, 0.001, {0, 0, 0}, {20, 10, 0})[0], 0.0);
}

}  // namespace
}  // namespace zelt
