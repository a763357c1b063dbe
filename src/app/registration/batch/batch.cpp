// Batch registration: Find pairs, the pool of pair jobs and its per-frame pump, the passes of Register and
// solve, Cancel, the links and parking after a global search, and the bridges at the end of a run.
#include "app/registration/part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <system_error>

#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "app/registration/global/search_fit_starts.h"
#include "app/registration/job_records.h"
#include "app/registration/solve/landed_stage.h"
#include "app/registration/solve/not_connected_note.h"
#include "app/registration/solve/run_verdicts.h"
#include "app/registration/solve/solve_apart.h"
#include "app/registration/solve/solve_inputs.h"
#include "app/registration/solve/solve_stage.h"
#include "app/registration/solve/start_free_space.h"
#include "cloud/cloud_bake.h"
#include "registration/batch_graph.h"
#include "registration/control_pair_records.h"
#include "registration/pair_scoring.h"

#include "app/registration/station_estimate.h"

namespace zelt {

namespace {

// The landed block is solved apart at most this often: once without the clouds blamed and the pairs the loops tell
// off (with the stretch the check measured taken out), once more when the block showed no stretch to take out
// until those pairs were left out.
constexpr int kMostSolvesApart = 2;

std::int32_t solveStateOr(const CloudMap<std::int32_t>& map, std::uint64_t id, std::int32_t none)
{
    const auto it = map.find(id);
    return it == map.end() ? none : it->second;
}

}  // namespace

// ---- A. Find pairs ----

void RegistrationPart::startBatchRegistration(bool keepAccepted, AfterFindPairs after)
{
    // The pair finder and the scanners read from the clouds' patterns take seconds on a large job: a stage of
    // the batch while the frames go on.
    startFindPairs(*this, beginFindPairs(*this, keepAccepted), after);
    batchBusy = true;
}

void RegistrationPart::listFoundPairs(const FoundPairs& f)
{
    const std::vector<StationEstimate>& estimatesFound = f.stations;
    pairs.clear();
    doneCount = 0;
    solveNote.clear();
    if (!f.keepAccepted) {
        cloudSolveState.clear();
        blockPlaced = false;
    }
    stations.clear();
    pairingPoses.clear();
    setupNumbers = f.setupNumbers;
    surveyOrderKnown = f.surveyOrderKnown;
    mostlyIndoor = f.mostlyIndoor;
    const std::size_t n = f.ids.size();
    for (std::size_t b = 0; b < n; ++b) {
        if (f.scannerKnown[b]) scanKinds[f.ids[b]] = f.kinds[b];
        else scanKinds.erase(f.ids[b]);
    }
    std::vector<StationEstimate> estimates = estimatesFound;
    for (std::size_t b = 0; b < n; ++b) {
        const std::uint64_t id = f.ids[b];
        if (!std::isnan(estimates[b][0])) stations[id] = estimates[b];
        pairingPoses[id] = f.poses[b];
        if (f.scannerKnown[b]) {
            stations[id] = f.scanners[b];
            estimates[b] = f.scanners[b];
        }
    }
    if (f.keepAccepted) pairs = f.kept;
    const bool keptAny = !pairs.empty();
    for (const ScoredPair& c : f.found) {
        const std::size_t a = std::size_t(c.first), b = std::size_t(c.second);
        if (findPairIndex(pairs, f.ids[a], f.ids[b]) >= 0) continue;
        RegPair p;
        p.A = f.ids[a];
        p.B = f.ids[b];
        p.overlap = c.overlap;
        const StationEstimate& ea = estimates[a];
        const StationEstimate& eb = estimates[b];
        p.station_dist_m = !std::isnan(ea[0]) && !std::isnan(eb[0]) ? pointDistance(ea, eb) : c.distance;
        p.foundPose = relativePose(f.poses[a], f.poses[b]);
        pairs.push_back(p);
    }
    char text[300];
    std::snprintf(text, sizeof text, "Batch registration: %zu pair%s among %zu clouds%s%s", pairs.size(),
                  plural(pairs.size()), n, keptAny ? " (the accepted ones kept)" : "",
                  settings.indoorOutdoorApart && f.indoorGroup && f.outdoorGroup ? " -- indoor and outdoor kept apart"
                                                                                   : "");
    app.shared.setStatus(text);
}

void RegistrationPart::goOnAfterFindPairs(AfterFindPairs after)
{
    switch (after) {
    case AfterFindPairs::nothing:
        return;
    case AfterFindPairs::registerAndSolve:
        runUndoGroup = 0;  // a run of its own
        requeueEveryPair();
        return;
    case AfterFindPairs::globalSearch:
        startGlobalSearchWorker();
        return;
    case AfterFindPairs::globalLanding:
        passesAfterTheLanding();
        return;
    }
}

void RegistrationPart::endFindPairs()
{
    batchBusy = false;
    std::string failure;
    const FindPairsStage ended = endFindPairsStage(*this, failure);
    if (failure.empty()) {
        listFoundPairs(ended.found);
        goOnAfterFindPairs(ended.after);
        return;
    }
    if (ended.after == AfterFindPairs::globalLanding) {
        // The search's solve stays, one change with the run, as a cancel of its first pass leaves it; the
        // Registration window keeps the sentence with the search's note.
        globalNote += " " + failure;
        passCounter = 0;
        endTheCancelledRun();
    }
    app.shared.setStatus(failure);
}

// ---- B. Start the registrations ----

void RegistrationPart::destroyPool()
{
    for (auto& job : pool) job->requestCancel();
    pool.clear();  // each job joins its thread as it goes
    poolPair.clear();
}

void RegistrationPart::resetBatchPairs()
{
    if (batchBusy || pairs.empty()) return;
    bool queued = false;
    for (RegPair& p : pairs) {
        if (p.status == kPairPose) continue;
        p.status = kPairQueued;
        p.result = PairResult{};
        queued = true;
    }
    if (!queued) return;
    destroyPool();
    for (int i = 0; i < settings.poolSize(); ++i) {
        pool.push_back(std::make_unique<RegJob>());
        poolPair.push_back(-1);
    }
    doneCount = int(std::count_if(pairs.begin(), pairs.end(), [](const RegPair& p) { return p.status == kPairPose; }));
    batchBusy = true;
}

void RegistrationPart::registerAndSolve()
{
    if (pairs.empty()) {
        startBatchRegistration(false, AfterFindPairs::registerAndSolve);
        return;
    }
    goOnAfterFindPairs(AfterFindPairs::registerAndSolve);
}

void RegistrationPart::requeueEveryPair()
{
    for (RegPair& p : pairs) {
        p.status = kPairQueued;
        p.result = PairResult{};
        p.graph_dropped = false;
        p.used = false;
        if (p.useOverride == 0) p.useOverride = -1;
    }
    passCounter = 1;
    resetBatchPairs();
    if (!batchBusy) passCounter = 0;
}

void RegistrationPart::cancelBatch()
{
    if (poseSolve.running()) {
        // The solve's job runs on to its end, and nothing of it is put in. Its job is told as well, as every
        // stage's is: the solve reads no cancel, but a wait before its work does.
        poseSolve.cancelled = true;
        passCounter = 0;
        if (poseSolve.onPool.jobStarted) pool[poseSolve.onPool.job]->requestCancel();
        return;
    }
    if (findPairs.running()) {
        // The pairs are not listed yet: the stage ends, the list as it was.
        findPairs.cancelled = true;
        for (auto& job : pool) job->requestCancel();
        return;
    }
    passCounter = 0;
    for (RegPair& p : pairs)
        if (p.status == kPairQueued) {
            p.status = kPairFailed;
            p.result.error = "cancelled";
            ++doneCount;
        }
    for (auto& job : pool) job->requestCancel();
}

// ---- C. The pump ----

void RegistrationPart::batchPump()
{
    if (!batchBusy) return;
    if (poseSolve.running()) {
        if (poseSolveDone(*this)) endPoseSolveStage();
        return;
    }
    if (findPairs.running()) {
        if (findPairsFrame(*this)) endFindPairs();
        return;
    }
    if (whereTheyStand.running()) {
        if (!pairsWhereTheyStandDone(*this)) return;
        batchBusy = false;
        const bool cancelled = passCounter <= 0;
        if (passesOnPairsWhereTheyStand(*this)) return;  // the passes register the clouds from there
        // No pair found here ties the block laid on its starts to the fixed cloud.
        if (cancelled) endTheCancelledRun();
        else endTheRun(false);
        return;
    }
    if (closeLoops.running()) {
        if (!closeLoopsDone(*this)) return;
        batchBusy = false;
        addPairsThatCloseLoops(*this);
        if (passCounter <= 0) endTheCancelledRun();
        else nextPassOrEnd();
        return;
    }
    if (landedCheck.running()) {
        if (!landedCheckDone(*this)) return;
        batchBusy = false;
        const int solvedApart = landedCheck.solvedApart;
        const LandedCheckOutcome landed = endLandedCheck(*this);
        if (passCounter <= 0) {
            app.shared.setStatus(withSuspectCount(solveNote));  // the check's verdict, not the solve's residuals
            endTheRun(true);
        } else if (solvedApart >= kMostSolvesApart || (solvedApart > 0 && landed.stretchedPairs == 0)) {
            endOfCheckedRun();
        } else {
            // Solved apart once, the block may show a stretch the pairs left out hid: it is taken out once more.
            solveApartFromTheChecked(landed, solvedApart);
        }
        return;
    }
    if (finerFit.running()) {
        if (!finerFitDone(*this)) return;
        batchBusy = false;
        const bool cancelled = passCounter <= 0;
        // The block solved again from its pairs fitted finer where it landed; the run goes on once it is in.
        if (takeFinerFits(*this).total() > 0) return solvePoseGraph(AfterSolve::finerFits);
        if (cancelled) endTheCancelledRun();
        else endOfRun();
        return;
    }
    bool anyBusy = false;
    for (std::size_t j = 0; j < pool.size(); ++j) {
        RegJob& job = *pool[j];
        job.takeLog();
        if (poolPair[j] >= 0 && job.hasResult()) landBatchResult(j);
        job.reap();
        if (poolPair[j] < 0) startQueuedPair(j);
        anyBusy = anyBusy || poolPair[j] >= 0;
    }
    const bool anyQueued = std::any_of(pairs.begin(), pairs.end(), [](const RegPair& p) { return p.status == kPairQueued; });
    if (anyBusy || anyQueued) return;
    endOfPass();
}

void RegistrationPart::landBatchResult(std::size_t j)
{
    const int index = poolPair[j];
    poolPair[j] = -1;
    ++doneCount;
    if (index < 0 || std::size_t(index) >= pairs.size()) {
        pool[j]->takeResult();
        return;
    }
    RegPair& p = pairs[std::size_t(index)];
    p.result = pool[j]->takeResult();
    if (!p.result.error.empty() || !p.result.ok) {
        p.status = kPairFailed;
        return;
    }
    const PoseMatrix T = resultTransform(p.result);
    p.relPose = multiplyPoses(multiplyPoses(inversePose(p.poseA), T), p.poseB);
    p.move_m = 0;
    p.rot_orig_deg = 0;
    p.land_m = kLandNotMeasured;
    const auto stationB = stations.find(p.B);
    const auto poseB = pairingPoses.find(p.B);
    const CloudList& list = app.cloudList;
    if (stationB != stations.end() && poseB != pairingPoses.end()) {
        const std::array<double, 3> s = transformPoint(inversePose(poseB->second), stationB->second);
        p.move_m = pointDistance(transformPoint(p.relPose, s), transformPoint(p.foundPose, s));
        p.rot_orig_deg = poseAngleBetweenDeg(p.foundPose, p.relPose);
        const std::array<double, 3> landed = transformPoint(multiplyPoses(T, p.poseB), s);
        for (const CloudSlot& c : list.clouds) {
            std::array<double, 3> now{};
            if (!c.octree || c.id == p.B || !stationPlacedWith(c.id, p.A) || !stationNow(c.id, now)) continue;
            p.land_m = std::min(p.land_m, pointDistance(landed, now));
        }
    } else if (const int b = list.loadedSlotForId(p.B); b >= 0) {
        const LoadedOctree& o = *list.clouds[std::size_t(b)].octree;
        const std::array<double, 3> c{0.5 * (double(o.boundsMin[0]) + o.boundsMax[0]),
                                      0.5 * (double(o.boundsMin[1]) + o.boundsMax[1]),
                                      0.5 * (double(o.boundsMin[2]) + o.boundsMax[2])};
        p.move_m = pointDistance(transformPoint(T, c), c);
        p.rot_orig_deg = p.result.rot_deg;
    }
    p.status = kPairPose;
}

bool RegistrationPart::stationNow(std::uint64_t id, std::array<double, 3>& out) const
{
    const int slot = app.cloudList.loadedSlotForId(id);
    return slot >= 0 && stationAt(id, app.cloudList.clouds[std::size_t(slot)].pose, out);
}

bool RegistrationPart::stationAt(std::uint64_t id, const PoseMatrix& pose, std::array<double, 3>& out) const
{
    const auto station = stations.find(id);
    const auto pairing = pairingPoses.find(id);
    if (station == stations.end() || pairing == pairingPoses.end()) return false;
    out = transformPoint(multiplyPoses(pose, inversePose(pairing->second)), station->second);
    return true;
}

bool RegistrationPart::stationPlacedWith(std::uint64_t c, std::uint64_t a) const
{
    // After a global search a cloud the solve did not place together with A still stands where it was scanned:
    // with scanner-local frames on the origin, where the fixed cloud's scanner stands too, so every true pose of
    // the fixed cloud would land on it and be refused as a twin.
    if (!blockPlaced || c == a) return true;
    const std::int32_t sc = solveStateOr(cloudSolveState, c, 3), sa = solveStateOr(cloudSolveState, a, 3);
    return (sc & 15) != 3 && (sa & 15) != 3 && (sc >> 4) == (sa >> 4);
}

RegParams RegistrationPart::batchJobParams(const RegPair& pair, int indexA, int indexB) const
{
    RegParams r = params;
    r.lengths = app.shared.lengthText();
    r.doCoarse = !settings.fineOnly;
    r.doFine = true;
    r.fineOnlyDistance = settings.fineOnly && settings.captureRange > 0 ? double(settings.captureRange) / 3 : 0.0;
    r.useIcp = settings.levelledIcp();
    r.sixDofFine = settings.refineTilt;
    r.icpGate = settings.captureRange > 0 ? double(settings.captureRange) : 2.0;
    r.yawSearchDeg = settings.yawSearch;
    r.guardDeg = settings.maxTurn;
    r.iterations = settings.icpIterations;
    const std::int32_t sa = solveStateOr(cloudSolveState, pair.A, 3), sb = solveStateOr(cloudSolveState, pair.B, 3);
    if ((passCounter > 1 || blockPlaced) && (sa & 15) != 3 && (sb & 15) != 3 && (sa >> 4) == (sb >> 4)) {
        // Two clouds solved together need only a fine correction.
        r.icpGate = kSolvedTogetherCaptureRange;
        r.yawSearchDeg = 0;
    }
    // Without a station record the job is given the scanner Find pairs estimated (raised from the floor to where
    // the cloud's point pattern puts it, a few millimetres off), where the cloud's pose carries it now, as the
    // station: the ICP turns the normals toward it (unoriented, a thin wall's two faces, each seen from its own
    // room, match each other, and a fine correction of two rooms runs off by the wall's thickness), and the
    // free-space tests (the ICP's after its fit, the pipeline's on the clouds stood on their scanners) cast their
    // rays from it, so that a look-alike fit one room along that puts walls where the other scanner saw empty
    // space meets the same gate as between recorded stations.
    r.hasReferenceStation = app.cloudList.scannerPositionWorld(indexA, r.referenceStation) ||
                            stationNow(pair.A, r.referenceStation);
    r.hasMovingStation = app.cloudList.scannerPositionWorld(indexB, r.movingStation) || stationNow(pair.B, r.movingStation);
    return r;
}

void RegistrationPart::startQueuedPair(std::size_t j)
{
    CloudList& list = app.cloudList;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        RegPair& p = pairs[k];
        if (p.status != kPairQueued) continue;
        const int a = list.loadedSlotForId(p.A), b = list.loadedSlotForId(p.B);
        if (a < 0 || b < 0) {
            p.status = kPairFailed;
            p.result.error = "cloud no longer open";
            ++doneCount;
            continue;
        }
        p.poseA = list.clouds[std::size_t(a)].pose;
        p.poseB = list.clouds[std::size_t(b)].pose;
        const RegParams jobParams = batchJobParams(p, a, b);
        const std::shared_ptr<LoadedOctree> ca = list.clouds[std::size_t(a)].octree, cb = list.clouds[std::size_t(b)].octree;
        std::vector<std::shared_ptr<LoadedOctree>> held = list.collectHiddenPointClouds(ca, cb);
        bool started = false;
        try {
            started = pool[j]->start(*ca, *cb, jobParams);
        } catch (const std::exception& e) {
            // Not started: the pair stays queued and is offered again in a later frame.
            std::fprintf(stderr, "[reg] a pair job could not start: %s\n", e.what());
        }
        list.rehideFilteredPoints(held);
        if (started) {
            p.status = kPairRunning;
            poolPair[j] = int(k);
        }
        return;
    }
}

void RegistrationPart::endOfPass()
{
    batchBusy = false;
    if (passCounter <= 0) {
        endTheCancelledRun();
        return;
    }
    // The pass's solve runs on a job of the pool; the run goes on once it is in.
    solvePoseGraph(AfterSolve::pass);
}

void RegistrationPart::endPoseSolveStage()
{
    batchBusy = false;
    std::string failure;
    const PoseSolveStage ended = endPoseSolve(*this, failure);
    if (!failure.empty()) {
        // Nothing of the solve is put in; a run ends there as a cancelled one.
        switch (ended.after) {
        case AfterSolve::nothing:
            break;
        case AfterSolve::globalLanding:
            globalNote += "  " + failure;
            globalState = 0;
            runUndoGroup = 0;
            break;
        case AfterSolve::apartFromChecked:
            solveNote += "  " + failure;
            endTheRun(true);
            break;
        case AfterSolve::pass:
        case AfterSolve::finerFits:
            solveNote += "  " + failure;
            passCounter = 0;
            endTheCancelledRun();
            break;
        }
        app.shared.setStatus(failure);
        return;
    }
    if (ended.after == AfterSolve::apartFromChecked) return afterTheSolveApart(ended);
    putPoseSolveIn(*ended.work, ended.ownChange);
    switch (ended.after) {
    case AfterSolve::nothing:
    case AfterSolve::apartFromChecked:
        return;
    case AfterSolve::pass:
        break;
    case AfterSolve::finerFits:
        if (passCounter <= 0) endTheCancelledRun();
        else endOfRun();
        return;
    case AfterSolve::globalLanding:
        blockPlaced = true;
        globalState = 2;  // landed: Cancel registration ends the run from here
        startBatchRegistration(true, AfterFindPairs::globalLanding);
        return;
    }
    // The pairs that close a long loop are scored on a job of the pool while the frames go on; the next pass
    // starts once they are listed.
    if (passCounter == 1 && settings.closeLoops && settings.passCount() > 1 && startCloseLoops(*this)) {
        batchBusy = true;
        return;
    }
    nextPassOrEnd();
}

void RegistrationPart::nextPassOrEnd()
{
    if (passCounter < settings.passCount() && !pairs.empty()) {
        bool queued = false;
        for (RegPair& p : pairs) {
            if (pairAccepted(p)) continue;
            if (p.graph_dropped) {
                p.useOverride = -1;
                p.graph_dropped = false;
            }
            if (p.useOverride != 0) {
                p.status = kPairQueued;
                p.result = PairResult{};
                queued = true;
            }
        }
        if (queued) {
            ++passCounter;
            resetBatchPairs();
            return;
        }
    }
    // The run goes on with its pairs fitted finer on a job of the pool, and ends once they land.
    if (startFinerFit(*this)) {
        batchBusy = true;
        return;
    }
    endOfRun();
}

void RegistrationPart::endOfRun()
{
    std::fprintf(stderr, "[reg] batch registration ended after pass %d\n", passCounter);
    solvedStatesBeforeTheCheck = cloudSolveState;
    solvedNoteBeforeTheCheck = solveNote;
    // The block is measured on a job of the pool while the frames go on.
    startLandedCheck(*this, false);
    batchBusy = true;
}

void RegistrationPart::solveApartFromTheChecked(const LandedCheckOutcome& landed, int solvedApart)
{
    // The clouds that break the free space pulled the others off with their pairs, and the scans' range stretch
    // carried the pairs' fits off: solved again without the former and with the latter taken out of the fits (on a
    // job of the pool), the clouds are checked from where they land.
    // A pair fitted off where its scans share little bends the wing past it: the loops tell it, and the block is
    // solved again without it.
    const bool offTheLoops = anyPairOffTheLoops(*this, landed.blamed);
    // The stretch a block first shows is measured while those pairs still bend it, and taken out it carries the
    // wing with them: they go first, on the pairs' own fits, and the check after that solve measures the stretch.
    const bool stretchLater = solvedApart == 0 && offTheLoops && landed.stretchedPairs > 0;
    if (stretchLater)
        for (RegPair& p : pairs)
            if (pairStretchInForce(p)) p.relPose = p.stretchFitted, p.stretchTaken = false;
    std::shared_ptr<PoseSolveWork> work;
    if (landed.stretchedPairs > 0 || !landed.blamed.empty() || offTheLoops) work = poseSolveWork(*this, &landed.blamed);
    if (!work) {
        endOfCheckedRun();
        return;
    }
    work->withoutPairsOffTheLoops = true;
    startPoseSolve(*this, std::move(work), AfterSolve::apartFromChecked);
    poseSolve.blamed = landed.blamed;
    poseSolve.stretchedPairs = stretchLater ? 0 : landed.stretchedPairs;
    poseSolve.solvedApart = solvedApart;
    poseSolve.checkedStates = std::move(solvedStatesBeforeTheCheck);
    poseSolve.checkedNote = std::move(solvedNoteBeforeTheCheck);
}

void RegistrationPart::afterTheSolveApart(const PoseSolveStage& ended)
{
    const std::vector<std::uint64_t>& blamed = ended.blamed;
    const int moved = putSolveApartIn(*this, *ended.work, blamed);
    if (moved > 0) {
        const PoseSolveWork& w = *ended.work;
        const std::string& solvedNote = ended.checkedNote;
        cloudSolveState = ended.checkedStates;
        stateReasons.clear();
        suspectForPinningOnly.clear();
        char without[120] = "", stretch[120] = "", again[80];
        if (!blamed.empty())
            std::snprintf(without, sizeof without, " without the pairs of the %zu cloud%s breaking the free space",
                          blamed.size(), plural(blamed.size()));
        if (ended.stretchedPairs > 0)
            std::snprintf(stretch, sizeof stretch, "%s the scans' range stretch taken out of %d pair%s",
                          blamed.empty() ? " with" : ", and with", ended.stretchedPairs,
                          plural(std::size_t(ended.stretchedPairs)));
        std::string offTheLoops;
        for (const std::size_t k : w.leftOut)
            offTheLoops += (offTheLoops.empty() ? "" : ", ") + cloudName(w.pairs[k].A) + " / " + cloudName(w.pairs[k].B);
        if (!offTheLoops.empty())
            offTheLoops = std::string(blamed.empty() && ended.stretchedPairs == 0 ? " without" : ", and without") +
                          " the pair" + (w.leftOut.size() == 1 ? "" : "s") + " the loops tell off (" + offTheLoops + ")";
        std::snprintf(again, sizeof again, ": %d cloud%s moved.", moved, plural(std::size_t(moved)));
        solveNote = solvedNote + "  Solved again" + without + stretch + offTheLoops + again;
        solvedStatesBeforeTheCheck = cloudSolveState;
        solvedNoteBeforeTheCheck = solveNote;
        // A block whose stretch this solve took out is checked a last time; one solved apart without its stretch
        // taken out may show it now that the pairs the loops tell off are left out.
        startLandedCheck(*this, ended.stretchedPairs > 0 ? kMostSolvesApart : ended.solvedApart + 1);
        batchBusy = true;
        return;
    }
    endOfCheckedRun();
}

void RegistrationPart::endOfCheckedRun()
{
    app.shared.setStatus(withSuspectCount(solveNote));
    passCounter = 0;
    if (globalState == 2) {
        globalNoteOfTheSearch = globalNote;
        batchSolveStep();
        if (registerFromWhereTheRunFoundThem()) return;  // the run goes on: its undo group stays open
    } else if (globalState == 3) {
        globalNote = globalNoteOfTheSearch;
        // (the fixed cloud alone may have been registered again, from where it stays)
        const std::size_t onFits = std::min(std::size_t(onSearchFits), backAtTheirStarts.size());
        if (backAtTheirStarts.size() > onFits)
            globalNote += "  " + std::to_string(backAtTheirStarts.size() - onFits) +
                          " cloud(s) the passes could not place for sure registered again from where the run found them.";
        if (onFits > 0) globalNote += searchFitsSentence(int(onFits));
        batchSolveStep();
    } else {
        suspectsBackWhereTheRunFoundThem();
    }
    endTheRun(false);
}

void RegistrationPart::endTheCancelledRun()
{
    if (!solvedUnchecked) {
        endTheRun(true);
        return;
    }
    // The clouds stand where the run's last solve put them, called solved: left so unchecked, a cloud laid wrong
    // would read as solved.
    startLandedCheck(*this, false);
    batchBusy = true;
}

void RegistrationPart::endTheRun(bool cancelled)
{
    passCounter = 0;
    solvedUnchecked = false;
    // Cancelled or not, a Global register leaves no cloud the fixed cloud does not reach called solved.
    if (globalState != 0) unreachedClustersNotConnected();
    if (!cancelled) {
        noteWhatTheRunLeftApart(*this);
        registerAndSolveStep();
    }
    onSearchFits = 0;
    runUndoGroup = 0;  // what the run moved stays one change
    globalState = 0;   // Global register free again
}

// ---- E. Link the block and park the rest ----

namespace {

// The placed block's cluster in the last solve; -1 when the solve left the fixed cloud unconnected or did not see
// it.
std::int32_t fixedClusterOf(const RegistrationPart& reg) { return placedBlockCluster(reg.cloudSolveState, reg.fixedCloudId); }

// The slots of the placed block: the picked clouds the solve placed with the fixed cloud, the suspect ones left
// out.
std::vector<int> placedBlockSlots(const RegistrationPart& reg, std::int32_t fixedCluster)
{
    const CloudList& list = reg.app.cloudList;
    std::vector<int> block;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        const std::int32_t state = solveStateOr(reg.cloudSolveState, slot.id, 3);
        if (slot.octree && reg.picked(slot.id) && (state & 15) != 3 && (state & 15) != 4 && (state >> 4) == fixedCluster)
            block.push_back(int(i));
    }
    return block;
}

// A suspect cloud of the block goes back to a start that fits the block unless the landed check found it only
// pinned too loosely: that one lies where its pairs put it, within a few times the tolerance, while a start
// passes the free-space check outdoors a metre off.
bool suspectLaidInDoubt(const RegistrationPart& reg, std::uint64_t id, std::int32_t fixedCluster)
{
    const std::int32_t state = solveStateOr(reg.cloudSolveState, id, 3);
    return fixedCluster >= 0 && (state & 15) == 4 && (state >> 4) == fixedCluster && !reg.suspectForPinningOnly.count(id);
}

// Where the run found each of its clouds, by id.
CloudMap<PoseMatrix> startsOfTheRun(const GlobalSearchJob& job)
{
    CloudMap<PoseMatrix> startOf;
    for (std::size_t k = 0; k < job.scanIds.size() && k < job.posesAtStart.size(); ++k)
        startOf[job.scanIds[k]] = job.posesAtStart[k];
    return startOf;
}

// The clouds of `unit` whose start (`startOf`) fits `block` go back there, each an undo step of the list's
// current undo group, and leave `unit` (their ids added to `sentBack` when given); how many went. Each is left not
// connected, its cluster kept, with `why` as its reason when given (after the landed check's for a suspect one).
int backWhereTheRunFoundThem(RegistrationPart& reg, std::vector<int>& unit, const CloudMap<PoseMatrix>& startOf,
                             const std::vector<int>& block, std::vector<std::uint64_t>* sentBack = nullptr,
                             const std::string& why = {})
{
    CloudList& list = reg.app.cloudList;
    int kept = 0;
    std::erase_if(unit, [&](int i) {
        CloudSlot& s = list.clouds[std::size_t(i)];
        const auto start = startOf.find(s.id);
        if (s.locked || start == startOf.end() || !startPassesFreeSpace(reg, i, start->second, block)) return false;
        const PoseMatrix before = s.pose;
        if (!s.setPoseMatrix(start->second)) return false;
        list.applyCloudTransform(i, false);
        list.pushCloudPoseUndo(i, before, "kept where the run found it");
        // Where it stands now no solve placed it (nor pinned it as the hub of a cluster of its own): it is joined
        // to no placed cloud, and its pairs are no fine corrections of clouds solved together.
        std::int32_t& state = reg.cloudSolveState[s.id];
        if (!why.empty()) {
            const auto checked = reg.stateReasons.find(s.id);
            const std::string found = checked != reg.stateReasons.end() ? " (" + checked->second + ")" : "";
            reg.stateReasons[s.id] = (state & 15) == 4 ? "Suspect where the solve laid it" + found + ": " + why : why;
        }
        state = 3 + (state & ~15);
        if (sentBack) sentBack->push_back(s.id);
        ++kept;
        return true;
    });
    return kept;
}

// The levelled rigid move (yaw and shift) that lays the clouds of `cluster` best onto where the run found them:
// each placed cloud's scanner (its middle when it has no station record) where it stands now against where its
// start stood it, in one least-squares fit. False when no such cloud has a start, or one of the cluster is locked
// (it holds the cluster where it is).
bool clusterOntoItsStarts(const RegistrationPart& reg, std::int32_t cluster, const CloudMap<PoseMatrix>& startOf,
                          PoseMatrix& move)
{
    const CloudList& list = reg.app.cloudList;
    std::vector<Point3d> now, start;
    for (const CloudSlot& slot : list.clouds) {
        const std::int32_t state = solveStateOr(reg.cloudSolveState, slot.id, 3);
        if (!slot.octree || !reg.picked(slot.id) || (state & 15) == 3 || (state >> 4) != cluster) continue;
        if (slot.locked) return false;
        const auto from = startOf.find(slot.id);
        if ((state & 15) == 4 || from == startOf.end()) continue;
        Point3d here{};
        if (!reg.stationNow(slot.id, here) || std::isnan(here[0]))
            for (int a = 0; a < 3; ++a)
                here[std::size_t(a)] = 0.5 * (double(slot.octree->boundsMin[a]) + double(slot.octree->boundsMax[a]));
        now.push_back(here);
        start.push_back(transformPoint(multiplyPoses(from->second, inversePose(slot.pose)), here));
    }
    if (now.empty()) return false;
    ControlPairOptions levelled;
    levelled.levelled = true;
    ControlPairResult fit;
    if (!solveControlPairs(now, start, nullptr, levelled, &fit)) return false;
    move = fit.transform;
    return true;
}

std::string suspectsBackSentence(int count)
{
    return "  " + std::to_string(count) + " suspect cloud(s) fit the block where the run found them: they go back there.";
}

// The reasons a cloud sent back where the run found it reads in the Clouds table (a suspect one's after what
// the landed check found).
const std::string kUnattachedKeptReason =
    "No pair joins it to the fixed cloud: the solve could not attach it, and it fits the block where the run found "
    "it, so it stays there.";
const std::string kSuspectBackReason = "it fits the block where the run found it, so it goes back there.";
const std::string kSuspectOnAFitReason =
    "it fits the block where a fit of the search lays it, so it is registered again from there.";

}  // namespace

void RegistrationPart::batchSolveStep()
{
    CloudList& list = app.cloudList;
    backAtTheirStarts.clear();
    // A cloud the free-space check of the landed block found suspect is left out of the bundle: it stays free to
    // be moved by hand and registered again.
    const auto suspect = [this](std::uint64_t id) { return (solveStateOr(cloudSolveState, id, 3) & 15) == 4; };
    const auto linkable = [&](const RegPair& p) { return p.used && p.status == kPairPose && !suspect(p.A) && !suspect(p.B); };
    int links = 0;
    for (const RegPair& p : pairs) {
        if (!linkable(p)) continue;
        if (list.loadedSlotForId(p.A) < 0 || list.loadedSlotForId(p.B) < 0) continue;
        CloudLink link{p.A, p.B, p.relPose, p.result.fitness, p.result.rmse_m};
        bool written = false;
        for (CloudLink& l : list.cloudLinks)
            if ((l.cloudA == p.A && l.cloudB == p.B) || (l.cloudA == p.B && l.cloudB == p.A)) {
                l = link;
                written = true;
            }
        if (!written) list.cloudLinks.push_back(link);
        ++links;
    }
    for (const RegPair& p : pairs)
        if (linkable(p)) list.lockBundle(p.A);

    const std::int32_t fixedCluster = fixedClusterOf(*this);
    const CloudMap<PoseMatrix> startOf = startsOfTheRun(globalJob);
    // Every move here is part of the run's change: one undo takes the run back whole.
    std::int32_t stepGroup = runUndoGroup;
    const auto undoGroupOfTheStep = [&] {
        if (stepGroup == 0) stepGroup = ++list.undoGroupCounter;
        return stepGroup;
    };
    // A block the solve joined to no fixed cloud stands where its hub held it, in no frame of the fixed cloud's:
    // it is laid onto where the run found its clouds, all by one move, and is solved there as where the solve
    // left it.
    PoseMatrix onto = kIdentityPose;
    if (blockApartFromTheFixedCloud(cloudSolveState, fixedCloudId) &&
        clusterOntoItsStarts(*this, fixedCluster, startOf, onto) && !poseUnchanged(onto, kIdentityPose)) {
        list.undoGroup = undoGroupOfTheStep();
        StartPoses laid;
        for (std::size_t i = 0; i < list.clouds.size(); ++i) {
            CloudSlot& slot = list.clouds[i];
            const std::int32_t state = solveStateOr(cloudSolveState, slot.id, 3);
            if (!slot.octree || !picked(slot.id) || (state & 15) == 3 || (state >> 4) != fixedCluster) continue;
            const PoseMatrix before = slot.pose;
            if (!slot.setPoseMatrix(multiplyPoses(onto, before))) continue;
            list.applyCloudTransform(int(i), false);
            list.pushCloudPoseUndo(int(i), before, "laid with its block onto where the run found it");
            laid.take(list, slot.id);
        }
        list.undoGroup = 0;
        jobRecords(*this).solvedPlaces.push_back(std::move(laid));
    }
    bool blockFound = false;
    double blockMax[2] = {-1e300, -1e300}, blockMin[2] = {1e300, 1e300};
    std::map<std::int32_t, std::vector<int>> groups;
    std::vector<int> loose, suspectInBlock;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree || !picked(slot.id)) continue;
        const std::int32_t state = solveStateOr(cloudSolveState, slot.id, 3);
        const std::int32_t cluster = cloudSolveState.count(slot.id) ? state >> 4 : -1;
        // A fixed cloud the solve joined to no other stays where it is: the frame is its.
        if (slot.id == fixedCloudId && cluster != fixedCluster) continue;
        if ((state & 15) != 3 && fixedCluster >= 0 && cluster == fixedCluster) {
            blockFound = true;
            if (suspectLaidInDoubt(*this, slot.id, fixedCluster)) suspectInBlock.push_back(int(i));
            for (int a = 0; a < 2; ++a) {
                blockMin[a] = std::min(blockMin[a], double(slot.octree->boundsMin[a]));
                blockMax[a] = std::max(blockMax[a], double(slot.octree->boundsMax[a]));
            }
        } else if ((state & 15) != 3 && cluster >= 0) {
            groups[cluster].push_back(int(i));
        } else {
            loose.push_back(int(i));
        }
    }
    // A cloud that fitted the block where the run found it stays there, as the search's help promises: only
    // those whose start breaks a placed scanner's free space (or that none could measure) are parked. So does a
    // cloud the landed check found suspect where the solve laid it (unless only pinned too loosely); one whose
    // start does not fit stays where it was laid, named with its reason.
    int keptAtStart = 0, suspectsAtStart = 0, suspectsOnFits = 0;
    if (blockFound && (!groups.empty() || !loose.empty() || !suspectInBlock.empty())) {
        const std::vector<int> block = placedBlockSlots(*this, fixedCluster);
        list.undoGroup = undoGroupOfTheStep();
        // The solve counted a cluster's hub fixed: kept apart, its clouds count as not connected in its note.
        int hubsKept = 0, passingKept = 0, keptFromGroups = 0;
        for (auto& [cluster, unit] : groups) {
            std::set<std::uint64_t> hubs;
            for (int i : unit) {
                const std::uint64_t id = list.clouds[std::size_t(i)].id;
                if ((solveStateOr(cloudSolveState, id, 3) & 15) == 1) hubs.insert(id);
            }
            const std::size_t before = backAtTheirStarts.size();
            keptFromGroups +=
                backWhereTheRunFoundThem(*this, unit, startOf, block, &backAtTheirStarts, kUnattachedKeptReason);
            for (std::size_t k = before; k < backAtTheirStarts.size(); ++k) {
                hubsKept += int(hubs.count(backAtTheirStarts[k]));
                passingKept += int(freeSpacePassed.count(backAtTheirStarts[k]));
            }
        }
        if (keptFromGroups > 0)
            solveNote = noteWithCloudsNotConnected(solveNote, keptFromGroups, hubsKept, passingKept);
        keptAtStart = keptFromGroups +
                      backWhereTheRunFoundThem(*this, loose, startOf, block, &backAtTheirStarts, kUnattachedKeptReason);
        suspectsAtStart =
            backWhereTheRunFoundThem(*this, suspectInBlock, startOf, block, &backAtTheirStarts, kSuspectBackReason);
        // One without a start to go back to (scans in their scanners' own frames all start on the origin) may
        // still have a right fit among the search's: dropped by the landing's consensus for one the check has just
        // refused, or not chosen by its pair. It is registered again from the search's fit that fits the block,
        // once, after the landing's passes.
        if (globalState == 2)
            suspectsOnFits = backWhereTheRunFoundThem(*this, suspectInBlock,
                                                      startsFromTheSearchFits(*this, suspectInBlock, block), block,
                                                      &backAtTheirStarts, kSuspectOnAFitReason);
        list.undoGroup = 0;
        std::erase_if(groups, [](const auto& g) { return g.second.empty(); });
    }
    int parked = 0;
    if (blockFound && (!groups.empty() || !loose.empty())) {
        double x = blockMax[0] + 3.0;
        const double y = blockMin[1];
        list.undoGroup = undoGroupOfTheStep();
        auto park = [&](const std::vector<int>& unit) {
            double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
            bool any = false;
            for (int i : unit) {
                const CloudSlot& s = list.clouds[std::size_t(i)];
                if (s.locked) continue;
                any = true;
                for (int a = 0; a < 2; ++a) {
                    lo[a] = std::min(lo[a], double(s.octree->boundsMin[a]));
                    hi[a] = std::max(hi[a], double(s.octree->boundsMax[a]));
                }
            }
            if (!any) return;
            for (int i : unit) {
                CloudSlot& s = list.clouds[std::size_t(i)];
                if (s.locked) continue;
                const PoseMatrix before = s.pose;
                s.position[0] += x - lo[0];
                s.position[1] += y - lo[1];
                list.applyCloudTransform(i, false);
                list.pushCloudPoseUndo(i, before, "parked beside the bundle");
                keepParked(*this, i, before);
                ++parked;
            }
            x += (hi[0] - lo[0]) + 3.0;
        };
        for (const auto& [cluster, unit] : groups) park(unit);
        for (int i : loose) park({i});
        list.undoGroup = 0;
    }
    const std::string suffix =
        parked > 0 ? " -- " + std::to_string(parked) +
                         " cloud(s) the solve could not attach were parked beside the block: drag each into place and "
                         "use Register and solve"
                   : std::string();
    char text[96];
    std::snprintf(text, sizeof text, " %d bundle link%s made", links, plural(links));
    globalNote += text + suffix + "." + parkedCloudsSentence(*this);
    if (keptAtStart > 0)
        globalNote += "  " + std::to_string(keptAtStart) +
                      " cloud(s) the solve could not attach fit the block where the run found them: they stay "
                      "there, not connected.";
    if (suspectsAtStart > 0) globalNote += suspectsBackSentence(suspectsAtStart);
    if (globalState == 2) onSearchFits = suspectsOnFits;
    if (suspectsOnFits > 0) globalNote += searchFitsSentence(suspectsOnFits);
    app.shared.setStatus(withSuspectCount(globalNote));
    list.farCloudWarning.clear();
}

void RegistrationPart::suspectsBackWhereTheRunFoundThem()
{
    CloudList& list = app.cloudList;
    const std::int32_t fixedCluster = fixedClusterOf(*this);
    if (fixedCluster < 0 || runUndoGroup == 0) return;
    std::vector<int> suspects;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (slot.octree && picked(slot.id) && suspectLaidInDoubt(*this, slot.id, fixedCluster)) suspects.push_back(int(i));
    }
    if (suspects.empty()) return;
    // The run's first solve took the poses it found the clouds at.
    list.undoGroup = runUndoGroup;
    const int back = backWhereTheRunFoundThem(*this, suspects, preSolvePoses, placedBlockSlots(*this, fixedCluster),
                                              nullptr, kSuspectBackReason);
    list.undoGroup = 0;
    if (back == 0) return;
    solveNote += suspectsBackSentence(back);
    app.shared.setStatus(withSuspectCount(solveNote));
}

int RegistrationPart::unreachedClustersNotConnected()
{
    CloudList& list = app.cloudList;
    const auto fixed = cloudSolveState.find(fixedCloudId);
    if (fixed == cloudSolveState.end() || (fixed->second & 15) == 3) return 0;
    // A cluster is held by a hub the solve pinned when its fixed cloud is neither the fixed cloud nor locked (a
    // locked cloud is fixed by hand, and what it reaches is solved).
    std::set<std::int32_t> pinned;
    for (const CloudSlot& slot : list.clouds) {
        const std::int32_t state = solveStateOr(cloudSolveState, slot.id, 3);
        if (slot.octree && (state & 15) == 1 && slot.id != fixedCloudId && !slot.locked) pinned.insert(state >> 4);
    }
    pinned.erase(fixed->second >> 4);
    if (pinned.empty()) return 0;
    std::vector<int> unreached, block;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        const std::int32_t state = solveStateOr(cloudSolveState, slot.id, 3);
        if (!slot.octree || !picked(slot.id) || ((state & 15) != 1 && (state & 15) != 2)) continue;
        if (!pinned.count(state >> 4)) {
            block.push_back(int(i));
            continue;
        }
        cloudSolveState[slot.id] = 3 + (state & ~15);
        unreached.push_back(int(i));
    }
    const std::size_t count = unreached.size();
    if (count == 0) return 0;
    // The solve's note counted them placed, their hubs fixed: it counts them not connected now.
    int passing = 0;
    for (int i : unreached) passing += int(freeSpacePassed.count(list.clouds[std::size_t(i)].id));
    solveNote = noteWithCloudsNotConnected(solveNote, int(count), int(pinned.size()), passing);
    const CloudMap<PoseMatrix> startOf = startsOfTheRun(globalJob);
    list.undoGroup = runUndoGroup != 0 ? runUndoGroup : ++list.undoGroupCounter;
    const int back = backWhereTheRunFoundThem(*this, unreached, startOf, block);
    list.undoGroup = 0;
    // Where the fixed cloud is the one no pair joins (a station that sees nothing the others see), the others may
    // be well joined among themselves: the note names it, not them.
    if (fixedCloudJoinedToNone(cloudSolveState, fixedCloudId))
        globalNote += "  No pair joins the fixed cloud " + cloudName(fixedCloudId) + " to the others: " +
                      std::to_string(count) + " cloud" + plural(count) + " not connected";
    else
        globalNote += "  No pair joins " + std::to_string(count) + " cloud" + plural(count) +
                      " to the fixed cloud: not connected";
    globalNote += back > 0 ? ", " + std::to_string(back) + " of them kept where the run found them." : ".";
    app.shared.setStatus(withSuspectCount(globalNote));
    return int(count);
}

// ---- F. The end of a run ----

void RegistrationPart::registerAndSolveStep()
{
    const CloudList& list = app.cloudList;
    std::vector<CloudEdge> edges;
    for (const RegPair& p : pairs)
        if (p.used && pairAccepted(p) && list.loadedSlotForId(p.A) >= 0 && list.loadedSlotForId(p.B) >= 0)
            edges.push_back({p.A, p.B});
    if (!edges.empty()) {
        solveNote += bridgeSentence(blockBridges(edges), [this](std::uint64_t id) { return cloudName(id); });
        app.shared.setStatus(withSuspectCount(solveNote));
    }
    if (settings.finishRefineV3) finalRefineV3();
}

void RegistrationPart::clearPairs()
{
    pairs.clear();
    solveNote.clear();
    cloudSolveState.clear();
}

}  // namespace zelt
