#pragma once
// The growing block's reference clouds (the placed scans around a start, moved into the block's frame and
// merged) and the check of a block start against its reference and against each member scan alone.
#include <string>

#include "registration/block_starts.h"

namespace zelt {

// Fills the reference of `key` from its description: the members' prepared samples within radius + 1 of the centre,
// voxel-sampled and prepared for ICP with the references' settings.
void buildBlockReference(BlockRounds& rounds, const std::string& key);
// Registers the start against its reference, checks the refined pose against every member and fills the
// start's verification fields (accepted, or the reason it was not).
void verifyBlockStart(BlockRounds& rounds, BlockStart& start);

}  // namespace zelt
