#pragma once
// The landed check as a stage of the run: the UI thread gathers the block's clouds and samples them, one a
// frame, then a job of the batch's pool measures their free space and range stretch and decides from the measures
// while the frames go on (the UI thread taking again, one a frame, each sample the stretch's steps ask for: see
// landed_samples.h), and once it is done the UI thread puts the verdict in (see landed_check.h). A run checks
// its block once it is solved, and again after a solve apart.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/registration/solve/landed_check.h"
#include "app/registration/batch/pool_stage.h"

namespace zelt {

struct RegistrationPart;

// The stage of a running batch; `work` is null while none runs.
struct LandedCheckStage {
    std::shared_ptr<LandedMeasures> work;
    PoolStage onPool;
    int solvedApart = 0;  // the solves apart the block had before this check
    bool running() const { return work != nullptr; }
};

// Starts the stage on the block as it stands now.
void startLandedCheck(RegistrationPart& reg, int solvedApart);
// Once a frame while the stage runs, as its pool stage does; true once the block is measured (a cancel of the run
// stops only the pairs' fits for the range stretch: the clouds its solve moved are judged all the same).
bool landedCheckDone(RegistrationPart& reg);
// Ends the stage: the check's verdict put in (measured and decided here, in this frame, when the system refused
// the job's thread), a cancelled run's clouds judged all the same.
LandedCheckOutcome endLandedCheck(RegistrationPart& reg);
// The status overlay's text of a running stage, "checking where the clouds landed: ...", and its share.
void landedCheckProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share);

}  // namespace zelt
