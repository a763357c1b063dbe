#include "registration/stretch_refit.h"

#include <algorithm>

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

IcpCloud scaledAbout(const IcpCloud& cloud, const std::array<double, 3>& centre, double factor)
{
    IcpCloud out;
    out.sets = cloud.sets;
    for (IcpSampleSet& set : out.sets)
        for (std::size_t i = 0; i < set.xyz.size(); ++i)
            set.xyz[i] = float(centre[i % 3] + factor * (double(set.xyz[i]) - centre[i % 3]));
    // The levels as they are, each on its set, without a hash: the ICP looks its matches up in the reference's
    // only, and copying and building them again for every fit was work thrown away.
    const auto levelOf = [](const IcpLevel& from) {
        IcpLevel level;
        level.voxel = from.voxel;
        level.gate = from.gate;
        level.cell = from.cell;
        level.fourDof = from.fourDof;
        level.setIndex = from.setIndex;
        return level;
    };
    for (const IcpLevel& level : cloud.levels) out.levels.push_back(levelOf(level));
    out.eval = levelOf(cloud.eval);
    out.oriented = cloud.oriented;
    for (int k = 0; k < 3; ++k) out.centroid[k] = centre[k] + factor * (cloud.centroid[k] - centre[k]);
    out.pointCount = cloud.pointCount;
    out.prepared = cloud.prepared;
    out.error = cloud.error;
    return out;
}

bool fittedMovePerScale(const IcpCloud& a, const IcpCloud& b, const Pose4& fitted,
                        const std::array<double, 3>& stationB, const IcpParams& icp, std::array<double, 6>& perScale,
                        const std::atomic<std::uint8_t>* cancel)
{
    const IcpParams finest = finestLevelIcp(icp);
    // Taken each way, what the fit does that is not the scale's (its own convergence, a match lost) cancels.
    Pose4 fits[2];
    for (int side = 0; side < 2; ++side) {
        const IcpCloud probe = scaledAbout(b, stationB, 1 + (side ? kRefitProbeScale : -kRefitProbeScale));
        RegResult fit;
        if (!icpRegister(a, probe, fitted, finest, &fit, cancel)) return false;
        fits[side] = fit.transform;
    }
    // The longer ranges' fit against the shorter's: the shift at b's scanner and the turn, a small rotation.
    const Pose4 d = poseMultiply(fits[1], poseInverse(fits[0]));
    const std::array<double, 3> from = transformPoint(fits[0], stationB), to = transformPoint(fits[1], stationB);
    const double span = 2 * kRefitProbeScale;
    for (int k = 0; k < 3; ++k) perScale[std::size_t(k)] = (to[std::size_t(k)] - from[std::size_t(k)]) / span;
    perScale[3] = (d[6] - d[9]) / 2 / span;  // (R21 - R12) / 2
    perScale[4] = (d[8] - d[2]) / 2 / span;  // (R02 - R20) / 2
    perScale[5] = (d[1] - d[4]) / 2 / span;  // (R10 - R01) / 2
    return true;
}

}  // namespace zelt
