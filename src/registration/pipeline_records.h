#pragma once
// The parameter and result records of the pairwise registration pipeline and its coarse stage, and the one
// helper every stage writes its log lines through.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "registration/reg_records.h"
#include "registration/rigid_pose.h"

namespace zelt {

// One call per log line.
using RegLog = std::function<void(const std::string&)>;

// printf-style into 512 bytes (longer text is cut), then one call of log; nothing when log is empty.
void regLogf(const RegLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

struct PipelineParams {
    double coarseVoxel = 0;  // 0 or less: automatic
    std::int32_t coarseTargetPoints = 4000;
    std::int32_t normalNeighbours = 24;
    std::int32_t fpfhNeighbours = 40;
    std::int32_t ransacIterations = 250000;
    std::int32_t ransacRetries = 1;
    double inlierThreshold = 0;  // 0 or less: 1.5 x coarse voxel
    std::int32_t fineIterations = 40;
    std::int32_t fineMaxPoints = 40000;
    bool doCoarse = true;
    bool doFine = true;
    double fineCaptureDistance = 0;  // metres: the first fine level's start gate; 0: the level's own
    bool useVisibility = true;
    double maxFreeSpaceViolation = 0.1;
    bool useGravity = true;
    RigidPose initialPose;
    std::array<double, 3> referenceViewpoint{0, 0, 0};
    std::array<double, 3> sourceViewpoint{0, 0, 0};
    const std::atomic<std::uint8_t>* cancel = nullptr;  // null: never cancelled
    LengthText lengths;  // the unit the log lines name
};

struct PipelineResult {
    RigidPose pose;
    std::int32_t referenceKeypoints = 0;
    std::int32_t sourceKeypoints = 0;
    std::int32_t correspondences = 0;
    std::int32_t bestRawInliers = 0;
    std::int32_t hypotheses = 0;
    std::int32_t fullyEvaluated = 0;
    std::int32_t rejectedOnFreeSpace = 0;
    double coarseOverlap = 0;
    double coarseRmse = 0;
    double coarseVoxel = 0;
    double coarseFreeSpace = 0;
    std::int32_t fineLevels = 0;
    std::int32_t fineIterationsRun = 0;
    std::int32_t fineCorrespondences = 0;
    double fineRmse = 0;
    double fineInlierFraction = 0;
    double coarseMs = 0;
    double fineMs = 0;
    double totalMs = 0;
    double evalRmse = 0;
    double evalOverlap = 0;
    double evalDistance = 0;
    double margin = 1;
    double evalFreeSpace = 0;
    // Of the evaluated overlap, the share on surfaces the two scanners see from opposite sides (measured with
    // the free space; 0 without it).
    double evalOpposedFaces = 0;
    bool confident = true;
    bool ok = false;  // set only when the pipeline ran to its end
};

// The pipeline's parameters as a registration job sets them from the caller's block: the coarse voxel, the
// stages, the fine-only capture distance and the iteration limit from `params`, the rest at their defaults, the
// cancel flag of the job.
PipelineParams pipelineParamsFrom(const RegParams& params, const std::atomic<std::uint8_t>* cancel);

}  // namespace zelt
