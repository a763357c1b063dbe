#include "registration/solved_pair_disagreement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cloud/cloud_pose.h"

namespace zelt {
namespace {

// A turn of `degrees` about the vertical through (x, y), then a shift along x.
PoseMatrix turnAbout(double degrees, double x, double y, double shiftX = 0)
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    PoseMatrix m = kIdentityPose;
    m[0] = c, m[1] = s, m[4] = -s, m[5] = c;
    m[12] = x - c * x + s * y + shiftX;
    m[13] = y - s * x - c * y;
    return m;
}

// Two scanners 4 m apart, a kilometre from their frames' origin: the pair's small turn about the point between
// them leaves each scanner a millimetre or two from where the solve put it, though it moves the far origin by
// most of a metre.
TEST(SolvedPairDisagreement, IsMeasuredAtTheScannersNotAtTheFramesOrigin)
{
    const std::array<double, 3> a{1000, 0, 1.5}, b{1004, 0, 1.5};
    const PairDisagreement turned = solvedPairDisagreement(kIdentityPose, kIdentityPose, turnAbout(0.05, 1002, 0), a, b);
    EXPECT_LT(turned.metres, 0.002);
    EXPECT_NEAR(turned.degrees, 0.05, 1e-3);
    EXPECT_FALSE(disagreesMoreThanSolved(turned));
    const PairDisagreement shifted = solvedPairDisagreement(kIdentityPose, kIdentityPose, turnAbout(0, 0, 0, 0.05), a, b);
    EXPECT_NEAR(shifted.metres, 0.05, 1e-9);
    EXPECT_TRUE(disagreesMoreThanSolved(shifted));
    EXPECT_TRUE(disagreesMoreThanSolved(solvedPairDisagreement(kIdentityPose, kIdentityPose, turnAbout(0.3, 1002, 0), a, b)));
}

// Tilted 0.1 deg about x by the solve, B's scanner 4 m along: a levelled fit measures no tilt, so the turn it
// misfits by is the one about the vertical only; the shift is B's own at its scanner, not A's at the lever.
TEST(SolvedPairDisagreement, APairsMisfitIsCountedAsItsSpreadCountsIt)
{
    const std::array<double, 3> a{1000, 0, 1.5}, b{1004, 0, 1.5};
    const double t = 0.1 * M_PI / 180;
    PoseMatrix tilted = kIdentityPose;
    tilted[5] = std::cos(t), tilted[6] = std::sin(t), tilted[9] = -std::sin(t), tilted[10] = std::cos(t);
    const PairDisagreement levelled = solvedPairMisfit(kIdentityPose, tilted, kIdentityPose, b, true);
    EXPECT_LT(levelled.degrees, 1e-9);
    EXPECT_NEAR(solvedPairMisfit(kIdentityPose, tilted, kIdentityPose, b, false).degrees, 0.1, 1e-6);
    const PairDisagreement turned = solvedPairMisfit(kIdentityPose, kIdentityPose, turnAbout(0.05, 1004, 0), b, true);
    EXPECT_NEAR(turned.degrees, 0.05, 1e-6);
    EXPECT_LT(turned.metres, 1e-9);
    EXPECT_GT(solvedPairDisagreement(kIdentityPose, kIdentityPose, turnAbout(0.05, 1004, 0), a, b).metres, 0.003);
}

// Four stations in a row, the first the reference, each solved where it lies, joined one to the next; one pair's
// fit puts its second station `shift` metres along. Only the station the agreeing pairs do not hold with the
// reference is named, the one of the two that its neighbours hold where it lies is not; a loop's closing pair
// holds both ends of its loose pair; a skipped station's pairs are no evidence; within the solved tolerance
// nobody is named.
TEST(SolvedPairDisagreement, NamesOnlyTheStationsTheAgreeingPairsDoNotHoldWithTheReference)
{
    struct Case {
        const char* name;
        int pair;      // the pair whose fit is off
        double shift;  // by this much
        int skipped;   // a station marked skipped, -1 none
        bool loop;     // a pair also joins the reference to the third station
        std::vector<std::int32_t> named;  // per station: the pair laid on it
    };
    const Case cases[] = {
        {"with the reference", 0, 0.05, -1, false, {-1, 0, -1, -1}},
        {"between two others", 1, 0.05, -1, false, {-1, -1, 1, -1}},
        {"a loose pair on a loop", 1, 0.05, -1, true, {-1, -1, -1, -1}},
        {"a skipped station's pair", 1, 0.05, 2, false, {-1, -1, -1, -1}},
        {"within the tolerance", 1, 0.015, -1, false, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        std::vector<PoseMatrix> poses(4, kIdentityPose);
        std::vector<std::array<double, 3>> places;
        std::vector<SolvedPair> pairs;
        for (int i = 0; i < 4; ++i) {
            places.push_back({4.0 * i, 0, 1.5});
            if (i > 0) pairs.push_back({i - 1, i, i - 1 == c.pair ? turnAbout(0, 0, 0, c.shift) : kIdentityPose});
        }
        if (c.loop) pairs.push_back({0, 2, kIdentityPose});
        std::vector<std::uint8_t> skip(4, 0);
        if (c.skipped >= 0) skip[std::size_t(c.skipped)] = 1;
        std::vector<PairDisagreement> worst;
        EXPECT_EQ(stationsOffTheirPairs(poses, places, {1, 0, 0, 0}, skip, pairs, &worst), c.named) << c.name;
        for (std::size_t i = 0; i < 4; ++i) {
            if (c.named[i] >= 0) {
                EXPECT_NEAR(worst[i].metres, c.shift, 1e-9) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace zelt
