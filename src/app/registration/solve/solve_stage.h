#pragma once
// The pose-graph solves of a run (and of Solve poses) as a stage: the UI thread takes the solve's inputs, a copy
// of the pairs and the acceptance test's maps, a job of the batch's pool solves them while the frames go on, and
// once it is done the UI thread puts the poses, the pairs' residuals and the note in. Nothing of the registration
// changes before that frame, so a cancel, a failed job or a cloud moved or closed meanwhile leaves every cloud's
// pose, the pairs and the stations as they were.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/registration/batch/pool_stage.h"
#include "registration/pair_acceptance.h"
#include "registration/pose_graph_driver.h"

namespace zelt {

struct RegistrationPart;

// How the registration solves a pose graph on the stage's job (tests replace it to make the job fail).
using PoseGraphSolve = std::function<void(const PoseGraphInputs&, std::vector<RegPair>&, PoseGraphOutcome&)>;

// What the run goes on with once the solve is in.
enum class AfterSolve {
    nothing,          // Solve poses
    pass,             // a pass's end: close loops, the next pass or the run's end
    finerFits,        // the finer fits' end: the run's end (the landed check)
    globalLanding,    // a global search landed: its pairs found again, then its passes
    apartFromChecked  // after the landed check: the clouds it did not blame solved again apart from those it did
};

// What the stage's job reads and writes. Built in place (its inputs point into it).
struct PoseSolveWork {
    RegSettings settings;
    CloudMap<std::int32_t> kinds, classified, setupNumbers;
    AcceptanceInputs acceptance;  // reads the copies above
    PoseGraphInputs in;
    std::vector<std::string> names;  // each cloud's name, for a landing that refuses
    std::vector<RegPair> pairs;      // the solve's own copy, written by it
    std::vector<std::size_t> from;   // where each pair of the copy stands in the part's pairs
    PoseGraphOutcome out;
    // Solved again without the pairs the loops tell off, one at a time (pairs_off_their_loops.h); those left out,
    // by their place in `pairs`.
    bool withoutPairsOffTheLoops = false;
    std::vector<std::size_t> leftOut;
};

// The stage; `work` is null while none runs.
struct PoseSolveStage {
    std::shared_ptr<PoseSolveWork> work;
    PoolStage onPool;
    AfterSolve after = AfterSolve::nothing;
    bool cancelled = false;
    bool ownChange = false;  // Solve poses: a change of its own, not one of a run
    // The solve apart: the clouds the landed check blamed, how many pairs it took the range stretch out of, and
    // the states and note of the solve it checked.
    std::vector<std::uint64_t> blamed;
    int stretchedPairs = 0;
    int solvedApart = 0;  // the solves apart before this one
    CloudMap<std::int32_t> checkedStates;
    std::string checkedNote;
    bool running() const { return work != nullptr; }
};

// The inputs of the solve of every used pair of the picked clouds (`apart` empty), or of the used pairs among
// the clouds not in `apart` (null when there is no such pair).
std::shared_ptr<PoseSolveWork> poseSolveWork(const RegistrationPart& reg, const std::vector<std::uint64_t>* apart);
// Starts the stage on `work`; the run goes on with `after` once it is in.
void startPoseSolve(RegistrationPart& reg, std::shared_ptr<PoseSolveWork> work, AfterSolve after);
// Once a frame while the stage runs; true once the solve is done (or its job could not start).
bool poseSolveDone(RegistrationPart& reg);
// Ends the stage and hands it over; `failure` is the sentence of its cancel, its failed job or a cloud moved or
// closed meanwhile (empty when the solve may be put in).
PoseSolveStage endPoseSolve(RegistrationPart& reg, std::string& failure);
// The status overlay's text of a running stage, "solving the poses: N clouds, M pairs", and its share.
void poseSolveProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share);

}  // namespace zelt
