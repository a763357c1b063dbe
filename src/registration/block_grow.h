#pragma once
// The growing block: after the pair verification the scans are placed one at a time from a fixed scan. Every
// hypothesis a waiting scan has toward a placed neighbour becomes a start in the block's frame, the starts are
// checked against reference clouds merged from the nearest placed scans, and a scan is placed only when its best
// start beats the runner-up clearly and fits enough of those scans. The pair verdicts are then rewritten to agree
// with the block.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "registration/block_search.h"
#include "registration/block_starts.h"

namespace zelt {

// "%zu|%d,%d,%d,%d|" of the scan, the centre's cells of 2 m and the floored radius, then each member and a comma.
std::string blockReferenceKey(std::size_t scan, const std::array<double, 3>& centre, double radius,
                              const std::vector<std::int32_t>& members);

// Groups the starts of waiting scan e into clusters of 10 m and gives every cluster its reference: the placed
// scans near it and those that proposed its starts, the nearest maxReferences of them. Sets each start's key and
// the reference description (centre, radius, members) filed under that key.
void planScanReferences(BlockRounds& rounds, std::size_t scan);
// The reference of one cluster of waiting scan e's starts, filed under its key and set as those starts' key.
std::string fileClusterReference(BlockRounds& rounds, std::size_t scan, const std::vector<std::size_t>& starts);

// The choice among one waiting scan's accepted starts: the start, its ratio over the runner-up, its score and
// whether it is confident.
struct BlockDecision {
    std::int32_t scan = -1;
    std::size_t start = 0;
    double ratio = 0, score = 0;
    bool confident = false;
};
// False when the scan has no accepted start.
bool decideBlockScan(const BlockRounds& rounds, std::size_t scan, std::size_t placedCount, BlockDecision& out);

// The block phase on the search's data: the rounds, the rewrite of the edges between placed scans, the edges
// appended for scans placed without an agreeing edge, and the block figures of the report.
void growBlock(BlockSearchState& state, BlockSearchReport& report);

}  // namespace zelt
