#pragma once
// Whether a cloud the block did not place would fit the block where it stood when the run began: its points
// against the free space of every placed scanner whose box meets it, and theirs against its own, by the same
// limits the landed block is checked by. A start that breaks none is kept: the cloud goes back there instead of
// being parked beside the block.
#include <vector>

#include "cloud/cloud_pose.h"

namespace zelt {

struct RegistrationPart;

// `slot`: the cloud, at the pose it has now; `start`: its pose when the run began; `block`: the slots of the
// placed clouds. False when no scanner of the block could measure it (no scanner, no box met).
bool startPassesFreeSpace(RegistrationPart& reg, int slot, const PoseMatrix& start, const std::vector<int>& block);

}  // namespace zelt
