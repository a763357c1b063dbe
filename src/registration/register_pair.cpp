/*
 * Runs the stages on two versions of each cloud: the finite points give the spacing, the extent
 * and the reference tree of the final scores, and the denoised points feed the stages in between.
 * Nearly every length used later is derived from the spacing or from the coarse voxel, so those
 * two are settled first. One pose in the result links the stages: it starts as the caller's, is
 * handed to the coarse stage and then to each fine level, and is what the evaluation scores. The
 * evaluation replaces the distance reported so far and decides the confidence, and ok is set only
 * at the very end.
 */
#include "registration/register_pair.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "cloud/features/kd_tree.h"
#include "registration/alignment_scores.h"
#include "registration/cloud_stats.h"
#include "registration/coarse_stage.h"
#include "registration/knn_normals.h"
#include "registration/levelling_plane.h"
#include "registration/point_to_plane.h"

namespace zelt {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A null flag means the run cannot be cancelled.
bool cancelled(const PipelineParams& params) { return params.cancel && params.cancel->load(); }

// A surface both scanners saw from its two sides is thin (a door leaf, a board) and a small part of a true
// overlap (none of the house's neighbouring stations' pairs show 0.1 %); the wall between two rooms laid against
// each other is 40-52 % of theirs.
constexpr double kMaxOpposedFaces = 0.1;

// The points whose three coordinates are finite, in order: no index or tree of the pipeline sees the others.
std::vector<float> finitePoints(const std::vector<float>& xyz)
{
    std::vector<float> out;
    out.reserve(xyz.size());
    // The bound i + 2 skips an incomplete triple at the end: 7 floats give two points and the last
    // float is ignored.
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
        if (std::isfinite(xyz[i]) && std::isfinite(xyz[i + 1]) && std::isfinite(xyz[i + 2]))
            out.insert(out.end(), xyz.begin() + std::ptrdiff_t(i), xyz.begin() + std::ptrdiff_t(i + 3));
    return out;
}

// Uses the same voxelCentroids call as the keypoints, so the count the growth loop tests is the
// count the chosen voxel will give.
std::size_t voxelCount(const std::vector<float>& xyz, double voxel)
{
    std::vector<float> centroids;
    voxelCentroids(xyz, voxel, centroids);
    return centroids.size() / 3;
}

// Every (n / cap)-th point, evenly spread, when there are more than cap; a cap below 1 counts as 1.
void thinEvenly(std::vector<float>& xyz, std::int32_t cap)
{
    const std::size_t n = xyz.size() / 3, keep = std::size_t(std::max<std::int32_t>(1, cap));
    if (n <= keep) return;
    std::vector<float> out(keep * 3);
    for (std::size_t i = 0; i < keep; ++i) {
        // Multiplying before dividing spreads the remainder over the whole cloud: 10 points
        // thinned to 4 take the indices 0, 2, 5 and 7. Since i is below keep, the index stays
        // below n.
        const std::size_t from = i * n / keep;
        std::copy_n(xyz.begin() + std::ptrdiff_t(3 * from), 3, out.begin() + std::ptrdiff_t(3 * i));
    }
    xyz.swap(out);
}

double tiltDegrees(const LevellingPlane& plane)
{
    // The absolute value treats a normal pointing down like one pointing up, and the minimum stops
    // rounding above 1 from making acos return NaN. A vertical part of 0.9998 gives about 1.15
    // degrees.
    return std::acos(std::min(std::fabs(plane.normal[2]), 1.0)) * 180.0 / M_PI;
}

}  // namespace

PipelineResult registerPair(const std::vector<float>& referenceInput, const std::vector<float>& movingInput,
                            const PipelineParams& params, const RegLog& log)
{
    const Clock::time_point start = Clock::now();
    PipelineResult result;
    // Set before the first check, so that a run that stops early still hands back the caller's
    // pose.
    result.pose = params.initialPose;

    const std::vector<float> reference = finitePoints(referenceInput);
    const std::vector<float> moving = finitePoints(movingInput);
    if (reference.size() / 3 < 100 || moving.size() / 3 < 100) {
        regLogf(log, "! need at least 100 points in each cloud");
        return result;
    }

    KdTree referenceTree;
    referenceTree.build(reference.data(), int(reference.size() / 3));
    // The spacing is measured on the reference alone, and the lengths derived from it are applied
    // to both clouds; the extent is the larger of the two.
    const double spacing = pointSpacing(reference, referenceTree);
    const double extent = std::max(robustExtent(moving), robustExtent(reference));

    // Ten spacings, so a spacing of 0.005 gives cells of 0.05; the floor keeps the cell above zero
    // however small the spacing is.
    const double cell = std::max(0.001, 10 * spacing);
    std::vector<float> refD, movD;
    const std::size_t refKept = std::size_t(removeStrayPoints(reference, cell, 5, refD));
    const std::size_t movKept = std::size_t(removeStrayPoints(moving, cell, 5, movD));
    const std::size_t refIn = reference.size() / 3, movIn = moving.size() / 3;
    if (refKept < refIn || movKept < movIn)
        regLogf(log, "  denoise: dropped %llu + %llu stray points (%.1f%% / %.1f%%)",
                static_cast<unsigned long long>(refIn - refKept), static_cast<unsigned long long>(movIn - movKept),
                100.0 * double(refIn - refKept) / double(refIn), 100.0 * double(movIn - movKept) / double(movIn));
    // Checked a second time because the removal can take a cloud that passed the first check below
    // 100 points.
    if (refKept < 100 || movKept < 100) {
        regLogf(log, "! denoising left too few points");
        return result;
    }

    RangeSphere refSphere, movSphere;
    // Stays false when visibility is switched off; the spheres are then empty, and the free-space
    // and opposed-face scores at the end are not computed.
    bool spheresCentred = false;
    if (params.useVisibility) {
        buildRangeSphere(refSphere, refD, 0.8);
        buildRangeSphere(movSphere, movD, 0.8);
        const auto coverage = [](const RangeSphere& s) {
            // A direction counts as seen when its range is below 1e29. The coverage only feeds the
            // log lines; the centred flags of the spheres make the decision.
            const auto seen = std::count_if(s.ranges.begin(), s.ranges.end(), [](float v) { return v < 1e29f; });
            return s.ranges.empty() ? 0.0 : double(seen) / double(s.ranges.size());
        };
        const double cR = coverage(refSphere), cM = coverage(movSphere);
        // Both spheres must be centred, since the evaluation tests each cloud against the sphere
        // of the other.
        spheresCentred = refSphere.centred && movSphere.centred;
        if (spheresCentred)
            regLogf(log, "  visibility: on (reference covers %.0f%% of the sphere, source %.0f%%)", cR * 100, cM * 100);
        else
            regLogf(log, "  visibility: off - clouds do not look scanner-centred (%.0f%% / %.0f%% sphere coverage)",
                    cR * 100, cM * 100);
    }
    // The floor of 0.1 holds until the spacing passes about 0.017; a spacing of 0.02 gives 0.12.
    const double margin = std::max(0.1, 6 * spacing);

    const bool manualVoxel = params.coarseVoxel > 0;
    double voxel = params.coarseVoxel;
    if (!manualVoxel) {
        const double target = double(std::max<std::int32_t>(1, params.coarseTargetPoints));
        // Starts at two spacings or a 200th of the extent, whichever is larger: spacing 0.01 and
        // extent 20 give 0.1.
        voxel = std::max(2 * spacing, extent / 200);
        for (int growth = 0; growth < 8; ++growth) {
            const double m = double(std::max(voxelCount(refD, voxel), voxelCount(movD, voxel)));
            if (m <= target) break;
            // Points on surfaces thin out roughly with the square of the voxel, hence the square
            // root; the extra 5 % helps the next count land under the target. With 8000 centroids
            // against a target of 2000 the voxel grows by 2 * 1.05 = 2.1. The larger cloud sets
            // the step, and after eight steps the voxel is taken as it is, even if the count is
            // still above the target.
            voxel *= std::sqrt(m / target) * 1.05;
        }
    }
    result.coarseVoxel = voxel;
    const double threshold = params.inlierThreshold > 0 ? params.inlierThreshold : 1.5 * voxel;
    // Reports the inlier threshold for a run that ends in the coarse stage; the evaluation
    // overwrites it with its own distance.
    result.evalDistance = threshold;
    const LengthText& lengths = params.lengths;
    const char* mm = lengths.millimetreSymbol();
    const int whole = lengths.millimetreDecimals(0);
    regLogf(log, "  scale: extent %.2f %s, point spacing %.1f %s", extent, lengths.symbol(),
            lengths.millimetres(spacing), mm);
    regLogf(log, "  coarse voxel %.*f %s, inlier threshold %.*f %s", whole, lengths.millimetres(voxel), mm, whole,
            lengths.millimetres(threshold), mm);

    bool levelled = false;
    RigidPose levR, levM;
    if (params.useGravity) {
        const LevellingPlane planeR = fitLevellingPlane(refD, spacing);
        const LevellingPlane planeM = fitLevellingPlane(movD, spacing);
        // Both clouds need a plane: a yaw-only search assumes that the two vertical axes already
        // agree, which levelling one cloud alone would not give.
        if (planeR.found && planeM.found) {
            levR = rotationPose(levellingRotation(planeR));
            levM = rotationPose(levellingRotation(planeM));
            levelled = true;
            regLogf(log,
                    "  gravity: levelling plane found in both clouds (tilt %.2f deg / %.2f deg, %d / %d supporting "
                    "points spanning %.1f / %.1f %s) - searching yaw only",
                    tiltDegrees(planeR), tiltDegrees(planeM), planeR.support, planeM.support, planeR.span, planeM.span,
                    lengths.symbol());
            regLogf(log, "  gravity: vertical shift left free (the two fits may be different storeys)");
        } else {
            regLogf(log, "  gravity: no confident floor in %s - falling back to a full 6-DOF search",
                    !planeR.found && !planeM.found ? "either cloud" : !planeR.found ? "the reference" : "the target");
        }
    }

    std::vector<float> refK, movK;
    voxelCentroids(refD, voxel, refK);
    voxelCentroids(movD, voxel, movK);
    if (manualVoxel) {
        // A voxel given by the caller keeps its size but not an unbounded keypoint count: matching is exhaustive.
        thinEvenly(refK, params.coarseTargetPoints);
        thinEvenly(movK, params.coarseTargetPoints);
    }
    // Only the keypoints are turned. The denoised clouds stay in their own coordinates, so the
    // coarse stage is also given the two levelling poses to relate its yaw-only answer to them.
    if (levelled) {
        std::vector<float> turned;
        transformXyz(refK, levR, turned);
        refK.swap(turned);
        transformXyz(movK, levM, turned);
        movK.swap(turned);
    }
    result.referenceKeypoints = std::int32_t(refK.size() / 3);
    result.sourceKeypoints = std::int32_t(movK.size() / 3);
    // Built after the thinning and the levelling, because the trees must index the keypoints in
    // their final order and coordinates.
    KdTree refKTree, movKTree;
    refKTree.build(refK.data(), int(refK.size() / 3));
    movKTree.build(movK.data(), int(movK.size() / 3));

    if (params.doCoarse) {
        // The input holds pointers to locals of this function, so nothing may keep them after the
        // call returns.
        CoarseStageInput coarse;
        coarse.referencePoints = &refD;
        coarse.sourcePoints = &movD;
        coarse.referenceKeypoints = &refK;
        coarse.sourceKeypoints = &movK;
        coarse.referenceKeypointTree = &refKTree;
        coarse.sourceKeypointTree = &movKTree;
        coarse.referenceSphere = &refSphere;
        coarse.sourceSphere = &movSphere;
        coarse.spheresCentred = spheresCentred;
        coarse.freeSpaceMargin = margin;
        coarse.yawOnly = levelled;
        coarse.referenceLevel = levR;
        coarse.sourceLevel = levM;
        coarse.voxel = voxel;
        coarse.inlierThreshold = threshold;
        coarse.spacing = spacing;
        // A false return ends the run with ok unset, and neither the refinement nor the evaluation
        // takes place.
        if (!runCoarseStage(coarse, params, log, result)) return result;
    }

    if (params.doFine) {
        const Clock::time_point fineStart = Clock::now();
        // A coarse voxel of 0.2 with a spacing of 0.005 gives levels of 0.1, 0.04 and 0.014. The
        // last level never goes below the spacing, where a finer voxel would add no detail.
        const double voxels[3] = {0.5 * voxel, 0.2 * voxel, std::max(spacing, 0.07 * voxel)};
        const double gateFactors[3] = {6, 4, 3};
        for (int level = 0; level < 3; ++level) {
            // Cancelling here ends only the refinement: the evaluation below still scores the pose
            // reached so far, and the result comes back with ok true.
            if (cancelled(params)) break;
            // Skips a level hardly finer than the one before it. The second voxel is 0.4 of the
            // first, so with a positive voxel this concerns the third: for a voxel of 0.2 and a
            // spacing of 0.04, the second and third are both 0.04.
            if (level > 0 && voxels[level] >= 0.95 * voxels[level - 1]) continue;
            std::vector<float> refL, movL;
            voxelCentroids(refD, voxels[level], refL);
            voxelCentroids(movD, voxels[level], movL);
            KdTree levelTree;
            levelTree.build(refL.data(), int(refL.size() / 3));
            // The normals belong to this level's centroids, index for index, so they are estimated
            // afresh at each level.
            std::vector<float> normals(refL.size(), 0.0f);
            estimateNormalsKnn(refL.size() / 3, {std::max(4, params.normalNeighbours), &refL, &levelTree, &normals,
                                                 params.referenceViewpoint});
            PointToPlaneInput icp;
            icp.referencePoints = &refL;
            icp.referenceNormals = &normals;
            icp.referenceTree = &levelTree;
            icp.moving = &movL;
            // At a level voxel of 0.1 the gate starts at 0.6 and its smallest value is 0.15,
            // unless the capture distance sets the start. Taking the maximum below keeps the
            // starting gate from falling under the smallest one.
            icp.smallestGate = voxels[level] * 1.5;
            // A fine-only run starts its first level within the caller's capture distance (how far off the
            // starting poses may be), the later levels at their own gates.
            const bool captured = params.fineCaptureDistance > 0 && result.fineLevels == 0;
            icp.initialGate = captured ? std::max(params.fineCaptureDistance, icp.smallestGate)
                                       : voxels[level] * gateFactors[level];
            icp.maxIterations = params.fineIterations;
            icp.maxSamples = params.fineMaxPoints;
            icp.cancel = params.cancel;
            PointToPlaneOutput out;
            const std::int32_t updates = icpPointToPlane(icp, result.pose, out);
            // The iterations add up over the levels, while the RMSE, fraction and count are those
            // of the last level run.
            result.fineIterationsRun += updates;
            result.fineLevels += 1;
            result.fineRmse = out.rmse;
            result.fineInlierFraction = out.fraction;
            result.fineCorrespondences = out.count;
            regLogf(log,
                    "[fine] level %d: voxel %.*f %s, %d/%d pts, %d iters, gate %.*f->%.*f %s, RMSE %.2f %s on "
                    "%.1f%% of points",
                    level + 1, whole, lengths.millimetres(voxels[level]), mm, int(movL.size() / 3),
                    int(refL.size() / 3), updates, whole, lengths.millimetres(icp.initialGate), whole,
                    lengths.millimetres(out.lastGate), mm,
                    lengths.millimetres(out.rmse), mm, out.fraction * 100);
        }
        result.fineMs = millisecondsSince(fineStart);
    }

    // Follows the spacing rather than the voxel, so the score does not depend on how coarse the
    // search was: a spacing of 0.003 gives 0.012.
    result.evalDistance = std::max(0.005, 4 * spacing);
    const OverlapScore score = overlapScore(referenceTree, movD, result.pose, result.evalDistance, 400000);
    result.evalRmse = score.rmse;
    result.evalOverlap = score.fraction;
    regLogf(log, "[eval] %.1f%% of the target lands within %.*f %s of the reference, RMSE %.2f %s",
            score.fraction * 100, whole, lengths.millimetres(result.evalDistance), mm, lengths.millimetres(score.rmse),
            mm);
    if (spheresCentred) {
        // Takes the worse of two directions. The reference points go through the inverse pose to
        // be compared with the moving scanner's sphere, the moving points through the pose itself.
        result.evalFreeSpace =
            std::max(rangeSphereViolation(movSphere, refD, invertPose(result.pose), margin, 40000),
                     rangeSphereViolation(refSphere, movD, result.pose, margin, 40000));
        regLogf(log, "[eval] free-space violation %.2f%%, decision margin %.0f%% over the runner-up pose",
                result.evalFreeSpace * 100, result.margin * 100);
        // The free space cannot tell two rooms laid wall to wall: each scanner's points lie on or behind what the
        // other saw. The wall's two faces are seen from its two sides, though, where a surface both scanners
        // saw is seen from one.
        const std::array<double, 3> movingScanner = composePoses(result.pose, RigidPose{.t = params.sourceViewpoint}).t;
        // The moving scanner's position has been carried through the pose, so both viewpoints are
        // in reference coordinates here.
        result.evalOpposedFaces = opposedFaceShare(referenceTree, reference, movD, result.pose,
                                                   params.referenceViewpoint, movingScanner, result.evalDistance, 40000);
        regLogf(log, "[eval] %.1f%% of the overlap on surfaces the two scanners see from opposite sides",
                result.evalOpposedFaces * 100);
    }

    const bool freeSpaceViolated = result.evalFreeSpace > params.maxFreeSpaceViolation;
    // A close runner-up counts against the pose only together with some free-space violation: a
    // margin of 0.05 with 4 % violation is a rival, the same margin with 1 % is not.
    const bool rival = result.margin < 0.1 && result.evalFreeSpace > 0.03;
    const bool nothingOverlaps = result.evalOverlap < 0.05;
    const bool facesOpposed = result.evalOpposedFaces > kMaxOpposedFaces;
    // Low confidence is not a failure: ok still becomes true, so a caller has to read both flags.
    result.confident = !freeSpaceViolated && !rival && !nothingOverlaps && !facesOpposed;
    if (!result.confident)
        regLogf(log, "  ! LOW CONFIDENCE - check this alignment by eye before using it%s%s%s%s",
                freeSpaceViolated ? " (free space violated)" : "", rival ? " (a rival pose scored almost as well)" : "",
                nothingOverlaps ? " (almost nothing overlaps)" : "",
                facesOpposed ? " (the scanners see the overlap from opposite sides)" : "");

    result.totalMs = millisecondsSince(start);
    result.ok = true;
    return result;
}

}  // namespace zelt
