/*
 * Refines a start pose level by level from wide gates to narrow ones and then measures the fit at
 * the evaluation gate. icpRegister optionally searches the yaw on the first level, repeats icpStep
 * on each level with the pose carried over, and hands the final pose to evaluate, which fills the
 * quality figures but does not move the pose. Both clouds must come from prepareCloud with the
 * same parameters, because levels are paired by index. Each exit goes through one finishing
 * lambda, so a failed result still carries its log and the figures gathered so far.
 * icpRegisterClouds prepares both clouds first and starts from the identity.
 */
#include "registration/icp_register.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "registration/reg_threads.h"
#include "registration/rigid_pose.h"

namespace zelt {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Poses are stored by columns: row a of column b is entry b * 4 + a, and the translation is in
// entries 12 to 14.
const Pose4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// How near (every entry, in metres for the translation) a pose has to come back to the pose two steps before for
// the level to count as swinging between the two. Such swings are tens of micrometres wide and repeat to within
// about 1e-10; the steps' end test (1e-6 m and 1e-7 rad) is then never met.
constexpr double kSwingTolerance = 1e-9;

bool nearlySamePose(const Pose4& a, const Pose4& b)
{
    for (int e = 0; e < 16; ++e)
        if (!(std::fabs(a[e] - b[e]) <= kSwingTolerance)) return false;
    return true;
}

void appendf(std::string& log, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Text beyond the buffer is cut off; the result is still terminated.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    log += buffer;
}

bool cancelled(const std::atomic<std::uint8_t>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed) != 0;
}

// Weight for horizontal points that brings their share of the total down to s. With h = 0.8 and s
// = 0.5 it is 1 * (0.2 / 0.8) = 0.25, so the horizontal points count 0.8 * 0.25 = 0.2, as much as
// the rest. A share at or below s is left alone, and a wholly horizontal set keeps weight 1
// instead of 0.
double horizontalWeightOf(const IcpSampleSet& set, double s)
{
    const double h = set.horizontalFraction;
    return (h > s && h < 1 && s > 0) ? (s / (1 - s)) * ((1 - h) / h) : 1.0;
}

// max(smallest, 0) / largest of the symmetric 3 x 3 block starting at row and column `first`.
double conditionOf(const std::array<double, 36>& info, int first)
{
    double a[9], v[9], values[3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r * 3 + c] = info[(first + r) * 6 + first + c];
    jacobiEigenSym(a, v, values, 3);
    std::sort(values, values + 3);
    // With no matches the block is all zeros and the condition is 0.
    return values[2] > 0 ? std::max(values[0], 0.0) / values[2] : 0.0;
}

// The running totals of one chunk. They are all plain sums, so the chunks can be added together at
// the end and the threads need no lock.
struct EvalSums {
    std::uint64_t matched = 0, structure = 0, opposed = 0;
    double d2 = 0, r2 = 0;
    double info[36] = {};
    double tag[6] = {}, tagStruct[6] = {};  // n, s, r, s^2, r^2, sr
};

// Pearson correlation from the six sums. Fewer than 30 pairs give -2, which no real correlation
// can be; a tag without spread on either side gives 0, since the quotient would be undefined.
double correlation(const double* t)
{
    const double n = t[0];
    if (n < 30) return -2;
    const double vs = n * t[3] - t[1] * t[1], vr = n * t[4] - t[2] * t[2];
    if (vs <= 1e-9 || vr <= 1e-9) return 0;
    return (n * t[5] - t[1] * t[2]) / std::sqrt(vs * vr);
}

// Matches each source sample at the final pose to its nearest reference point within the gate and
// sums distances, plane residuals, tags and the information matrix. Only counts, errors and
// matrices in r are written; the transform is left to the caller.
void evaluate(const IcpCloud& ref, const IcpCloud& src, const Pose4& pose, const IcpParams& prm, bool oriented,
              const std::array<double, 3>& c0, int threads, RegResult& r)
{
    const IcpSampleSet& rs = ref.sets[std::size_t(ref.eval.setIndex)];
    const IcpSampleSet& ss = src.sets[std::size_t(src.eval.setIndex)];
    const double g = src.eval.gate;
    const double half = g / 2;
    const double hw = horizontalWeightOf(ss, prm.horizontalShare);
    const std::size_t n = ss.xyz.size() / 3;
    // Tags are compared only if both sets have one for each point; otherwise the tag fields of the
    // result stay as they were.
    const bool tags = rs.tags.size() == rs.xyz.size() / 3 && ss.tags.size() == n && !rs.tags.empty();
    double R[9], t[3];
    // Unpacks the column-stored pose into a row-major rotation and a translation.
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) R[a * 3 + b] = pose[b * 4 + a];
        t[a] = pose[12 + a];
    }
    std::vector<EvalSums> sums(std::size_t(std::max(1, threads)) + 1);
    engineParallelForOn(
        n,
        [&](std::size_t first, std::size_t end, unsigned chunk) {
            // Each chunk writes only to its own slot, which is what keeps the loop free of races.
            EvalSums& s = sums[chunk];
            for (std::size_t i = first; i < end; ++i) {
                const float* p = &ss.xyz[3 * i];
                if (std::isnan(p[0])) continue;
                double q[3];
                for (int a = 0; a < 3; ++a) q[a] = R[a * 3] * p[0] + R[a * 3 + 1] * p[1] + R[a * 3 + 2] * p[2] + t[a];
                float d2 = 0;
                const std::uint32_t j = ref.eval.hash.nearest(float(q[0]), float(q[1]), float(q[2]), g, &d2);
                if (j == kNoVoxelPoint) continue;
                ++s.matched;
                s.d2 += d2;
                const float* ns = &ss.normals[3 * i];
                const float* nr = &rs.normals[3 * j];
                // Structure means not horizontal, judged by the source normal before it is turned
                // by the pose.
                const bool structure = std::fabs(ns[2]) <= prm.horizontalNz;
                if (structure) ++s.structure;
                if (tags) {
                    const double a = ss.tags[i], b = rs.tags[j];
                    const double add[6] = {1, a, b, a * a, b * b, a * b};
                    for (int k = 0; k < 6; ++k) {
                        s.tag[k] += add[k];
                        if (structure) s.tagStruct[k] += add[k];
                    }
                }
                if (oriented) {
                    double dot = 0;
                    for (int a = 0; a < 3; ++a)
                        dot += (R[a * 3] * ns[0] + R[a * 3 + 1] * ns[1] + R[a * 3 + 2] * ns[2]) * nr[a];
                    // Compares the turned source normal with the reference normal. At the default
                    // 0.5 a pair is opposed when the faces are more than 120 degrees apart, as
                    // with the two sides of a thin wall.
                    if (dot < -prm.normalAgreement) ++s.opposed;
                }
                const float* qr = &rs.xyz[3 * j];
                const double res = (q[0] - qr[0]) * nr[0] + (q[1] - qr[1]) * nr[1] + (q[2] - qr[2]) * nr[2];
                s.r2 += res * res;
                // Huber weight: full up to half the gate, falling off beyond it. With a gate of
                // 0.06 a residual of 0.05 weighs 0.03 / 0.05 = 0.6. It affects the information
                // matrix only; the rmse uses the unweighted residuals.
                double w = std::fabs(res) > half ? half / std::fabs(res) : 1.0;
                if (std::fabs(nr[2]) > prm.horizontalNz) w *= hw;
                const double d[3] = {q[0] - c0[0], q[1] - c0[1], q[2] - c0[2]};
                // Derivative of the plane residual: the first three entries, d x n, are for a
                // rotation about c0, the last three for the translation. Taking the lever arm from
                // c0 rather than from the origin keeps large coordinates from swamping the
                // rotation block.
                const double J[6] = {d[1] * nr[2] - d[2] * nr[1], d[2] * nr[0] - d[0] * nr[2],
                                     d[0] * nr[1] - d[1] * nr[0], nr[0], nr[1], nr[2]};
                for (int a = 0; a < 6; ++a)
                    for (int b = 0; b < 6; ++b) s.info[a * 6 + b] += w * J[a] * J[b];
            }
        },
        threads);
    EvalSums total;
    for (const auto& s : sums) {
        total.matched += s.matched;
        total.structure += s.structure;
        total.opposed += s.opposed;
        total.d2 += s.d2;
        total.r2 += s.r2;
        for (int k = 0; k < 36; ++k) total.info[k] += s.info[k];
        for (int k = 0; k < 6; ++k) total.tag[k] += s.tag[k], total.tagStruct[k] += s.tagStruct[k];
    }
    // The minimum keeps the unsigned subtraction from wrapping.
    const std::size_t structureN = n - std::min<std::size_t>(n, ss.horizontalCount);
    r.matched = std::int32_t(total.matched);
    r.structureMatched = std::int32_t(total.structure);
    r.matchedFraction = n ? double(total.matched) / double(n) : 0;
    r.structureFraction = structureN ? double(total.structure) / double(structureN) : 0;
    r.rmse = total.matched ? std::sqrt(total.r2 / double(total.matched)) : 0;
    r.rmsDistance = total.matched ? std::sqrt(total.d2 / double(total.matched)) : 0;
    if (tags) {
        r.tagCorrelation = correlation(total.tag);
        r.tagPairs = std::int32_t(total.tag[0]);
        r.structureTagCorrelation = correlation(total.tagStruct);
    }
    std::copy(total.info, total.info + 36, r.information.begin());
    // Rotation fills rows 0 to 2 of the matrix and translation rows 3 to 5.
    r.condT = conditionOf(r.information, 3);
    r.condR = conditionOf(r.information, 0);
    appendf(r.log,
            "eval gate %.3f: %zu/%zu matched (%.1f%%), structure %zu/%zu (%.1f%%), rmse %.4f, condT %.3g condR "
            "%.3g%s%zu\n",
            g, std::size_t(total.matched), n, 100 * r.matchedFraction, std::size_t(total.structure), structureN,
            100 * r.structureFraction, r.rmse, r.condT, r.condR, oriented ? ", opposed faces " : ", unoriented ",
            std::size_t(oriented ? total.opposed : 0));
}

}  // namespace

// Returns true only with at least 30 matches at the evaluation gate. out may be null, in which
// case only the return value tells the outcome. Cancellation is checked before each level, each
// yaw start and each step.
bool icpRegister(const IcpCloud& ref, const IcpCloud& src, const Pose4& t0, const IcpParams& params, RegResult* out,
                 const std::atomic<std::uint8_t>* cancel)
{
    const auto started = std::chrono::steady_clock::now();
    RegResult r;
    auto finish = [&](bool ok) {
        r.ok = ok;
        // A failed run hands back the identity, not the last pose, so a caller that applies it
        // moves nothing.
        if (!ok) r.transform = kIdentity;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (out) *out = r;
        return ok;
    };
    auto fail = [&](const std::string& why) {
        r.error = why;
        return finish(false);
    };
    if (!ref.prepared) return fail(ref.error.empty() ? "the reference is not prepared" : ref.error);
    if (!src.prepared) return fail(src.error.empty() ? "the source is not prepared" : src.error);
    // Catches only a different number of levels; equal counts from different parameters pass.
    if (ref.levels.size() != src.levels.size()) return fail("the clouds were prepared with different parameters");

    const int threads = params.threads > 0 ? params.threads : 8;
    const bool oriented = ref.oriented && src.oriented;
    // The source centroid at the start pose. It stays fixed for the whole run as the centre of the
    // yaw turns, the origin of the evaluation's lever arms and the reference for centroidShift.
    const std::array<double, 3> c0 = transformPoint(t0, src.centroid);
    r.startCentroid = c0;
    Pose4 pose = t0;
    const Pose4 t0Inverse = poseInverse(t0);
    std::array<double, 9> r0{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r0[a * 3 + b] = t0[b * 4 + a];
    // The default of 20 degrees allows 30, which leaves room for a yaw start at the edge of the
    // default search.
    const double guard = 1.5 * std::max(params.guardDeg, 1.0);

    if (!params.evalOnly) {
        for (std::size_t level = 0; level < ref.levels.size(); ++level) {
            const IcpLevel& rl = ref.levels[level];
            const IcpLevel& sl = src.levels[level];
            // Skipping leaves the level number as it is, so when the first level is skipped its
            // yaw search and its overlap test go with it.
            if (params.widestGate > 0 && rl.gate > params.widestGate * 1.001) continue;
            const IcpSampleSet& rset = ref.sets[std::size_t(rl.setIndex)];
            const IcpSampleSet& sset = src.sets[std::size_t(sl.setIndex)];
            if (cancelled(cancel)) return fail("cancelled");
            const double h = sset.horizontalFraction;
            const double hw = horizontalWeightOf(sset, params.horizontalShare);
            const double gate = rl.gate;
            // A gate of 2.0 gives 0.66; the floor keeps the very narrow gates from weighing down
            // ordinary noise.
            const double huber = std::max(0.33 * gate, 0.005);
            IcpStepInput in;
            in.refXyz = &rset.xyz;
            in.refNormals = &rset.normals;
            in.refHash = &rl.hash;
            in.srcXyz = &sset.xyz;
            in.srcNormals = &sset.normals;
            in.oriented = oriented;
            in.params = &params;
            in.c0 = c0;
            in.r0 = r0;
            in.threads = threads;
            IcpStepStats stats;
            // Tries a fan of headings, because steps from a single start settle in the nearest
            // minimum. Each trial is solved with four degrees of freedom, whatever the level
            // itself uses.
            if (level == 0 && params.yawSearchDeg > 0) {
                const double step = std::max(params.yawStepDeg, 0.5);
                bool haveBest = false;
                Pose4 best{};
                double bestYaw = 0, bestRmse = 0;
                std::uint64_t bestTight = 0;
                // The small addition keeps the last heading in despite rounding: +-20 in steps of
                // 2.5 gives 17 starts.
                for (double yaw = -params.yawSearchDeg; yaw <= params.yawSearchDeg + 1e-9; yaw += step) {
                    if (cancelled(cancel)) return fail("cancelled");
                    Pose4 candidate = poseMultiply(icpIncrement({0, 0, yaw * kPi / 180}, {0, 0, 0}, c0), pose);
                    IcpStepStats trial;
                    int good = 0;
                    for (; good < 5; ++good)
                        if (!icpStep(in, candidate, true, gate, huber, hw, trial)) break;
                    // A trial cut short is dropped only if it also has fewer than 30
                    // correspondences; otherwise it is scored where it stopped.
                    if (good < 5 && trial.corr < 30) continue;
                    // The statistics come out of a step, and a step moves its pose, so the score
                    // is taken on a copy and the candidate stays where it was.
                    Pose4 scored = candidate;
                    IcpStepStats score;
                    icpStep(in, scored, true, gate, huber, hw, score);
                    // More tight inliers win and the rmse only breaks ties, since a start with few
                    // matches can have a small rmse. On a full tie the earlier heading stays.
                    if (!haveBest || score.tight > bestTight || (score.tight == bestTight && score.rmse < bestRmse)) {
                        haveBest = true;
                        best = candidate;
                        bestYaw = yaw;
                        bestTight = score.tight;
                        bestRmse = score.rmse;
                    }
                }
                // If no trial qualified, the level goes on from the unturned start pose.
                if (haveBest) {
                    pose = best;
                    r.yawStartDeg = bestYaw;
                }
                appendf(r.log, "yaw search +-%.0f: best start %+.1f deg (%zu tight structure inliers)\n",
                        params.yawSearchDeg, haveBest ? bestYaw : 0.0, std::size_t(haveBest ? bestTight : 0));
            }
            int it = 0;
            const int limit = std::max(params.iterations, 1);
            stats = IcpStepStats{};
            // The level's last three poses before the step under way (back[0] the latest), for the swing below.
            std::array<Pose4, 3> back{pose, pose, pose};
            // How many entries of back are real poses of this level; the rest are copies of the
            // start, which must not pass for a swing.
            int backKept = 1;
            for (;;) {
                if (cancelled(cancel)) return fail("cancelled");
                // The figures belonging to back[0], kept in case the level has to end one pose
                // earlier.
                const IcpStepStats before = stats;
                // A step that reports failure ends only this level; its figures are still recorded
                // and the next level follows.
                if (!icpStep(in, pose, rl.fourDof, gate, huber, hw, stats)) break;
                // The turn is measured from the start pose, not from the previous step, so a slow
                // drift over many steps and levels is caught as well.
                const double angle = poseAngle(poseMultiply(pose, t0Inverse)) * 180 / kPi;
                if (angle > guard) {
                    r.ranOff = true;
                    appendf(r.log, "L%zu: ran off -- turned %.1f deg (guard %.0f)\n", level, angle, guard);
                    r.rotationDeg = angle;
                    r.iterations += it;
                    return fail("ran off: the registration turned the cloud past the guard");
                }
                ++it;
                if ((stats.translationStep < 1e-6 && stats.rotationStep < 1e-7) || it >= limit) break;
                // Two steps have twice led back to where they started: the correspondences of each of the two
                // poses lead to the other, and the level would swing between them until its limit. It ends at the
                // one of the two that the limit's step would leave, with that step's figures.
                if (backKept == 3 && nearlySamePose(pose, back[1]) && nearlySamePose(back[0], back[2])) {
                    // The pose alternates with each step, so an odd number of remaining steps
                    // would end on the other one: at limit 40 and it = 7, 33 steps remain and
                    // back[0] is taken.
                    if ((limit - it) % 2 != 0) {
                        pose = back[0];
                        stats = before;
                    }
                    // Reported as if the level had run to its limit, which is where the chosen
                    // pose would have come from.
                    it = limit;
                    break;
                }
                back = {pose, back[0], back[1]};
                backKept = std::min(backKept + 1, 3);
            }
            r.iterations += it;
            r.levelsRun += 1;
            appendf(r.log, "L%zu voxel %.2f gate %.2f %s: %d it, %zu corr, rmse %.4f, horiz %.0f%% w %.2f, tight %zu, plane %zu\n",
                    level, rl.voxel, gate, rl.fourDof ? "4dof" : "6dof", it, std::size_t(stats.corr), stats.rmse,
                    100 * h, hw, std::size_t(stats.tight), std::size_t(stats.plane));
            const std::size_t n = sset.xyz.size() / 3;
            const std::size_t structureN = n - std::min<std::size_t>(n, sset.horizontalCount);
            // The result has room for eight levels, while the schedule can reach nine with its
            // closing level. Skipped levels take no entry, so k counts the levels run and can
            // differ from level.
            if (r.levelCount < 8) {
                const std::size_t k = std::size_t(r.levelCount);
                r.levelCorrFraction[k] = n ? double(stats.corr) / double(n) : 0;
                r.levelTightFraction[k] = structureN ? double(stats.tight) / double(structureN) : 0;
                r.levelPlaneFraction[k] = structureN ? double(stats.plane) / double(structureN) : 0;
                r.levelRmse[k] = stats.rmse;
                r.levelCount += 1;
            }
            // Gives up early on clouds that do not overlap and saves the finer levels. With
            // minTightFirst = 0.1 and 5000 structure points, fewer than 500 tight inliers end the
            // run; 0 turns the test off.
            if (level == 0 && params.minTightFirst > 0 && structureN > 0 &&
                double(stats.tight) < params.minTightFirst * double(structureN)) {
                r.matched = std::int32_t(stats.corr);
                return fail("no overlap after the first level");
            }
            // The same idea for the plane inliers, with a separate threshold for each of the first
            // four levels; the bound on level keeps the index inside the array.
            if (level < 4 && params.minPlaneLevel[level] > 0 && structureN > 0 &&
                double(stats.plane) < params.minPlaneLevel[level] * double(structureN)) {
                r.matched = std::int32_t(stats.corr);
                char text[64];
                std::snprintf(text, sizeof text, "no overlap after level %zu", level);
                return fail(text);
            }
        }
    }
    // Also reached with evalOnly, where the pose is still t0, so the start itself is measured.
    evaluate(ref, src, pose, params, oriented, c0, threads, r);
    r.transform = pose;
    // The motion the registration added on top of the start pose, so a start that was already
    // right gives a rotation and a shift near 0.
    const Pose4 d = poseMultiply(pose, t0Inverse);
    r.rotationDeg = poseAngle(d) * 180 / kPi;
    const auto moved = transformPoint(d, c0);
    r.centroidShift = std::sqrt((moved[0] - c0[0]) * (moved[0] - c0[0]) + (moved[1] - c0[1]) * (moved[1] - c0[1]) +
                                (moved[2] - c0[2]) * (moved[2] - c0[2]));
    // Tested after the evaluation, so a failure here still reports matched fraction, rmse and
    // conditions, although the transform goes back to the identity.
    if (r.matched < 30) return fail("no overlap at the fine gate");
    return finish(true);
}

// For a single registration of two raw clouds. When one cloud is registered many times, preparing
// it once and calling icpRegister saves the sampling and hashing. The cancel flag is not looked at
// during the preparation.
bool icpRegisterClouds(const std::vector<float>& refXyz, const std::vector<float>& srcXyz, const IcpParams& params,
                       RegResult* out, const std::atomic<std::uint8_t>* cancel)
{
    const auto started = std::chrono::steady_clock::now();
    if (refXyz.size() / 3 < 100 || srcXyz.size() / 3 < 100) {
        if (out) {
            *out = RegResult{};
            out->error = "too few points to register";
        }
        return false;
    }
    IcpCloud ref, src;
    // The scanner positions default to NaN, which prepareCloud takes as unknown; the opposed-face
    // count needs both.
    prepareCloud(refXyz, params, ref, nullptr, &params.refScanner);
    prepareCloud(srcXyz, params, src, nullptr, &params.srcScanner);
    const double preparation = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RegResult local;
    // The preparation time is added after the call, so there has to be a result to add it to even
    // if the caller wants none.
    RegResult* target = out ? out : &local;
    const bool ok = icpRegister(ref, src, kIdentity, params, target, cancel);
    target->seconds += preparation;
    return ok;
}

}  // namespace zelt
