// After a global search's passes: the clouds they left off the block and sent back to starts that fit it, and
// the suspect ones, are registered from where the run found them, as Register and solve places clouds from where
// it finds them, with the pairs it finds there; a fixed cloud no pair joined is registered from where it stays.
#include "app/registration/global/register_from_starts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "app/registration/solve/solve_inputs.h"
#include "app/registration/station_estimate.h"
#include "cloud/cloud_bake.h"
#include "registration/reg_job.h"

namespace zelt {

namespace {

// Where the search found the cloud of its k-th scan, its scanner; false without a station.
bool scannerAtStart(const RegistrationPart& reg, std::size_t k, std::array<double, 3>& out)
{
    return reg.stationAt(reg.globalJob.scanIds[k], reg.globalJob.posesAtStart[k], out);
}

// Lists the pair of clouds a and b, found with `overlap` (`distance` apart where found), unless the two are a pair
// of the list already or one of them was closed meanwhile.
void listPairOf(RegistrationPart& reg, std::uint64_t a, std::uint64_t b, double overlap, double distance)
{
    const CloudList& list = reg.app.cloudList;
    if (findPairIndex(reg.pairs, a, b) >= 0 || list.loadedSlotForId(a) < 0 || list.loadedSlotForId(b) < 0) return;
    RegPair p;
    p.A = a;
    p.B = b;
    p.overlap = overlap;
    std::array<double, 3> stationA{}, stationB{};
    p.station_dist_m = reg.stationNow(a, stationA) && reg.stationNow(b, stationB) ? pointDistance(stationA, stationB)
                                                                                   : distance;
    reg.pairs.push_back(p);
}

// Whether cloud `id`, registered again, stands at a start of its own (its start stands apart from the others').
bool atAStartOfItsOwn(const RegistrationPart& reg, std::uint64_t id)
{
    const std::vector<std::uint64_t>& ids = reg.globalJob.scanIds;
    const auto at = std::find(ids.begin(), ids.end(), id);
    return at != ids.end() && startStandsApart(reg, std::size_t(at - ids.begin()));
}

// The pairs Find pairs found by overlap where the clouds stood (the stage's candidates) that join a cloud of
// `fromStart`, added to the list when their two clouds are no pair of it yet: the search listed the pairs of a
// cloud it laid wrong where it laid it, with the look-alikes there, not with the neighbours of its start. A cloud
// back at a start of its own also gets the pairs Find pairs found there when the run began, as Register and solve
// registers it from there: its neighbours then stood at their own starts, and the block laid since may stand too
// far from its start for the scoring where they stand to see their overlap.
void addPairsFoundWhereTheyStart(RegistrationPart& reg, const WhereTheyStandStage& stage)
{
    for (const ScoredPair& c : stage.work->found) {
        const std::uint64_t a = stage.batch[std::size_t(c.first)], b = stage.batch[std::size_t(c.second)];
        if (stage.clouds.count(a) || stage.clouds.count(b)) listPairOf(reg, a, b, c.overlap, c.distance);
    }
    for (const RegPair& p : reg.globalJob.pairsAtStart) {
        const bool fromStart = (stage.clouds.count(p.A) && atAStartOfItsOwn(reg, p.A)) ||
                               (stage.clouds.count(p.B) && atAStartOfItsOwn(reg, p.B));
        if (fromStart) listPairOf(reg, p.A, p.B, p.overlap, p.station_dist_m);
    }
}

void scorePairsWhereTheyStand(WhereTheyStandWork& w)
{
    w.found = pairCandidates(w.settings, w.samples, w.groups, nullptr);
}

}  // namespace

bool startStandsApart(const RegistrationPart& reg, std::size_t k)
{
    std::array<double, 3> mine{}, other{};
    if (!scannerAtStart(reg, k, mine)) return false;
    for (std::size_t j = 0; j < reg.globalJob.scanIds.size() && j < reg.globalJob.posesAtStart.size(); ++j)
        if (j != k && scannerAtStart(reg, j, other) && pointDistance(mine, other) < 0.1) return false;
    return true;
}

bool RegistrationPart::registerFromWhereTheRunFoundThem()
{
    CloudList& list = app.cloudList;
    // The suspect ones whose place is in doubt (not those only pinned too loosely) start from where the run found
    // them too, whether or not that start fits the block, when it is a place to register from: where the solve
    // laid them, a look-alike place their pairs agree on (or a right one held suspect by what was laid off beside
    // it), their pairs would hold the others there again. What none of their pairs places is judged as before,
    // from where it lands.
    std::set<std::uint64_t> fromStart(backAtTheirStarts.begin(), backAtTheirStarts.end());
    if (runUndoGroup == 0) runUndoGroup = ++list.undoGroupCounter;
    list.undoGroup = runUndoGroup;  // the run's one change
    for (std::size_t k = 0; k < globalJob.scanIds.size() && k < globalJob.posesAtStart.size(); ++k) {
        const std::uint64_t id = globalJob.scanIds[k];
        const auto state = cloudSolveState.find(id);
        const int i = list.loadedSlotForId(id);
        if (fromStart.count(id) || state == cloudSolveState.end() || (state->second & 15) != 4 ||
            suspectForPinningOnly.count(id) || i < 0 || !startStandsApart(*this, k))
            continue;
        CloudSlot& s = list.clouds[std::size_t(i)];
        const PoseMatrix before = s.pose;
        if (s.locked || !picked(id) || !s.setPoseMatrix(globalJob.posesAtStart[k])) continue;
        list.applyCloudTransform(i, false);
        list.pushCloudPoseUndo(i, before, "registered again from where the run found it");
        cloudSolveState.erase(state);
        fromStart.insert(id);
    }
    list.undoGroup = 0;
    backAtTheirStarts.assign(fromStart.begin(), fromStart.end());
    // A fixed cloud the solve joined to no other stays where it is, and is registered from there to the block
    // laid around it, as the clouds sent back are from their starts: a pair its passes accept joins the block to
    // it.
    std::set<std::uint64_t> registeredAgain = fromStart;
    if (cloudSolveState.count(fixedCloudId) && blockApartFromTheFixedCloud(cloudSolveState, fixedCloudId))
        registeredAgain.insert(fixedCloudId);
    if (registeredAgain.empty() || !startPairsWhereTheyStand(*this, registeredAgain)) return false;
    // The run goes on: its stage finds the pairs where the clouds stand, then its passes register them.
    batchBusy = true;
    passCounter = 1;
    globalState = 3;
    return true;
}

bool startPairsWhereTheyStand(RegistrationPart& reg, const std::set<std::uint64_t>& clouds)
{
    const double started = steadySeconds();
    const CloudList& list = reg.app.cloudList;
    const std::vector<int> slots = batchCloudSlots(reg);
    if (slots.size() < 2) return false;
    auto work = std::make_shared<WhereTheyStandWork>();
    work->settings = reg.settings;
    work->groups = scanKindGroups(reg, slots);
    work->samples.resize(slots.size());
    WhereTheyStandStage& stage = reg.whereTheyStand;
    stage = WhereTheyStandStage{};
    stage.work = std::move(work);
    stage.clouds = clouds;
    for (int i : slots) stage.batch.push_back(list.clouds[std::size_t(i)].id);
    stage.onPool.begin(started, stage.batch.size());
    return true;
}

bool pairsWhereTheyStandDone(RegistrationPart& reg)
{
    WhereTheyStandStage& stage = reg.whereTheyStand;
    const std::shared_ptr<WhereTheyStandWork> work = stage.work;
    // Each cloud where it stands now (a cloud closed meanwhile gives no sample).
    const auto sampleNext = [&](std::size_t k) {
        const int slot = reg.app.cloudList.loadedSlotForId(stage.batch[k]);
        if (slot >= 0) work->samples[k] = sampleCloud(reg.app, slot, kPairFinderSample);
    };
    return stage.onPool.frame(
        reg, sampleNext, [work](const std::atomic<std::uint8_t>&) { scorePairsWhereTheyStand(*work); },
        "the scoring of the pairs where the clouds stand");
}

bool passesOnPairsWhereTheyStand(RegistrationPart& reg)
{
    WhereTheyStandStage& stage = reg.whereTheyStand;
    const WhereTheyStandStage ended = takeEndedStage(stage, reg);
    if (reg.passCounter <= 0) return false;  // cancelled
    const PoolStage& ran = ended.onPool;
    if (ran.jobStarted) {  // else the pairs already listed are all there is
        addPairsFoundWhereTheyStart(reg, ended);
        std::fprintf(stderr, "[reg] the pairs where %zu cloud(s) stand found in %.1f s %s\n", ended.clouds.size(),
                     ran.gaps.seconds(), ran.framesText().c_str());
    }
    CloudList& list = reg.app.cloudList;
    // No solve placed them where they stand now (they carry no solve state): their pairs are not the fine
    // corrections of clouds solved together but start over with the whole capture range and yaw search, and their
    // stations are no landing places.
    bool queued = false;
    for (RegPair& p : reg.pairs) {
        if (!ended.clouds.count(p.A) && !ended.clouds.count(p.B)) continue;
        const int a = list.loadedSlotForId(p.A), b = list.loadedSlotForId(p.B);
        if (a < 0 || b < 0) continue;
        // The run-off gates measure the pair's move from where it starts now, as for a pair Find pairs found there.
        p.foundPose = relativePose(list.clouds[std::size_t(a)].pose, list.clouds[std::size_t(b)].pose);
        if (p.graph_dropped) {
            p.useOverride = -1;
            p.graph_dropped = false;
        }
        p.used = false;
        if (p.useOverride == 0) continue;  // refused by hand
        p.status = kPairQueued;
        p.result = PairResult{};
        queued = true;
    }
    if (!queued) return false;
    reg.passCounter = 1;
    reg.resetBatchPairs();
    return reg.batchBusy;
}

void pairsWhereTheyStandProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share)
{
    const WhereTheyStandStage& stage = reg.whereTheyStand;
    const std::size_t sampled = stage.onPool.sampled;
    std::snprintf(text, size, "pairs where they stand: %zu / %zu clouds", sampled, stage.batch.size());
    share = stage.batch.empty() ? 0.0f : float(sampled) / float(stage.batch.size());
}

}  // namespace zelt
