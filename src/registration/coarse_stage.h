#pragma once
// The global part of the pairwise registration: FPFH correspondences between voxel keypoints, RANSAC poses that
// respect the free space both scanners saw, a short point-to-plane run per candidate, and the choice of the
// candidate with the largest overlap among the physically possible ones (retrying RANSAC with more iterations
// when none is possible).
#include <array>
#include <vector>

#include "registration/cloud_stats.h"
#include "registration/pipeline_records.h"
#include "registration/rigid_pose.h"

namespace zelt {

class KdTree;

struct CoarseStageInput {
    const std::vector<float>* referencePoints = nullptr;  // denoised, own coordinates
    const std::vector<float>* sourcePoints = nullptr;
    const std::vector<float>* referenceKeypoints = nullptr;  // levelled in yaw-only mode
    const std::vector<float>* sourceKeypoints = nullptr;
    const KdTree* referenceKeypointTree = nullptr;
    const KdTree* sourceKeypointTree = nullptr;
    const RangeSphere* referenceSphere = nullptr;
    const RangeSphere* sourceSphere = nullptr;
    bool spheresCentred = false;  // both spheres centred: the free-space tests run
    double freeSpaceMargin = 0.1;
    bool yawOnly = false;
    RigidPose referenceLevel;  // turns the reference cloud level (yaw-only mode)
    RigidPose sourceLevel;
    double voxel = 0.1;
    double inlierThreshold = 0.15;
    double spacing = 0.01;
};

// Writes the chosen pose (own coordinates, source -> reference) and the coarse fields into `result`; leaves the
// pose as it is when no hypothesis holds. Returns false when the cancel flag stopped the stage before its
// attempts or at its end: the pipeline then returns at once.
bool runCoarseStage(const CoarseStageInput& in, const PipelineParams& params, const RegLog& log,
                    PipelineResult& result);

}  // namespace zelt
