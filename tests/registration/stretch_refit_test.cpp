#include "registration/stretch_refit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "registration/icp_register.h"
#include "registration/range_stretch.h"
#include "registration/reg_records.h"
#include "open_site_scans.h"

namespace zelt {
namespace {

using test::scanOfSite;
using test::Station;

// The scan's ranges with the scanner's noise: 3 mm and 0.2 mm a metre, drawn from `seed`.
std::vector<float> withRangeNoise(std::vector<float> xyz, const Station& s, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0, 1);
    for (std::size_t i = 0; i < xyz.size(); i += 3) {
        const double d[3] = {xyz[i] - s[0], xyz[i + 1] - s[1], xyz[i + 2] - s[2]};
        const double range = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double f = 1 + normal(rng) * (0.003 + 0.0002 * range) / range;
        for (int k = 0; k < 3; ++k) xyz[i + std::size_t(k)] = float(s[std::size_t(k)] + f * d[k]);
    }
    return xyz;
}

double yawOf(const Pose4& t) { return std::atan2(t[1], t[0]); }

// Two scans of an open site, b's ranges 0.1 % long or short (or a's short: a fit sees only the two scans' ratio, so
// the scale taken out about b's scanner tells the turn wherever it sits), fitted by the pairs' ICP and then again
// from that fit at a 5 cm gate (where the finer fit leaves the pairs with an outdoor scan): the turn the stretch
// gives the pair's fit is what the fit of the same scans without it leaves apart from it (the same noise either
// way). The pair's measured scale times the move its own fit makes for a scale tells that turn: at the pairs' ICP as
// a probe each way reads it, at the narrow gate as the fit with the pair's scale taken out reads it. A linear model
// of the fit's residuals weighs the near ground and the far faces' noisy rows otherwise, and gave a fifth to a
// quarter less of it here.
TEST(StretchRefit, TheTurnAPairsFitMakesForItsRangeScaleIsTheTurnTheStretchGaveIt)
{
    struct Case {
        std::string name;
        Station a, b;
        double scale;  // b's range scale over a's, less one
        bool onA = false;  // a's ranges short by it, not b's long
    };
    const Case cases[] = {
        {"b beside a, long", {-2, 3, 1.5}, {0, 0, 1.5}, 0.001},
        {"b beside a, short", {-2, 3, 1.5}, {0, 0, 1.5}, -0.001},
        {"b 15 m on, long", {-3, -3, 1.5}, {9, 5, 1.5}, 0.001},
        {"b 6 m aside, long", {0, 0, 1.5}, {3, -5, 1.5}, 0.001},
        {"b behind a, long", {5, 2, 1.5}, {-1, -3, 1.5}, 0.001},
        {"b 15 m on, a short", {-3, -3, 1.5}, {9, 5, 1.5}, 0.001, true},
    };
    for (const Case& c : cases) {
        const std::vector<float> trueA = withRangeNoise(scanOfSite(c.a, 0.004), c.a, 1);
        const std::vector<float> trueB = withRangeNoise(scanOfSite(c.b, 0.004), c.b, 2);
        const std::vector<float> scanA = c.onA ? test::stretched(trueA, c.a, 1 / (1 + c.scale) - 1) : trueA;
        const std::vector<float> scanB = c.onA ? trueB : test::stretched(trueB, c.b, c.scale);
        const IcpParams icp = test::openSitePairIcp(c.a, c.b);
        IcpParams narrow = icp;
        narrow.coarseGate = 0.05;
        RegResult fit, unstretched;
        ASSERT_TRUE(icpRegisterClouds(scanA, scanB, icp, &fit)) << c.name << ": " << fit.error;
        ASSERT_TRUE(icpRegisterClouds(trueA, trueB, icp, &unstretched)) << c.name << ": " << unstretched.error;
        for (const bool atNarrowGate : {false, true}) {
            const std::string name = c.name + (atNarrowGate ? ", at a 5 cm gate" : ", at the pairs' ICP");
            const IcpParams& gate = atNarrowGate ? narrow : icp;
            IcpCloud a, b, truea, trueb;
            prepareCloud(scanA, gate, a, nullptr, &c.a);
            prepareCloud(trueA, gate, truea, nullptr, &c.a);
            prepareCloud(scanB, gate, b, nullptr, &c.b);
            prepareCloud(trueB, gate, trueb, nullptr, &c.b);
            // At the narrow gate each fit goes on from the pairs' ICP's, as the finer fit takes it.
            RegResult stands = fit, standsUnstretched = unstretched;
            if (atNarrowGate) {
                ASSERT_TRUE(icpRegister(a, b, fit.transform, narrow, &stands)) << name << ": " << stands.error;
                ASSERT_TRUE(icpRegister(truea, trueb, unstretched.transform, narrow, &standsUnstretched))
                    << name << ": " << standsUnstretched.error;
            }
            const double turn = yawOf(stands.transform) - yawOf(standsUnstretched.transform);
            ASSERT_GT(std::abs(turn), 0.0008) << name;  // 0.05 deg
            // The pair's scale as the landed block measures it, b's points where the fit lays them.
            const test::StretchScan fixed(stretchSample(scanA), c.a);
            std::vector<float> landed;
            for (std::size_t i = 0; i < scanB.size(); i += 3) {
                const std::array<double, 3> q = transformPoint(stands.transform, {scanB[i], scanB[i + 1], scanB[i + 2]});
                landed.insert(landed.end(), {float(q[0]), float(q[1]), float(q[2])});
            }
            const std::vector<float> points = stretchSample(landed);
            const Station placed = transformPoint(stands.transform, c.b);
            PairStretch s = measurePairStretch({&fixed.points, &fixed.normals, &fixed.tree, &points, c.a, placed}, true);
            ASSERT_TRUE(s.measured) << name;
            if (atNarrowGate)
                ASSERT_TRUE(takeOutScales(a, b, stands.transform, c.b, s.scale, narrow, s.movePerScale)) << name;
            else
                ASSERT_TRUE(fittedMovePerScale(a, b, stands.transform, c.b, icp, s.movePerScale)) << name;
            const double told = pairStretchMove(s, 0, c.a, placed)[5];
            // At the narrow gate the pairs' scale reads up to a third short (b 15 m on: 0.00065 for 0.001), and the
            // turn it tells with it a quarter short; a probe each way there told b beside a, short, the wrong sign.
            EXPECT_NEAR(told, turn, (atNarrowGate ? 0.25 : 0.18) * std::abs(turn))
                << name << ": the stretch turned the fit " << turn * 180 / M_PI << " deg, told " << told * 180 / M_PI;
        }
    }
}

// Taken about b's scanner, the scale moves every point along its ray and leaves the scanner and the normals.
TEST(StretchRefit, AScaledCloudKeepsItsScannerAndNormals)
{
    const Station b{1, 2, 1.5};
    IcpParams icp;
    IcpCloud cloud;
    prepareCloud(scanOfSite(b, 0.02), icp, cloud, nullptr, &b);
    ASSERT_TRUE(cloud.prepared);
    const IcpCloud scaled = scaledAbout(cloud, b, 1.01);
    ASSERT_EQ(scaled.sets.size(), cloud.sets.size());
    const IcpSampleSet &from = cloud.sets.back(), &to = scaled.sets.back();
    for (std::size_t i = 0; i < from.xyz.size(); ++i) {
        EXPECT_NEAR(to.xyz[i] - b[i % 3], 1.01 * (from.xyz[i] - b[i % 3]), 1e-4);
        EXPECT_EQ(to.normals[i], from.normals[i]);
    }
    // As the ICP's source it fits as the cloud it was scaled from: scaled by one, to the bit; and its levels
    // still name the sets they run on.
    const Station a{-2, 3, 1.5};
    IcpCloud fixed;
    prepareCloud(scanOfSite(a, 0.02), icp, fixed, nullptr, &a);
    ASSERT_TRUE(fixed.prepared);
    icp.yawSearchDeg = 0;
    const Pose4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    RegResult fromCloud, fromScaled;
    ASSERT_TRUE(icpRegister(fixed, cloud, identity, icp, &fromCloud)) << fromCloud.error;
    ASSERT_TRUE(icpRegister(fixed, scaledAbout(cloud, b, 1.0), identity, icp, &fromScaled)) << fromScaled.error;
    EXPECT_EQ(fromScaled.transform, fromCloud.transform);
    EXPECT_EQ(fromScaled.iterations, fromCloud.iterations);
    ASSERT_EQ(scaled.levels.size(), cloud.levels.size());
    for (std::size_t k = 0; k < cloud.levels.size(); ++k) EXPECT_EQ(scaled.levels[k].setIndex, cloud.levels[k].setIndex);
}

// Of two scans of an open site 15 m apart, b's points beyond a's reach are left out of the fits again, and the fits
// end where they end from the whole cloud, to the bit, with the ranges scaled either way.
TEST(StretchRefit, TheFitsFromThePointsWithinReachEndWhereTheWholeCloudsDo)
{
    const Station a{-3, -3, 1.5}, b{9, 5, 1.5};
    const IcpParams icp = test::openSitePairIcp(a, b);
    IcpCloud fixed, moving;
    prepareCloud(withRangeNoise(scanOfSite(a, 0.004), a, 1), icp, fixed, nullptr, &a);
    prepareCloud(withRangeNoise(scanOfSite(b, 0.004), b, 2), icp, moving, nullptr, &b);
    RegResult fit;
    ASSERT_TRUE(icpRegister(fixed, moving, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, icp, &fit)) << fit.error;
    const IcpCloud near = withinReachOf(fixed, moving, fit.transform);
    ASSERT_EQ(near.sets.size(), moving.sets.size());
    EXPECT_LT(near.sets.back().xyz.size(), moving.sets.back().xyz.size() * 9 / 10);
    const IcpParams finest = finestLevelIcp(icp);
    for (const double factor : {1 - kRefitProbeScale, 1.0, 1 + kRefitProbeScale}) {
        RegResult fromNear, fromWhole;
        ASSERT_TRUE(icpRegister(fixed, scaledAbout(near, b, factor), fit.transform, finest, &fromNear)) << fromNear.error;
        ASSERT_TRUE(icpRegister(fixed, scaledAbout(moving, b, factor), fit.transform, finest, &fromWhole)) << fromWhole.error;
        EXPECT_EQ(fromNear.transform, fromWhole.transform) << factor;
        EXPECT_EQ(fromNear.iterations, fromWhole.iterations) << factor;
    }
}

}  // namespace
}  // namespace zelt
