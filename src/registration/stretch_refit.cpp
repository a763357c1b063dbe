#include "registration/stretch_refit.h"

#include <algorithm>
#include <cmath>

#include "registration/icp_register.h"
#include "registration/reg_records.h"

namespace zelt {

IcpParams finestLevelIcp(IcpParams icp)
{
    std::vector<IcpLevel> levels;
    IcpLevel eval;
    icpLevelSchedule(icp, levels, eval);
    icp.widestGate = levels.back().gate;
    icp.yawSearchDeg = 0;
    icp.threads = 1;
    icp.iterations = std::min(icp.iterations, kRefitIterations);
    return icp;
}

namespace {

// The cloud's samples and levels, each level's settings on its set, without a hash: the ICP looks its matches up
// in the reference's only, and copying and building them again for every fit was work thrown away.
IcpCloud withoutHashes(const IcpCloud& cloud)
{
    // The copy takes the two parts whole: a member added beside them would be left behind without a word.
    static_assert(sizeof(IcpLevel) == sizeof(IcpLevelSettings) + sizeof(VoxelHash),
                  "a level holds its settings and its hash only");
    static_assert(sizeof(IcpCloud) == sizeof(IcpCloudSamples) + sizeof(std::vector<IcpLevel>) + sizeof(IcpLevel),
                  "a prepared cloud holds its samples and its levels only");
    IcpCloud out;
    static_cast<IcpCloudSamples&>(out) = cloud;
    const auto settingsOf = [](const IcpLevel& from) {
        IcpLevel level;
        static_cast<IcpLevelSettings&>(level) = from;
        return level;
    };
    for (const IcpLevel& level : cloud.levels) out.levels.push_back(settingsOf(level));
    out.eval = settingsOf(cloud.eval);
    return out;
}

}  // namespace

IcpCloud scaledAbout(const IcpCloud& cloud, const std::array<double, 3>& centre, double factor)
{
    IcpCloud out = withoutHashes(cloud);
    for (IcpSampleSet& set : out.sets)
        for (std::size_t i = 0; i < set.xyz.size(); ++i)
            set.xyz[i] = float(centre[i % 3] + factor * (double(set.xyz[i]) - centre[i % 3]));
    for (int k = 0; k < 3; ++k) out.centroid[k] = centre[k] + factor * (cloud.centroid[k] - centre[k]);
    return out;
}

IcpCloud withinReachOf(const IcpCloud& a, const IcpCloud& b, const Pose4& fitted)
{
    IcpCloud out = withoutHashes(b);
    if (a.levels.empty()) return out;
    const IcpLevel& finest = a.levels.back();
    const double reach = finest.gate + kRefitReach;
    for (IcpSampleSet& set : out.sets) {
        const std::size_t n = set.xyz.size() / 3;
        const bool tagged = set.tags.size() == n;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::array<double, 3> q = transformPoint(fitted, {set.xyz[3 * i], set.xyz[3 * i + 1], set.xyz[3 * i + 2]});
            if (finest.hash.nearest(float(q[0]), float(q[1]), float(q[2]), reach) == kNoVoxelPoint) continue;
            for (std::size_t k = 0; k < 3; ++k) {
                set.xyz[3 * kept + k] = set.xyz[3 * i + k];
                set.normals[3 * kept + k] = set.normals[3 * i + k];
            }
            if (tagged) set.tags[kept] = set.tags[i];
            ++kept;
        }
        set.xyz.resize(3 * kept);
        set.normals.resize(3 * kept);
        if (tagged) set.tags.resize(kept);
    }
    return out;
}

namespace {

// b's fit with its points scaled by `larger` about its scanner against its fit with them scaled by `smaller`, per
// unit of scale between the two: the shift at b's scanner and the turn, a small rotation.
std::array<double, 6> moveBetween(const Pose4& smaller, const Pose4& larger, const std::array<double, 3>& stationB,
                                  double span)
{
    std::array<double, 6> perScale{};
    const Pose4 d = poseMultiply(larger, poseInverse(smaller));
    const std::array<double, 3> from = transformPoint(smaller, stationB), to = transformPoint(larger, stationB);
    for (int k = 0; k < 3; ++k) perScale[std::size_t(k)] = (to[std::size_t(k)] - from[std::size_t(k)]) / span;
    perScale[3] = (d[6] - d[9]) / 2 / span;  // (R21 - R12) / 2
    perScale[4] = (d[8] - d[2]) / 2 / span;  // (R02 - R20) / 2
    perScale[5] = (d[1] - d[4]) / 2 / span;  // (R10 - R01) / 2
    return perScale;
}

// b's points within a's reach fitted from the pair's fit at `icp`'s finest level, scaled about b's scanner by
// `first` and then by `second` (1: as they stand), and the move from the first fit to the second over `span` of
// scale (second - first, given as the caller reckons it).
bool moveBetweenScaledFits(const IcpCloud& a, const IcpCloud& b, const Pose4& fitted,
                           const std::array<double, 3>& stationB, const IcpParams& icp, double first, double second,
                           double span, std::array<double, 6>& perScale, const std::atomic<std::uint8_t>* cancel)
{
    const IcpParams finest = finestLevelIcp(icp);
    // Outdoors about half of b's points lie beyond a's reach: the fits would look them up for nothing.
    const IcpCloud near = withinReachOf(a, b, fitted);
    Pose4 fits[2];
    const double factors[2] = {first, second};
    for (int side = 0; side < 2; ++side) {
        RegResult fit;
        const bool ok = factors[side] == 1 ? icpRegister(a, near, fitted, finest, &fit, cancel)
                                           : icpRegister(a, scaledAbout(near, stationB, factors[side]), fitted, finest,
                                                         &fit, cancel);
        if (!ok) return false;
        fits[side] = fit.transform;
    }
    perScale = moveBetween(fits[0], fits[1], stationB, span);
    return true;
}

}  // namespace

bool fittedMovePerScale(const IcpCloud& a, const IcpCloud& b, const Pose4& fitted,
                        const std::array<double, 3>& stationB, const IcpParams& icp, std::array<double, 6>& perScale,
                        const std::atomic<std::uint8_t>* cancel)
{
    // Taken each way, what the fit does that is not the scale's (its own convergence, a match lost) cancels.
    return moveBetweenScaledFits(a, b, fitted, stationB, icp, 1 - kRefitProbeScale, 1 + kRefitProbeScale,
                                 2 * kRefitProbeScale, perScale, cancel);
}

bool takeOutScales(const IcpCloud& a, const IcpCloud& b, const Pose4& fitted, const std::array<double, 3>& stationB,
                   double scale, const IcpParams& icp, std::array<double, 6>& perScale,
                   const std::atomic<std::uint8_t>* cancel)
{
    const double taken = std::abs(scale) >= kLeastScaleTakenOut ? scale : std::copysign(kLeastScaleTakenOut, scale);
    // Both from the same start and on the same points: what the fit does that is not the scale's stands in both.
    const double factor = 1 / (1 + taken);
    return moveBetweenScaledFits(a, b, fitted, stationB, icp, factor, 1, 1 - factor, perScale, cancel);
}

}  // namespace zelt
