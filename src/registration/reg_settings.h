#pragma once
// The settings of a batch registration job with their defaults and ranges, as the Register options dialog edits
// them and the batch, the acceptance test and the pose-graph solve read them. Kept for the life of the program,
// not saved with the project. Three more settings (gravity, free-space check, points used) live in the pair
// job's RegParams, which the Pair method shares.
#include <cstdint>

namespace zelt {

enum RegEngine : std::int32_t { kEngineLevelledIcp = 0, kEngineCloudMatch = 1 };

struct RegSettings {
    // Run everything
    std::int32_t passes = 2;  // 1..10
    bool refineTilt = false;
    bool useControlPoints = true;
    bool closeLoops = false;
    bool finishRefineV3 = false;
    bool growingBlock = false;
    // 1 Find pairs
    float overlapVoxel = 1.0f;
    float minOverlap = 0.10f;
    float maxStationDistance = 15.0f;
    std::int32_t partnersPerCloud = 6;  // 1..50
    bool indoorOutdoorApart = false;
    // 2 Register each pair
    std::int32_t engine = kEngineLevelledIcp;
    bool fineOnly = false;
    float captureRange = 2.0f;
    float yawSearch = 20.0f;
    std::int32_t icpIterations = 60;  // 5..500
    std::int32_t parallelPairs = 4;   // 1..8
    // 3 Accept a pair
    float maxMove = 2.0f;
    float maxTurn = 20.0f;
    float stationSeparation = 0.5f;
    float maxRmse = 0.05f;
    float minFitness = 0.03f;
    float minStructureOverlap = 0.05f;
    std::int32_t minStructurePoints = 500;  // 0..100000
    float minMargin = 0.0f;
    bool requireConfident = true;
    bool surveyOrderGates = false;
    bool freeSpaceGate = true;
    // 4 Solve poses
    float huber = 0.05f;
    std::int32_t pgIterations = 30;  // 1..500
    float rejectResidual = 0.05f;
    float rejectTurn = 1.0f;
    std::int32_t rejectionRounds = 4;  // 1..20
    // The lever (metres) that turns an angular residual into a distance; no control changes it.
    float rotationLever = 5.0f;

    bool levelledIcp() const { return engine == kEngineLevelledIcp; }
    // Capture range, Max move, Max turn and Station separation apply to the levelled ICP or to Fine only.
    bool runOffGates() const { return levelledIcp() || fineOnly; }
    std::int32_t passCount() const;
    std::int32_t poolSize() const;
};

// The ranges the dialog's integer fields hold their values to.
struct IntRange {
    std::int32_t low, high;
    std::int32_t clamp(std::int32_t v) const;
};
inline constexpr IntRange kPassesRange{1, 10}, kPartnersRange{1, 50}, kIcpIterationsRange{5, 500},
    kParallelPairsRange{1, 8}, kMinStructurePointsRange{0, 100000}, kPgIterationsRange{1, 500},
    kRejectionRoundsRange{1, 20};

}  // namespace zelt
