#pragma once
// Every setting of the block search and of the free-space gates that judge registered pairs, with the preset by
// scan kind.
#include <cstdint>
#include <utility>
#include <vector>

#include "registration/icp_cloud.h"

namespace zelt {

struct SearchParams {
    double mapCell = 0.5;
    double mapExtent = 32.0;
    double mapVoxel = 0.2;
    std::uint64_t mapMaxPoints = 100000;
    double wallNormalZ = 0.9;
    std::int32_t anglePeaks = 3;
    std::int32_t shiftPeaks = 6;
    std::int32_t mapCandidates = 20;
    std::int32_t pairsPerScan = 10;
    std::int32_t verifyPerPair = 6;
    double whitenPower = 1.0;
    bool wallOverlapScore = false;
    std::int32_t overlapPoints = 4000;
    double overlapRadius = 0.3;
    IcpParams icp;  // the verification's settings; the constructor sets six of them
    double minOverlap = 0.05;
    double minStructureOverlap = 0.07;
    std::int32_t minStructurePoints = 800;
    double maxRmse = 0.02;
    double twinRatio = 0.85;
    double twinRmseRatio = 1.08;
    double peakRatio = 0.5;
    double minColour = -2.0;
    double loopMaxDistance = 0.3;
    double loopMaxAngle = 2.0;
    double minUnconfirmedColour = 0.3;
    double siteRmseFactor = 0;
    double prepVoxel = 0.1;
    std::uint64_t prepMaxPoints = 60000;
    double stationClearance = 0.5;
    double maxIcpDrift = 3.0;
    std::int32_t threads = 0;
    std::int32_t minPairsPerScan = 2;
    std::int32_t pairBudget = 30;
    std::vector<std::int32_t> scansToPlace;
    std::vector<std::pair<std::int32_t, std::int32_t>> givenPairs;
    bool onlyGivenPairs = false;
    bool loopCheck = false;
    bool blockMode = false;
    std::int32_t anchorScan = -1;
    double referenceReach = 10.0;
    std::int32_t maxReferences = 4;
    std::uint64_t refMaxPoints = 150000;
    double startMinOverlap = 0.05;
    double startMinStructureOverlap = 0.07;
    double startMaxRmse = 0.022;
    double confidenceRatio = 1.1;
    double minStartStructure = 0.15;
    double minStartColour = 0.45;
    std::int32_t minStrongMembers = 2;
    bool rewriteDisagreeing = true;
    std::int32_t startScoreMode = 4;
    std::int32_t startKinds = 2;
    bool placeAmbiguous = false;
    double agreeDistance = 0.3;
    double agreeAngle = 2.0;
    std::vector<std::int32_t> stationOrder;
    std::vector<std::int32_t> scanKinds;
    bool gateFarPairs = false;
    bool freeSpaceTest = true;
    double gateSLower = 0.03, gateSUpper = 0.15;
    double gateMLower = 0.05, gateMUpper = 0.3;
    double gateLLower = 0.08, gateLUpper = 0.4;
    double freeSpaceMargin = 0.1;
    double freeSpaceRelMargin = 0.01;
    double sphereBin = 0.5;
    std::uint64_t freeSpacePoints = 20000;
    std::uint64_t sphereMaxPoints = 400000;
    bool buildSpheres = true;
    bool useGateS = false;
    std::int32_t farPairGap = 2;
    double farRmseFactor = 0.75, farMinOverlap = 0.2, farMinStructureOverlap = 0.2, farMinColour = 0.45;
    double nearRmseFactor = 0.9, nearMinOverlap = 0.1, nearMinStructureOverlap = 0.1, nearMinColour = 0.3;

    SearchParams();
};

struct FreeSpaceGate {
    double lower = 0;
    double upper = 0;
    char tag = 'M';
};

// The defaults, with the outdoor preset for kind 2 (pass the scans' common kind, or 0 when they differ).
void searchParamsFor(SearchParams& out, std::int32_t kind);
// The process-wide defaults the pose gates read; made once, never changed.
const SearchParams& defaultSearchParams();
// S when asked for, else L when either scan is outdoor, else M.
FreeSpaceGate freeSpaceGate(const SearchParams& params, bool gateS, std::int32_t kindA, std::int32_t kindB);
// True when the pose fails the gate; violations are free-space shares, -1 when not measured.
bool freeSpaceGateFails(const SearchParams& params, const FreeSpaceGate& gate, double violationA, double violationB);
// The search's worker threads: all hardware threads unless `threads` asks for fewer.
int searchThreadCount(const SearchParams& params);

}  // namespace zelt
