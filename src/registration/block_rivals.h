#pragma once
// The growing block's comparison of rival placements by what they break of the placed scanners' free space. Rooms
// alike in their walls fit a wrong place about as well as the right one; only what the scanners saw through doors
// and windows tells them apart, and by how much varies with the layout, so no fixed share separates them. Between
// rivals the truth breaks clearly the least: a placement that breaks several times what a rival breaks loses to it.
#include <cstddef>
#include <vector>

#include "registration/block_grow.h"

namespace zelt {

// The larger of a checked start's two free-space shares; -1 when they were not measured.
double startFreeSpaceShare(const BlockStart& start);
// Whether a share is outclassed by a rival's: above kRivalFreeSpaceRatio times the rival's, both counted as at
// least kFreeSpaceNoise (shares under it are noise of the scanners and tell nothing). Unmeasured shares never are.
bool freeSpaceOutclassed(double share, double rivalShare);
inline constexpr double kRivalFreeSpaceRatio = 3.0;
inline constexpr double kFreeSpaceNoise = 0.005;

// Drops from one scan's distinct accepted starts (indices into the rounds' starts) those outclassed by another of
// them; the order of the rest is kept. Nothing is dropped with the free-space test off.
void dropOutclassedStarts(const BlockRounds& rounds, std::vector<std::size_t>& starts);
// Holds back from a round's confident placements those whose start is outclassed by another placement of the
// round: they wait for a later round, when the scans placed now may offer them a better start.
void holdBackOutclassedPlacements(const BlockRounds& rounds, std::vector<BlockDecision>& placements);

// Holds back from a round's placements (confident or not) those whose start breaks more of its reference's free
// space than both the lower limit of the pair gate of its two scans' kinds and kRivalFreeSpaceRatio times the most
// that any placement of the block broke so far: they wait for a later round. A scan whose true fit is dirtier than
// the rest (vegetation, people) still joins when it stays under the gate's limit, or when the block already holds
// placements nearly as dirty. Nothing is held back before the block holds a placement with measured shares to
// compare with, nor with the free-space test off.
void holdBackPlacementsBreakingTheBlock(const BlockRounds& rounds, std::vector<BlockDecision>& placements);

// Keeps, of one round's placements, those whose placed station stands at least stationClearance from every
// station placed before: in earlier rounds, or in this round by a better score (higher, then the earlier
// placement). The start checks see only the scans of earlier rounds, so two scans of one round could take one
// station. A placement that fails is dropped and its start refused with "landed on another station", on the start
// and its report row, so that later rounds decide on the scan's other starts. The kept ones stay in their order.
void keepClearPlacements(BlockRounds& rounds, std::vector<BlockDecision>& placements, BlockSearchReport& report);

}  // namespace zelt
