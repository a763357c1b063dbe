/*
 * Searches for rigid poses that lay the source keypoints onto the reference keypoints by drawing
 * small random samples of matched pairs. ransacCandidates sends the same seeded streams through
 * runWorker twice: the first pass finds the best score on a small subset of keypoints, and the
 * second uses that score to choose which poses get a count over the full set. A sample passes
 * length checks, a pose fit, the free-space test and the subset score before that count. Each
 * stream writes to its own StreamState, and the short lists are then merged in stream order and
 * sorted.
 */
#include "registration/ransac_poses.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "cloud/features/kd_tree.h"
#include "registration/nearest_within.h"
#include "registration/alignment_scores.h"
#include "registration/reg_threads.h"

namespace zelt {

namespace {

// Three degrees in radians, about 0.052, the angle limit insertCandidate hands to posesClose.
constexpr double kCloseAngle = 3 * 3.14159265358979 / 180;

// Lemire's multiply-and-reject draw from [0, n).
std::uint32_t drawIndex(std::mt19937& random, std::uint32_t n)
{
    // This is 2^32 mod n, for example 6 when n is 10. Rejecting products whose low half lies below
    // it leaves each index with equally many raw draws; without that some indices would come up
    // slightly more often. n must not be 0, which the three-pair minimum in ransacCandidates
    // ensures.
    const std::uint32_t threshold = std::uint32_t(-n) % n;
    for (;;) {
        const std::uint64_t product = std::uint64_t(random()) * n;
        if (std::uint32_t(product) >= threshold) return std::uint32_t(product >> 32);
    }
}

struct Point {
    double x, y, z;
};

Point pointAt(const std::vector<float>& xyz, std::uint32_t i) { return {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]}; }

double length(const Point& a, const Point& b)
{
    // The coordinates were read from floats, so the casts lose nothing; the difference is rounded
    // to float and only the squares are summed in double. The yaw-only branch takes its
    // differences the same way.
    const float dx = float(a.x) - float(b.x), dy = float(a.y) - float(b.y), dz = float(a.z) - float(b.z);
    return std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz);
}

// What one stream hands back: bestQuick comes from pass 0, the list and the three counters from
// pass 1.
struct StreamState {
    std::vector<PoseCandidate> list;
    int bestQuick = 0;
    std::int64_t hypotheses = 0, rejected = 0, evaluated = 0;
};

// Squared distance of p moved by pose to the nearest reference keypoint within sqrt(limit2), or -1.
float nearestDist2(const KdTree& tree, const RigidPose& pose, const float* p, float limit2)
{
    float q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = float(pose.r[i * 3] * p[0] + pose.r[i * 3 + 1] * p[1] + pose.r[i * 3 + 2] * p[2] + pose.t[i]);
    int index = 0;
    float d2 = 0;
    return nearestWithin(tree, q, limit2, index, d2) ? d2 : -1.0f;
}

// Runs one stream for one pass. Samples that fail a check use up an iteration and are not redrawn,
// so the loop always ends. Results gather in a local state and reach the shared slot once, at the
// end.
void runWorker(const RansacInput& in, unsigned t, int pass, int bestOverall, std::int64_t iterations,
               std::int64_t evaluationLimit, const std::vector<std::uint32_t>& subset, StreamState& state)
{
    const auto& src = *in.sourceKeypoints;
    const auto& ref = *in.referenceKeypoints;
    const auto& si = *in.sourceIndices;
    const auto& ri = *in.referenceIndices;
    const double x = in.threshold;
    const float x2 = float(x * x);
    const std::uint32_t n = std::uint32_t(si.size());
    // The seed depends on the stream number and not on the pass, so pass 1 meets the same samples
    // as pass 0. Mixing the pass in would make bestOverall a score from other poses.
    std::mt19937 random(std::uint32_t(2654435769u + std::uint32_t(t) * 2654435761u));
    StreamState local;
    for (std::int64_t k = 0; k < iterations; ++k) {
        if (k % 1024 == 0 && in.cancel && in.cancel->load(std::memory_order_relaxed)) break;
        RigidPose pose;
        if (in.yawOnly) {
            const std::uint32_t f = drawIndex(random, n), g = drawIndex(random, n);
            if (f == g) continue;
            const Point sf = pointAt(src, si[f]), sg = pointAt(src, si[g]), rf = pointAt(ref, ri[f]), rg = pointAt(ref, ri[g]);
            const double sdx = double(float(sf.x) - float(sg.x)), sdy = double(float(sf.y) - float(sg.y));
            const double rdx = double(float(rf.x) - float(rg.x)), rdy = double(float(rf.y) - float(rg.y));
            const double ds = std::hypot(sdx, sdy), dr = std::hypot(rdx, rdy);
            // With a threshold of 0.1 the two points must lie at least 0.3 apart horizontally in
            // both clouds, and the two distances may differ by at most 0.2. Short baselines would
            // turn small position errors into large yaw errors.
            if (ds < 3 * x || dr < 3 * x || std::fabs(ds - dr) > 2 * x) continue;
            if (std::fabs(double(float(sf.z) - float(sg.z)) - double(float(rf.z) - float(rg.z))) > 2 * x) continue;
            // The difference may fall outside -pi to pi, which does no harm because only its sine
            // and cosine are used.
            const double theta = std::atan2(rdy, rdx) - std::atan2(sdy, sdx);
            const double c = std::cos(theta), s = std::sin(theta);
            pose.r = {c, -s, 0, s, c, 0, 0, 0, 1};
            const Point ms{(sf.x + sg.x) / 2, (sf.y + sg.y) / 2, (sf.z + sg.z) / 2};
            const Point mr{(rf.x + rg.x) / 2, (rf.y + rg.y) / 2, (rf.z + rg.z) / 2};
            // The shift carries the turned source midpoint onto the reference midpoint, which
            // splits the leftover length error evenly between the two pairs. Yaw leaves heights
            // alone, so z is a plain difference.
            pose.t = {mr.x - (c * ms.x - s * ms.y), mr.y - (s * ms.x + c * ms.y), mr.z - ms.z};
        } else {
            const std::uint32_t e = drawIndex(random, n), d = drawIndex(random, n), c = drawIndex(random, n);
            if (e == d || d == c || c == e) continue;
            const std::uint32_t picks[3] = {e, d, c};
            bool spread = true;
            for (int a = 0; a < 3 && spread; ++a) {
                // The index wraps, so the three sides e-d, d-c and c-e are each tested in both
                // clouds.
                const std::uint32_t u = picks[a], v = picks[(a + 1) % 3];
                const double ls = length(pointAt(src, si[u]), pointAt(src, si[v]));
                const double lr = length(pointAt(ref, ri[u]), pointAt(ref, ri[v]));
                spread = ls >= 3 * x && lr >= 3 * x && std::fabs(ls - lr) <= 2 * x;
            }
            if (!spread) continue;
            float s3[9], r3[9];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) s3[a * 3 + b] = src[3 * si[picks[a]] + b], r3[a * 3 + b] = ref[3 * ri[picks[a]] + b];
            if (!rigidFromPairs(s3, r3, 3, pose)) continue;
        }
        ++local.hypotheses;

        double violation = 0;
        // Without a centred reference sphere or a source sample the violation stays 0, and the
        // reverse test nested inside is skipped as well.
        if (in.referenceSphere && in.referenceSphere->centred && in.sourceSample && !in.sourceSample->empty()) {
            const RigidPose t1 = in.referenceBack ? composePoses(*in.referenceBack, pose) : pose;
            // A first look drops clearly bad poses early. Its bar is looser than the final one,
            // 0.08 against 0.05 at the default limit, so that a borderline pose still reaches the
            // second measurement.
            if (rangeSphereViolation(*in.referenceSphere, *in.sourceSample, t1, in.freeSpaceMargin, 120) > 1.6 * in.freeSpaceLimit) {
                ++local.rejected;
                continue;
            }
            violation = rangeSphereViolation(*in.referenceSphere, *in.sourceSample, t1, in.freeSpaceMargin, 600);
            if (in.sourceSphere && in.sourceSphere->centred && in.referenceSample && !in.referenceSample->empty()) {
                // The reverse test puts reference points into the source scanner's view, hence the
                // inverted pose. The worse of the two shares is kept.
                const RigidPose t2 = in.sourceBack ? composePoses(*in.sourceBack, invertPose(pose)) : invertPose(pose);
                violation = std::max(violation, rangeSphereViolation(*in.sourceSphere, *in.referenceSample, t2, in.freeSpaceMargin, 600));
            }
            if (violation > in.freeSpaceLimit) {
                ++local.rejected;
                continue;
            }
        }
        int quick = 0;
        for (const std::uint32_t i : subset) {
            const float d2 = nearestDist2(*in.referenceTree, pose, &src[3 * std::size_t(i)], x2);
            // A miss comes back as -1, which would pass the upper limit alone, so the sign has to
            // be tested too.
            quick += d2 >= 0 && d2 <= x2;
        }
        if (pass == 0) {
            local.bestQuick = std::max(local.bestQuick, quick);
            continue;
        }
        // Only poses with at least three quarters of the best subset score go on: for a best of
        // 100, 75 passes and 74 does not. The limit bounds full counts per stream, so later poses
        // are skipped once it is reached.
        if (4 * quick < 3 * bestOverall || local.evaluated >= evaluationLimit) continue;
        ++local.evaluated;
        std::int32_t inliers = 0;
        double sum = 0;
        for (std::size_t i = 0; i < src.size() / 3; ++i) {
            const float d2 = nearestDist2(*in.referenceTree, pose, &src[3 * i], x2);
            if (d2 >= 0 && d2 <= x2) ++inliers, sum += d2;
        }
        // A pose without inliers gets a huge RMSE instead of a division by zero, so it cannot win
        // a tie.
        insertCandidate(local.list, {pose, inliers, inliers > 0 ? std::sqrt(sum / inliers) : 1e30, violation, 0}, 0.6 * x);
    }
    // Both passes see the same samples, so the counters are stored from pass 1 alone; adding pass
    // 0 would count hypotheses twice.
    if (pass == 0) {
        state.bestQuick = local.bestQuick;
    } else {
        state.list = std::move(local.list);
        state.hypotheses = local.hypotheses;
        state.rejected = local.rejected;
        state.evaluated = local.evaluated;
    }
}

}  // namespace

bool ransacCandidates(const RansacInput& in, std::vector<PoseCandidate>& candidates, RansacStats& stats)
{
    const std::size_t pairs = std::min(in.sourceIndices->size(), in.referenceIndices->size());
    // Three pairs are required in yaw-only mode too, although its samples take two.
    if (pairs < 3) return false;
    const std::size_t h = in.sourceKeypoints->size() / 3;
    const std::size_t s = std::min<std::size_t>(h, 250);
    std::vector<std::uint32_t> subset;
    // Picks are spread evenly over the keypoints: 1000 of them give 0, 4, 8 and so on, while 250
    // or fewer are all taken.
    for (std::size_t i = 0; i < s; ++i) subset.push_back(std::uint32_t(i * h / std::max<std::size_t>(s, 1)));
    // One random stream a chunk of the iterations, however many threads run them.
    const unsigned m = kRegLoopChunks;
    const std::int64_t evaluationLimit = std::max<std::int64_t>(64, 4000 / m);
    // Whole division: a remainder of iterations is not run.
    const std::int64_t perStream = in.iterations / m;
    std::vector<StreamState> states(m);
    const auto runStreams = [&](int pass, int bestOverall) {
        parallelForSharedCounter(m, 1, std::min<std::size_t>(m, regThreadSlots()), [&](std::size_t from, std::size_t to) {
            for (std::size_t t = from; t < to; ++t)
                runWorker(in, unsigned(t), pass, bestOverall, perStream, evaluationLimit, subset, states[t]);
        });
    };
    runStreams(0, 0);
    int best = 0;
    for (const StreamState& state : states) best = std::max(best, state.bestQuick);
    // Checked here because a cancelled first pass leaves an incomplete best score. A cancel during
    // the second pass just ends the streams early, and what they found is still merged.
    if (in.cancel && in.cancel->load()) return false;
    runStreams(1, best);

    std::vector<PoseCandidate> merged;
    stats.hypotheses = stats.rejectedFreeSpace = stats.evaluated = 0;
    for (const StreamState& state : states) {
        // Merging depends on order, so going by stream number keeps the result independent of
        // which thread finished first.
        for (const PoseCandidate& c : state.list) insertCandidate(merged, c, 0.6 * in.threshold);
        stats.hypotheses += state.hypotheses;
        stats.rejectedFreeSpace += state.rejected;
        stats.evaluated += state.evaluated;
    }
    std::sort(merged.begin(), merged.end(), [](const PoseCandidate& a, const PoseCandidate& b) {
        return a.inliers != b.inliers ? a.inliers > b.inliers : a.rmse < b.rmse;
    });
    if (merged.empty() || merged.front().inliers < 1) return false;
    stats.bestInliers = merged.front().inliers;
    stats.bestInlierRatio = h > 0 ? double(merged.front().inliers) / double(h) : 0;
    stats.bestRmse = merged.front().rmse;
    candidates = merged;
    return true;
}

bool rigidFromPairs(const float* source, const float* target, int count, RigidPose& out)
{
    if (count < 3) return false;
    double cs[3] = {0, 0, 0}, ct[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a) cs[a] += source[3 * i + a], ct[a] += target[3 * i + a];
    for (int a = 0; a < 3; ++a) cs[a] /= count, ct[a] /= count;
    // Sums the products of centred source (row) and target (column) coordinates. The rotation
    // follows from this matrix alone, and the centroids come back in for the shift.
    double S[3][3] = {};
    for (int i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) S[a][b] += (source[3 * i + a] - cs[a]) * (target[3 * i + b] - ct[b]);
    const double sxx = S[0][0], sxy = S[0][1], sxz = S[0][2], syx = S[1][0], syy = S[1][1], syz = S[1][2];
    const double szx = S[2][0], szy = S[2][1], szz = S[2][2];
    double N[16] = {sxx + syy + szz, syz - szy,        szx - sxz,         sxy - syx,
                    syz - szy,       sxx - syy - szz,  sxy + syx,         szx + sxz,
                    szx - sxz,       sxy + syx,        -sxx + syy - szz,  syz + szy,
                    sxy - syx,       szx + sxz,        syz + szy,         -sxx - syy + szz};
    double vectors[16], values[4];
    jacobiEigenSym(N, vectors, values, 4);
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (values[i] > values[largest]) largest = i;
    // Eigenvectors are stored as columns, so the entries of one are 4 apart. The one with the
    // largest eigenvalue is the best-fitting quaternion, and its sign does not matter because the
    // matrix uses products of two entries. A quaternion cannot express a mirror image, so even
    // three coplanar points give a proper rotation.
    double w = vectors[largest], x = vectors[4 + largest], y = vectors[8 + largest], z = vectors[12 + largest];
    const double norm = std::sqrt(w * w + x * x + y * y + z * z);
    if (norm < 1e-12) return false;
    w /= norm, x /= norm, y /= norm, z /= norm;
    out.r = {w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y),
             2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
             2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z};
    for (int a = 0; a < 3; ++a) out.t[a] = ct[a] - (out.r[a * 3] * cs[0] + out.r[a * 3 + 1] * cs[1] + out.r[a * 3 + 2] * cs[2]);
    return true;
}

void insertCandidate(std::vector<PoseCandidate>& list, const PoseCandidate& q, double duplicateDistance)
{
    for (PoseCandidate& p : list) {
        if (!posesClose(p.pose, q.pose, kCloseAngle, duplicateDistance)) continue;
        // Less violation beats more inliers once the gap exceeds 0.005. Against an entry at 0.020,
        // a pose at 0.010 wins outright, one at 0.018 needs more inliers or an equal count with
        // lower RMSE, and one at 0.026 is dropped. The first close entry found settles the matter.
        if (q.violation < p.violation - 0.005) {
            p = q;
        } else if (q.violation < p.violation + 0.005 &&
                   (q.inliers > p.inliers || (q.inliers == p.inliers && q.rmse < p.rmse))) {
            p = q;
        }
        return;
    }
    if (list.size() < 16) {
        list.push_back(q);
        return;
    }
    // In a full list the newcomer needs strictly more inliers than the weakest entry; on a tie the
    // older one stays.
    auto weakest = std::min_element(list.begin(), list.end(),
                                    [](const PoseCandidate& a, const PoseCandidate& b) { return a.inliers < b.inliers; });
    if (q.inliers > weakest->inliers) *weakest = q;
}

}  // namespace zelt
