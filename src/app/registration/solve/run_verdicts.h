#pragma once
// What a registration run's verdicts do not say by themselves: that the run still goes on (a later stage may still
// move the clouds a State cell or a saved report calls solved), which clouds it parked beside the block and how far
// it moved them, which it left not connected where it found them, and which groups it solved at a hub of their
// own, apart from the fixed cloud's frame.
#include <cstdint>
#include <string>

#include "cloud/cloud_pose.h"

namespace zelt {

struct RegistrationPart;

// The stage of the run that may still move clouds, as the run's progress line shows it ("Batch registration, pass
// 2: 3 / 8 pairs"); empty when no run goes on.
std::string runStageStillGoing(const RegistrationPart& reg);

// The cloud at `slot` was parked beside the block from the pose `before`: kept with how far it went, as long as it
// stands there.
void keepParked(RegistrationPart& reg, int slot, const PoseMatrix& before);
// Forgets the clouds parked by an earlier run.
void forgetParked(const RegistrationPart& reg);

// The lines a cloud's State cell adds on hover: parked beside the block and how far, solved at its own hub apart
// from the fixed cloud, the run still going. Empty when none holds.
std::string stateCellVerdicts(const RegistrationPart& reg, std::uint64_t id);

// The sentence naming the clouds parked beside the block that still stand there, in the list's order, with why:
// "  Parked, as no pair joins them to the fixed cloud: a, b." ("it" for one); empty when none is.
std::string parkedCloudsSentence(const RegistrationPart& reg);
// "  N suspect cloud(s) fit the block where a fit of the search lays them: ..." for `count` such clouds.
std::string searchFitsSentence(int count);

// At the end of a run: its note and the status line repeat how many clouds were parked beside the block, name them,
// the clouds left not connected where the run found them, how many suspect ones were registered again from a fit of
// the search, and every group solved at a hub of its own with its clouds.
void noteWhatTheRunLeftApart(RegistrationPart& reg);

}  // namespace zelt
