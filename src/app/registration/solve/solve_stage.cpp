#include "app/registration/solve/solve_stage.h"

#include "registration/pairs_off_their_loops.h"

#include <cstdio>
#include <set>
#include <utility>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/job_records.h"
#include "app/registration/part.h"
#include "app/registration/solve/solve_inputs.h"

namespace zelt {

std::shared_ptr<PoseSolveWork> poseSolveWork(const RegistrationPart& reg, const std::vector<std::uint64_t>* apart)
{
    auto w = std::make_shared<PoseSolveWork>();
    const std::set<std::uint64_t> left = apart ? std::set<std::uint64_t>(apart->begin(), apart->end()) : std::set<std::uint64_t>{};
    for (std::size_t k = 0; k < reg.pairs.size(); ++k) {
        const RegPair& p = reg.pairs[k];
        if (apart && (!p.used || left.count(p.A) || left.count(p.B))) continue;
        w->pairs.push_back(p);
        w->from.push_back(k);
    }
    if (apart && w->pairs.empty()) return nullptr;
    std::vector<int> slots;
    w->in = poseGraphInputs(reg, slots);
    for (int s : slots) w->names.push_back(reg.app.cloudList.clouds[std::size_t(s)].name);
    // The job reads copies: the settings and the scans' kinds may change in the window while it runs.
    w->settings = reg.settings;
    const AcceptanceInputs now = reg.acceptanceInputs();
    w->kinds = *now.kinds;
    w->classified = *now.classified;
    w->setupNumbers = *now.setupNumbers;
    w->acceptance = now;
    w->acceptance.settings = &w->settings;
    w->acceptance.kinds = &w->kinds;
    w->acceptance.classified = &w->classified;
    w->acceptance.setupNumbers = &w->setupNumbers;
    w->in.settings = &w->settings;
    const PoseSolveWork* own = w.get();
    w->in.accepted = [own](const RegPair& p) { return pairAccepted(p, own->acceptance); };
    return w;
}

void startPoseSolve(RegistrationPart& reg, std::shared_ptr<PoseSolveWork> work, AfterSolve after)
{
    PoseSolveStage& stage = reg.poseSolve;
    stage = PoseSolveStage{};
    stage.onPool.begin(steadySeconds(), 0);
    // A cancel of the run before the solve starts (the finer fits' end) leaves it to run: only a cancel while it
    // runs drops it.
    stage.onPool.runsPastACancel = true;
    stage.after = after;
    // Solve poses, and a solve of no run, is a change of its own; a Global register's starts with its search's.
    stage.ownChange = reg.passCounter < 1 && reg.globalState != 1;
    stage.work = std::move(work);
    reg.batchBusy = reg.batchBusy || reg.globalState != 1;
    poseSolveDone(reg);  // the job starts in this frame
}

bool poseSolveDone(RegistrationPart& reg)
{
    const std::shared_ptr<PoseSolveWork> work = reg.poseSolve.work;
    return reg.poseSolve.onPool.frame(
        reg, [](std::size_t) {},
        [work, solve = reg.solvePoses](const std::atomic<std::uint8_t>&) {
            if (work->withoutPairsOffTheLoops) solveWithoutPairsOffTheLoops(solve, work->in, work->pairs, work->out, &work->leftOut);
            else solve(work->in, work->pairs, work->out);
        },
        "the pose-graph solve");
}

PoseSolveStage endPoseSolve(RegistrationPart& reg, std::string& failure)
{
    PairResult result;
    PoseSolveStage ended = takeEndedStage(reg.poseSolve, reg, &result);
    const PoseSolveWork& w = *ended.work;
    failure = stageEndFailure(ended.cancelled, ended.onPool, result, false,
                              {"Pose graph: the solve was cancelled",
                               "Pose graph: the solve could not start (no thread for its job)",
                               "Pose graph: the solve failed"});
    if (failure.empty()) {
        // The poses are solved from where the clouds stood: one moved meanwhile would be carried off by them.
        const CloudList& list = reg.app.cloudList;
        std::vector<std::string> moved;
        for (std::size_t n = 0; n < w.in.clouds.size(); ++n) {
            const int slot = list.loadedSlotForId(w.in.clouds[n].id);
            if (slot < 0 || list.clouds[std::size_t(slot)].pose != w.in.clouds[n].pose) moved.push_back(w.names[n]);
        }
        if (!moved.empty()) failure = "Pose graph: " + movedCloudsText(moved) + " moved or closed while the solve ran";
    }
    if (!failure.empty()) {
        failure += ": every cloud's pose, the pairs and the stations are as they were.";
        return ended;
    }
    const PoolStage& ran = ended.onPool;
    std::fprintf(stderr, "[reg] the pose-graph solve of %zu clouds and %zu pairs took %.2f s %s\n", w.in.clouds.size(),
                 w.pairs.size(), ran.gaps.seconds(), ran.framesText().c_str());
    return ended;
}

void poseSolveProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share)
{
    const PoseSolveStage& stage = reg.poseSolve;
    const std::size_t clouds = stage.work ? stage.work->in.clouds.size() : 0, pairs = stage.work ? stage.work->pairs.size() : 0;
    std::snprintf(text, size, "solving the poses: %zu clouds, %zu pairs", clouds, pairs);
    // One step: done or not.
    share = stage.work && stage.onPool.jobStarted && reg.pool[stage.onPool.job]->hasResult() ? 1.0f : 0.0f;
}

}  // namespace zelt
