/*
 * Scores a pair, looks it up in either order and converts its poses. The range stretch state is
 * judged by comparison: a correction counts only while relPose still equals the stored
 * stretchCorrected, so writing a different relPose ends it without clearing a flag.
 */
#include "registration/reg_pair.h"

#include <algorithm>
#include <cmath>

#include "cloud/cloud_bake.h"

namespace zelt {

namespace {
double unitClamp(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

bool pairConfidence(double overlap, double rmse, bool hasStruct, double fitStruct, double colour, double& confidence)
{
    if (overlap <= 0 && rmse <= 0) return false;
    // Overlap scores 0 at 0.05 and 1 from 0.30; RMSE scores 0 at 0.035 and 1 down from 0.010.
    // Overlap 0.175 with RMSE 0.0225 gives 0.5 x 0.5, whose square root is 0.5.
    double p = unitClamp((overlap - 0.05) * 4) * unitClamp((0.035 - rmse) / 0.025);
    int n = 2;
    if (hasStruct && fitStruct >= 0) {
        p *= 0.3 + 0.7 * unitClamp(fitStruct / 0.15);
        n = 3;
    }
    if (colour > -1.5) {
        p *= 0.4 + 0.6 * unitClamp((colour - 0.1) / 0.4);
        ++n;
    }
    confidence = std::pow(p, 1.0 / n);
    return true;
}

int findPairIndex(const std::vector<RegPair>& pairs, std::uint64_t a, std::uint64_t b)
{
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if ((pairs[i].A == a && pairs[i].B == b) || (pairs[i].A == b && pairs[i].B == a)) return int(i);
    return -1;
}

bool pairStretchInForce(const RegPair& p) { return p.stretchTaken && p.relPose == p.stretchCorrected; }

const PoseMatrix& pairFittedRelPose(const RegPair& p) { return pairStretchInForce(p) ? p.stretchFitted : p.relPose; }

void takeStretchOutOfPair(RegPair& p, const PoseMatrix& poseA, const PoseMatrix& undo, const std::array<double, 6>& move)
{
    // A copy, since the returned reference may be to relPose itself, overwritten below. Starting
    // from the fit keeps repeated calls from stacking corrections.
    const PoseMatrix fitted = pairFittedRelPose(p);
    p.stretchFitted = fitted;
    p.relPose = p.stretchCorrected = multiplyPoses(multiplyPoses(inversePose(poseA), undo), multiplyPoses(poseA, fitted));
    p.stretchMove = move;
    p.stretchTaken = true;
}

PoseMatrix resultTransform(const PairResult& r)
{
    PoseMatrix m = kIdentityPose;
    for (int i = 0; i < 3; ++i) {
        // Row-major to column-major: r[1] lands in m[4].
        for (int j = 0; j < 3; ++j) m[std::size_t(4 * j + i)] = r.pose.r[std::size_t(3 * i + j)];
        m[std::size_t(12 + i)] = r.pose.t[std::size_t(i)];
    }
    return m;
}

double poseAngleBetweenDeg(const PoseMatrix& m1, const PoseMatrix& m2)
{
    const PoseMatrix d = relativePose(m1, m2);
    // Rounding can push the cosine past 1, where acos gives NaN.
    const double c = std::clamp((d[0] + d[5] + d[10] - 1) / 2, -1.0, 1.0);
    return std::acos(c) * 180.0 / M_PI;
}



}  // namespace zelt
