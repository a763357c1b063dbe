#pragma once
// Rival placements in a block round. Rooms alike in their walls give starts that fit as well as the truth; what
// tells them apart is what the placed scanners saw, and scans placed in the same round are checked against the
// placed block, not against one another.
#include <vector>

#include "registration/block_grow.h"

namespace zelt {

// Keeps, of one round's confident decisions, those whose placed station stands at least stationClearance from
// every station placed before (in earlier rounds, or earlier in this round by a better score: higher, then the
// earlier decision). A decision that fails is dropped and its start refused with "landed on another station",
// on the start and its report row, so that later rounds decide on the scan's other starts. The kept decisions
// stay in their order. With stationClearance 0 or less, or without stations, every decision is kept.
std::vector<BlockDecision> keepClearPlacements(BlockRounds& rounds, const std::vector<BlockDecision>& confident,
                                               BlockSearchReport& report);

// The larger free-space share of a checked start against each member of its reference: of the member's sphere
// broken by the scan's points, and of the scan's by the member's. -1 when nothing could be measured.
double startFreeSpaceShare(const BlockRounds& rounds, const BlockStart& start);

// Among a waiting scan's accepted starts, refuses with "free space" every start whose share breaks more than
// kRivalShareFactor times the free space of the cleanest accepted start and more than kRivalShareFloor. The
// pair gates leave a swapped room through when one scanner sees a few per cent of its free space broken; a true
// pose breaks at most about 3 %, and less than a swap of the same scan.
constexpr double kRivalShareFactor = 4.0;
constexpr double kRivalShareFloor = 0.02;
void refuseFreeSpaceRivals(BlockRounds& rounds, std::size_t scan, BlockSearchReport& report);

}  // namespace zelt
