#pragma once
// The block search's per-scan preparation and the verification of pair hypotheses: the scans prepared for ICP
// with their visibility spheres and wall points, each map candidate refined by ICP and put through the gates,
// and each pair's edge with its best hypothesis, its twin test and its solutions.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "registration/block_records.h"
#include "registration/search_params.h"
#include "registration/visibility_sphere.h"

namespace zelt {

// The state the verification stages share with the search's driver: per scan its slots, per pair its map
// candidates and flags, the shared counters and the search's edge list.
struct BlockSearchState {
    std::vector<SearchScan> scans;
    std::vector<WallMap> maps;
    SearchParams params;
    const std::atomic<std::uint8_t>* cancel = nullptr;
    std::atomic<float>* progress = nullptr;
    SearchLog log;  // may be empty
    int verifyThreads = 1;

    // Per scan, filled by prepareSearchScan / collectWallPoints.
    std::vector<std::vector<float>> samples;
    std::vector<std::vector<std::uint8_t>> sampleTags;
    std::vector<IcpCloud> clouds;
    std::vector<VisibilitySphere> spheres;
    std::vector<WallPoints> wallPoints;
    bool spheresBuilt = false;

    // Per map pair.
    std::vector<MapPair> pairs;
    std::vector<std::uint8_t> taken;
    std::vector<std::uint8_t> listed;

    std::vector<PairEdge> edges;

    std::atomic<int> icpRuns{0}, freeSpaceRejections{0}, farPairRejections{0}, nearPairRejections{0};
    std::atomic<int> acceptedPairs{0}, finishedPairs{0};

    // Sizes every per-scan and per-pair slot to the scans and pairs given.
    void resizeSlots();
    bool cancelled() const { return cancel && cancel->load() != 0; }
    void note(const std::string& line) const
    {
        if (log) log(line);
    }
};

// Prepares scan i (when its map has walls and it has points): sample, prepared cloud, visibility sphere.
void prepareSearchScan(BlockSearchState& state, std::size_t i);
// The wall points of scan i's prepared sample, their index and every k-th of them.
void collectWallPoints(BlockSearchState& state, std::size_t i);
// Share of scan b's wall sample that `pose` puts within the overlap radius of scan a's walls.
double wallOverlap(const BlockSearchState& state, std::size_t a, std::size_t b, const Pose4& pose);

struct FreeSpaceFigures {
    double max = -1, a = -1, b = -1, looseMax = -1;
};

// Refines the hypothesis pose of pair (a, b) by ICP and puts it through the gates; the reason names the first
// gate that failed (empty when it passed).
bool blockVerify(BlockSearchState& state, std::int32_t a, std::int32_t b, const Pose4& start, RegResult& result,
                 Pose4& pose, double& stationDistance, std::string& reason, FreeSpaceFigures& freeSpace);

// One pair's verification work: its checks, made at most once per hypothesis.
struct PairChecks {
    std::size_t pair = 0;
    PairEdge* edge = nullptr;
    std::vector<HypothesisCheck> checks;
};
// Position in work.checks of hypothesis k's check, verifying it first when it has none.
std::size_t checkHypothesis(BlockSearchState& state, PairChecks& work, std::int32_t k);

// Of a pair's checks, the accepted one its edge takes (-1: none accepted): the closest fit (least rmse), unless
// that breaks more of either scanner's free space than true fits break (kTrueFitFreeSpaceEstimated) while another
// accepted check breaks clearly less (freeSpaceOutclassed): then, of the accepted checks, the one that breaks
// least. A look-alike room fits
// its walls about as closely as the true one; only what the scanners saw through its doors tells them apart.
int edgeVerdict(const std::vector<HypothesisCheck>& checks);

// The edge of list entry i (the pair's index in state.pairs is list[i]).
void blockHypotheses(BlockSearchState& state, const std::vector<std::size_t>& list, std::size_t i,
                     std::vector<PairEdge>& edges, float start, float end);
// One edge per listed pair through the search's loop, appended in list order to state.edges.
void runPairHypotheses(BlockSearchState& state, const std::vector<std::size_t>& list, float start, float end);

// Yaw of a pose's rotation in degrees, atan2(R10, R00).
double poseYawDeg(const Pose4& pose);

}  // namespace zelt
