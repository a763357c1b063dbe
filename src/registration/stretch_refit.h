#pragma once
// How a pair's own ICP fit answers a range scale: b's points scaled a little about its scanner and the pair fitted
// again from its fit, at the ICP's finest level. A linear model of the fit's residuals (range_stretch.h) missed much
// of the ICP's turn: on a generated open site with the scan window's range scale error, against the same pairs
// fitted without it, the stretch turned the pairs 0.021 deg (root mean square over 107 pairs), the model told 0.013
// (correlation 0.80, 31 of the wrong sign), the fit's own answer 0.022 (0.97, 9).
#include <array>
#include <atomic>
#include <cstdint>

#include "registration/icp_cloud.h"
#include "registration/icp_step.h"

namespace zelt {

// The pairs' ICP as it ends: the finest level only (its widest gate skipped), no yaw search, at most
// kRefitIterations, one thread (the pairs run side by side).
IcpParams finestLevelIcp(IcpParams icp);

// From a pair's own fit its fits again take six iterations on average, some creeping on along a weak direction,
// both ways alike. Held to five, the moves per scale of two generated open sites with the scan window's range
// scale error (288 pairs) stayed within 0.2-1.9 % of those held to fifteen (root mean square; one pair's turn 6 %
// apart, 0.002 deg at that scale), and the stations' verdicts of five such jobs were the same, in a third less time.
constexpr int kRefitIterations = 5;

// The prepared cloud with every point scaled about `centre` by `factor` (its normals stay as they are), as the
// ICP's source: the ICP looks a match up in its reference's hashes only, so the levels keep none.
IcpCloud scaledAbout(const IcpCloud& cloud, const std::array<double, 3>& centre, double factor);

// The scale b's points are taken each way by to read the fit's answer: the ranges' allowance.
constexpr double kRefitProbeScale = 0.0005;

// How much farther than the finest level's gate a point of b may lie from a's, where the pair's fit lays it, and
// still be matched by a fit again: the probe's scale moves a point 60 m off 3 cm, the fits settle by millimetres.
constexpr double kRefitReach = 0.05;

// The cloud with only the points of each set that lie within the finest level's gate and kRefitReach of a's
// points once `fitted` lays them (the others no fit again can match), as the ICP's source (without hashes); each
// set keeps the whole set's share of points on level faces, so the fits weigh the points they match as in the
// whole cloud.
IcpCloud withinReachOf(const IcpCloud& a, const IcpCloud& b, const Pose4& fitted);

// How far the pair's fit moves b per unit of b's range scale over a's: the shift at b's scanner (metres) and the
// turn (radians, about x, y and z), as measurePairStretch's movePerScale gives them. `fitted` lays b's points (as
// `b` holds them) where the pair's fit puts them; `icp` is the pairs' ICP (finestLevelIcp is taken of it). False,
// and `perScale` untouched, when either fit fails or `cancel` stops it.
bool fittedMovePerScale(const IcpCloud& a, const IcpCloud& b, const Pose4& fitted,
                        const std::array<double, 3>& stationB, const IcpParams& icp, std::array<double, 6>& perScale,
                        const std::atomic<std::uint8_t>* cancel = nullptr);

// Below this the scale a pair measures is taken out as this (of its sign): the fits of b with and without it would
// differ by less than they settle by, and their move over the scale would be that noise grown.
constexpr double kLeastScaleTakenOut = 0.00005;

// How far the pair's fit moves b per unit of b's range scale over a's, as fittedMovePerScale gives it, read between
// two fits from the pair's fit at `icp`'s finest level: b as it stands, and b with `scale` (b's range scale over
// a's, as the pair measures it) taken out about its scanner. At a narrow gate a probe of the ranges' allowance
// each way shifts which points match, and can read a pair's turn with the wrong sign; the fit without the pair's
// own scale is where the pair's fit would stand unstretched. False, and `perScale` untouched, when either fit fails
// or `cancel` stops it.
bool takeOutScales(const IcpCloud& a, const IcpCloud& b, const Pose4& fitted, const std::array<double, 3>& stationB,
                   double scale, const IcpParams& icp, std::array<double, 6>& perScale,
                   const std::atomic<std::uint8_t>* cancel = nullptr);

}  // namespace zelt
