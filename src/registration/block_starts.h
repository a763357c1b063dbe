#pragma once
// The growing block's working data and its small pose operations: how far apart two poses are at a point,
// which way an edge's pose points, which edge joins two scans, whether an edge agrees with the block, and the
// proposed placements of a scan (block starts) with their merging and their rank.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "registration/block_records.h"
#include "registration/block_verify.h"

namespace zelt {

// Edges with at least one solution by their pair (smaller scan first).
using EdgeIndex = std::map<std::pair<std::int32_t, std::int32_t>, std::size_t>;
EdgeIndex indexEdgesWithSolutions(const std::vector<PairEdge>& edges);
// The edge with solutions between a and b, in either order; null when there is none.
const PairEdge* findEdge(const EdgeIndex& index, const std::vector<PairEdge>& edges, std::int32_t a, std::int32_t b);

// The growing block's data, one search long.
struct BlockRounds {
    BlockSearchState* search = nullptr;
    std::vector<std::uint8_t> placed, waiting;
    std::vector<Pose4> world;  // per scan: into the block's frame
    std::vector<std::int32_t> placingNeighbour;
    std::vector<std::int64_t> placingStart;
    std::vector<double> reach;
    std::vector<std::vector<std::size_t>> scanEdges;  // both ends
    std::vector<BlockStart> starts;
    std::vector<std::vector<std::size_t>> scanStarts;
    std::set<std::array<std::int32_t, 3>> proposals;  // (scan, neighbour, hypothesis)
    EdgeIndex edgeIndex;
    std::map<std::string, ReferenceSpec> specs;
    std::map<std::string, BlockReference> references;
    IcpParams referenceIcp, memberIcp;

    // The proposals that addBlockStart records next: which scan, from which placed neighbour, whether the scan is
    // the edge's b, and the scan's station point.
    std::int32_t scan = -1, neighbour = -1;
    bool scanIsB = true;
    std::array<double, 3> stationPoint{0, 0, 0};
    bool freeSpaceRefused = false;  // the proposal's hypothesis was refused by the free-space gate

    // Sizes the per-scan slots (identity world poses, nothing placed) and copies the two ICP settings.
    void reset(BlockSearchState& state);
    std::array<double, 3> station(std::size_t i) const;
};

// distance = |A point - B point|; angle = rotation angle of inverse(A) B in degrees (also returned).
double poseDifferenceAt(const Pose4& a, const Pose4& b, const std::array<double, 3>& point, double& distance,
                        double& angle);
// The pose of the edge's solution that maps scan `from` into scan `to`: the solution's pose from b to a, else
// its inverse.
Pose4 edgePoseToward(const PairEdge& edge, std::size_t solution, std::int32_t from, std::int32_t to);
// Whether `pose` (b into a) agrees with the world poses of the edge's scans within agreeDistance / agreeAngle.
bool edgeAgreesWithBlock(const BlockRounds& rounds, const PairEdge& edge, const Pose4& pose);
// Records the proposal `pose` (as the edge holds it) of the current scan from the current neighbour; a proposal
// within 0.5 m and 3 degrees of an earlier start of the scan that was not refused adds nothing, raising that
// start's support when it came from another neighbour. Next to a refused start it becomes a start of its own.
void addBlockStart(BlockRounds& rounds, std::int32_t hypothesis, std::int32_t kind, const Pose4& pose);
// Whether a checked start was refused because its reference held too little of the scan (overlap, structure
// overlap or structure points) while that reference left out the placed scan that proposed it.
bool refusedWithoutItsProposer(const BlockRounds& rounds, const BlockStart& start);
// The rank of a start by the score mode, higher is better.
double blockStartScore(const BlockStart& start, std::int32_t mode);

}  // namespace zelt
