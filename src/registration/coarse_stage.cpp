/*
 * Finds a first pose of the source cloud on the reference without a starting guess. Keypoint
 * normals feed descriptors, descriptors feed matches, and RANSAC turns the matches into candidate
 * poses. Each candidate is refined by point-to-plane ICP and scored on denser voxel centroids for
 * overlap, RMSE and free-space violation. A physically possible pose ends the search; otherwise
 * further attempts run with more iterations and the best pose of all attempts is kept.
 * Cancellation is polled between steps, and the outcome is written to the result along with its
 * margin over rival poses.
 */
#include "registration/coarse_stage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "cloud/features/kd_tree.h"
#include "registration/alignment_scores.h"
#include "registration/fpfh.h"
#include "registration/knn_normals.h"
#include "registration/point_to_plane.h"
#include "registration/ransac_poses.h"

namespace zelt {

namespace {

// A null cancel pointer means the run cannot be cancelled.
bool cancelled(const PipelineParams& params) { return params.cancel && params.cancel->load(); }

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What an attempt (and then the whole stage) keeps of its best candidate.
struct Retained {
    RigidPose pose;
    // A margin of 1 stands for no rival pose; it shrinks towards 0 as a different pose comes close
    // in overlap.
    double overlap = 0, rmse = 0, violation = 0, margin = 1;
    bool possible = false;
};

// The sets each candidate is refined and scored on: both clouds at a third of the coarse voxel.
struct CandidateSets {
    std::vector<float> reference, referenceNormals, source;
    KdTree referenceTree;
    double voxel = 0;
};

// A base of 100000 gives 100000, then 400000, then 1200000 for the third and all later attempts. A
// negative setting counts as zero.
std::int64_t attemptIterations(const PipelineParams& params, int attempt)
{
    const std::int64_t base = std::max<std::int64_t>(0, params.ransacIterations);
    return attempt == 0 ? base : attempt == 1 ? 4 * base : 12 * base;
}

}  // namespace

// Returns false only on cancellation. A search that finds no pose still returns true and leaves
// result.pose as the caller passed it, so success has to be read from the result's figures, not
// from the return value.
bool runCoarseStage(const CoarseStageInput& in, const PipelineParams& params, const RegLog& log,
                    PipelineResult& result)
{
    const auto start = std::chrono::steady_clock::now();
    const LengthText& lengths = params.lengths;
    const char* mm = lengths.millimetreSymbol();
    const int whole = lengths.millimetreDecimals(0);
    const std::vector<float>& refK = *in.referenceKeypoints;
    const std::vector<float>& srcK = *in.sourceKeypoints;
    const std::size_t refCount = refK.size() / 3, srcCount = srcK.size() / 3;
    const int normalK = std::max(4, params.normalNeighbours);
    regLogf(log, "[coarse] keypoints: reference %d, source %d", int(refCount), int(srcCount));

    std::vector<float> refNormals(refCount * 3, 0.0f), srcNormals;
    estimateNormalsKnn(refCount, {normalK, &refK, in.referenceKeypointTree, &refNormals, params.referenceViewpoint});
    estimateKeypointNormals(srcK, *in.sourceKeypointTree, normalK, params.sourceViewpoint, srcNormals);
    if (cancelled(params)) return false;

    std::vector<float> refFeatures, srcFeatures;
    computeFpfh(refK, refNormals, *in.referenceKeypointTree, params.fpfhNeighbours, refFeatures);
    computeFpfh(srcK, srcNormals, *in.sourceKeypointTree, params.fpfhNeighbours, srcFeatures);
    regLogf(log, "[coarse] FPFH descriptors computed (%d bins each)", kFpfhBins);
    if (cancelled(params)) return false;

    const Correspondences pairs = matchKeypoints(srcFeatures, srcCount, refFeatures, refCount, log, params.cancel);
    result.correspondences = std::int32_t(pairs.source.size());
    if (cancelled(params)) return false;

    // Free-space samples in keypoint coordinates, and the way back to each cloud's own coordinates.
    const std::vector<float>& refPoints = *in.referencePoints;
    const std::vector<float>& srcPoints = *in.sourcePoints;
    std::vector<float> sourceSample, referenceSample;
    // The stride aims at about 3000 points: 90000 points give stride 30, and clouds below 6000
    // points are taken whole.
    strideSample(srcPoints, std::max<std::size_t>(1, srcPoints.size() / 3 / 3000), sourceSample);
    strideSample(refPoints, std::max<std::size_t>(1, refPoints.size() / 3 / 3000), referenceSample);
    // In yaw-only mode the keypoints are levelled, so the raw samples must be levelled too before
    // RANSAC can test them under the same poses.
    if (in.yawOnly) {
        std::vector<float> moved;
        transformXyz(sourceSample, in.sourceLevel, moved);
        sourceSample.swap(moved);
        transformXyz(referenceSample, in.referenceLevel, moved);
        referenceSample.swap(moved);
    }
    const RigidPose referenceBack = invertPose(in.referenceLevel);
    const RigidPose sourceBack = invertPose(in.sourceLevel);

    CandidateSets sets;
    // Never finer than the cloud's own spacing: a voxel of 0.3 gives 0.1 with spacing 0.02, but
    // 0.15 with spacing 0.15.
    sets.voxel = std::max(in.spacing, in.voxel / 3);
    voxelCentroids(refPoints, sets.voxel, sets.reference);
    voxelCentroids(srcPoints, sets.voxel, sets.source);
    const std::size_t setCount = sets.reference.size() / 3;
    sets.referenceTree.build(sets.reference.data(), int(setCount));
    sets.referenceNormals.assign(setCount * 3, 0.0f);
    estimateNormalsKnn(setCount, {normalK, &sets.reference, &sets.referenceTree, &sets.referenceNormals,
                                  params.referenceViewpoint});
    // Slightly more than one voxel, since centroids of the same surface in two clouds do not
    // coincide; 0.12 for a set voxel of 0.1.
    const double evalDistance = 1.2 * sets.voxel;

    std::optional<Retained> retained;
    const int lastAttempt = std::max(0, params.ransacRetries);
    for (int attempt = 0; attempt <= lastAttempt; ++attempt) {
        // Leaves the loop instead of returning, so a pose kept from an earlier attempt still
        // reaches the result.
        if (cancelled(params)) break;
        const std::int64_t iterations = attemptIterations(params, attempt);
        if (attempt >= 1)
            regLogf(log, "[coarse] no physically possible pose among the candidates - retrying with %d iterations",
                    int(iterations));

        RansacInput search;
        search.referenceKeypoints = &refK;
        search.sourceKeypoints = &srcK;
        search.referenceTree = in.referenceKeypointTree;
        search.sourceIndices = &pairs.source;
        search.referenceIndices = &pairs.reference;
        search.threshold = in.inlierThreshold;
        search.iterations = iterations;
        search.cancel = params.cancel;
        search.referenceSphere = in.referenceSphere;
        search.sourceSphere = in.sourceSphere;
        search.sourceSample = &sourceSample;
        search.referenceSample = &referenceSample;
        // The range spheres are in each cloud's own frame, so levelled samples need these poses to
        // get back there.
        if (in.yawOnly) search.referenceBack = referenceBack, search.sourceBack = sourceBack;
        search.freeSpaceMargin = in.freeSpaceMargin;
        search.freeSpaceLimit = params.maxFreeSpaceViolation;
        search.yawOnly = in.yawOnly;
        std::vector<PoseCandidate> candidates;
        RansacStats stats;
        const bool found = ransacCandidates(search, candidates, stats);
        // Three pairs are the least that fix a rigid pose; with fewer, the result's counters are
        // left alone.
        if (pairs.source.size() >= 3) {
            result.hypotheses = std::int32_t(stats.hypotheses);
            result.fullyEvaluated = std::int32_t(stats.evaluated);
            result.rejectedOnFreeSpace = std::int32_t(stats.rejectedFreeSpace);
        }
        if (!found) continue;
        result.bestRawInliers = stats.bestInliers;
        // Provisional, measured on keypoints; the retained candidate's denser score replaces it at
        // the end.
        result.coarseOverlap = srcCount > 0 ? double(stats.bestInliers) / double(srcCount) : 0;
        result.coarseRmse = stats.bestRmse;
        // Candidates leave RANSAC between levelled frames. Read from the right: level the source,
        // apply the candidate, then undo the reference's levelling. From here on all poses map raw
        // source to raw reference coordinates, which the centroid sets need.
        if (in.yawOnly)
            for (PoseCandidate& c : candidates) c.pose = composePoses(referenceBack, composePoses(c.pose, in.sourceLevel));
        regLogf(log, "[coarse] RANSAC: %d hypotheses, %d rejected on free space, %d fully evaluated, %d kept",
                int(stats.hypotheses), int(stats.rejectedFreeSpace), int(stats.evaluated), int(candidates.size()));
        regLogf(log, "[coarse] best raw: %d/%d inliers (%.1f%%), RMSE %.*f %s", stats.bestInliers, int(srcCount),
                srcCount > 0 ? 100.0 * stats.bestInliers / double(srcCount) : 0.0, whole,
                lengths.millimetres(stats.bestRmse),
                mm);

        std::vector<bool> possible(candidates.size(), false);
        int best = -1;
        std::size_t scored = 0;
        // scored follows k, so after a cancelled break it counts only the candidates whose figures
        // are complete.
        for (std::size_t k = 0; k < candidates.size(); ++k, scored = k) {
            if (cancelled(params)) break;
            PoseCandidate& c = candidates[k];
            PointToPlaneInput refine;
            refine.referencePoints = &sets.reference;
            refine.referenceNormals = &sets.referenceNormals;
            refine.referenceTree = &sets.referenceTree;
            refine.moving = &sets.source;
            // With a coarse voxel of 0.3 and a set voxel of 0.1, the gates are 0.6 at the start
            // and 0.15 at the smallest.
            refine.initialGate = 2 * in.voxel;
            refine.smallestGate = 1.5 * sets.voxel;
            refine.maxIterations = 25;
            refine.maxSamples = 20000;
            refine.cancel = params.cancel;
            PointToPlaneOutput refined;
            icpPointToPlane(refine, c.pose, refined);
            const OverlapScore score = overlapScore(sets.referenceTree, sets.source, c.pose, evalDistance, 60000);
            double violation = 0;
            // Checked in both directions, keeping the worse: reference points against what the
            // source scanner saw, which needs the inverse pose, and source points against the
            // reference's view. One direction alone can miss a conflict.
            if (in.spheresCentred)
                violation = std::max(rangeSphereViolation(*in.sourceSphere, sets.reference, invertPose(c.pose),
                                                          in.freeSpaceMargin, 20000),
                                     rangeSphereViolation(*in.referenceSphere, sets.source, c.pose,
                                                          in.freeSpaceMargin, 20000));
            c.violation = violation;
            c.overlap = score.fraction;
            c.rmse = score.rmse;
            // Without centred spheres there is no free-space evidence, so every candidate counts
            // as possible and overlap alone decides.
            possible[k] = !in.spheresCentred || violation <= params.maxFreeSpaceViolation;
            // Possibility outranks overlap: a possible pose at 41% replaces an impossible one at
            // 62%. Within the same class the larger overlap wins, and RMSE settles overlaps within
            // 1e-6 of each other.
            if (best < 0) {
                best = int(k);
            } else if (possible[k] && !possible[std::size_t(best)]) {
                best = int(k);
            } else if (possible[k] == possible[std::size_t(best)]) {
                const PoseCandidate& b = candidates[std::size_t(best)];
                if (c.overlap > b.overlap + 1e-6 || (std::fabs(c.overlap - b.overlap) <= 1e-6 && c.rmse < b.rmse))
                    best = int(k);
            }
            // Best so far, not the final choice, so several log lines of one attempt can carry the
            // mark.
            const bool isBest = best == int(k);
            if (in.spheresCentred)
                regLogf(log,
                        "[coarse]  cand %2d: %6.2f deg %5.2f %s | %5.1f%% @%.*f%s, RMSE %5.1f %s, free space %5.1f%%%s",
                        int(k + 1), poseAngleDegrees(c.pose), poseShift(c.pose), lengths.symbol(), c.overlap * 100,
                        whole, lengths.millimetres(evalDistance), mm, lengths.millimetres(c.rmse), mm, violation * 100,
                        isBest ? "  <= best" : !possible[k] ? "  (rejected)" : "");
            else
                regLogf(log, "[coarse]   candidate %2d: %5.1f%% within %.*f %s, RMSE %5.1f %s%s", int(k + 1),
                        c.overlap * 100, whole, lengths.millimetres(evalDistance), mm, lengths.millimetres(c.rmse), mm,
                        isBest ? "   <= best" : "");
        }
        // No candidate was scored, for instance because cancellation came before the first one.
        if (best < 0) continue;

        const PoseCandidate& chosen = candidates[std::size_t(best)];
        double runnerUp = -1;
        // Candidates within 3 degrees and this distance of the winner are the same solution found
        // again, not rivals. The 0.25 floor applies for set voxels below 0.125.
        const double closeDistance = std::max(2 * sets.voxel, 0.25);
        for (std::size_t k = 0; k < scored; ++k) {
            if (int(k) == best || (in.spheresCentred && !possible[k])) continue;
            if (posesClose(candidates[k].pose, chosen.pose, 3 * 3.14159265358979 / 180, closeDistance)) continue;
            runnerUp = std::max(runnerUp, candidates[k].overlap);
        }
        Retained attemptBest{chosen.pose, chosen.overlap, chosen.rmse, chosen.violation, 1.0, possible[std::size_t(best)]};
        // Relative lead over the best different pose: 0.60 against 0.45 gives 0.25. The overlap
        // test avoids dividing by zero.
        if (runnerUp > 0 && chosen.overlap > 1e-9) attemptBest.margin = (chosen.overlap - runnerUp) / chosen.overlap;

        // The same ranking across attempts; on equal overlap the earlier attempt stays.
        if (!retained || (attemptBest.possible && !retained->possible) ||
            (attemptBest.possible == retained->possible && attemptBest.overlap > retained->overlap + 1e-6))
            retained = attemptBest;
        // More iterations are spent only while no physically possible pose has turned up.
        if (retained->possible) break;
    }

    if (retained) {
        result.pose = retained->pose;
        result.coarseOverlap = retained->overlap;
        result.coarseRmse = retained->rmse;
        result.coarseFreeSpace = retained->violation;
        result.margin = retained->margin;
        regLogf(log, "[coarse] chose: %.1f%% overlap, RMSE %.1f %s, free-space violation %.1f%%, %.0f ms",
                retained->overlap * 100, lengths.millimetres(retained->rmse), mm, retained->violation * 100,
                millisecondsSince(start));
        // An impossible pose is still handed on, with only this warning and the violation figure
        // to tell it apart.
        if (in.spheresCentred && !retained->possible)
            regLogf(log, "  ! every candidate still violates free space - the alignment is probably wrong");
        if (retained->overlap < 0.15)
            regLogf(log, "  ! low coarse overlap - result may be wrong; try a smaller voxel or more iterations");
    } else {
        regLogf(log, "[coarse] FAILED - no consistent hypothesis found; starting fine stage from identity");
    }
    result.coarseMs = millisecondsSince(start);
    // Cancellation in the attempt loop gives false even when a pose was kept and written above.
    return !cancelled(params);
}

}  // namespace zelt
