#pragma once
// RANSAC over feature correspondences: minimal samples (two in yaw-only mode, three otherwise) turned into
// poses, poses that put either cloud into space the other scanner saw empty thrown out, and up to 16 distinct
// candidates kept, best first. Deterministic for a given hardware thread count.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "registration/cloud_stats.h"
#include "registration/rigid_pose.h"

namespace zelt {

class KdTree;

struct PoseCandidate {
    RigidPose pose;  // source keypoint coordinates -> reference keypoint coordinates
    std::int32_t inliers = 0;
    double rmse = 0;
    double violation = 0;  // free-space violation share
    double overlap = 0;
};

struct RansacInput {
    const std::vector<float>* referenceKeypoints = nullptr;
    const std::vector<float>* sourceKeypoints = nullptr;
    const KdTree* referenceTree = nullptr;  // over the reference keypoints
    const std::vector<std::int32_t>* sourceIndices = nullptr;  // correspondences, equal length
    const std::vector<std::int32_t>* referenceIndices = nullptr;
    double threshold = 0.1;  // inlier distance, metres
    std::int64_t iterations = 0;
    const std::atomic<std::uint8_t>* cancel = nullptr;
    const RangeSphere* referenceSphere = nullptr;
    const RangeSphere* sourceSphere = nullptr;
    const std::vector<float>* sourceSample = nullptr;  // about 3000 points each, keypoint coordinates
    const std::vector<float>* referenceSample = nullptr;
    std::optional<RigidPose> referenceBack;  // keypoint -> own coordinates (yaw-only mode)
    std::optional<RigidPose> sourceBack;
    double freeSpaceMargin = 0.1;
    double freeSpaceLimit = 0.05;
    bool yawOnly = false;
};

struct RansacStats {
    std::int64_t hypotheses = 0;
    std::int64_t evaluated = 0;
    std::int64_t rejectedFreeSpace = 0;
    std::int32_t bestInliers = 0;
    double bestInlierRatio = 0;
    double bestRmse = 0;
};

// True when at least one candidate with an inlier was found; candidates sorted by inliers, then RMSE.
bool ransacCandidates(const RansacInput& in, std::vector<PoseCandidate>& candidates, RansacStats& stats);
// Least-squares rigid pose mapping source onto target (Horn's quaternion method); false below 3 pairs.
bool rigidFromPairs(const float* source, const float* target, int count, RigidPose& out);
// Adds q, replaces a close entry with it, or drops it (at most 16 entries, no two close poses).
void insertCandidate(std::vector<PoseCandidate>& list, const PoseCandidate& q, double duplicateDistance);

}  // namespace zelt
