// After a global search's passes: the clouds they left off the block and sent back to starts that fit it, and
// the suspect ones, are registered from where the run found them, as Register and solve places clouds from where
// it finds them, with the pairs it finds there.
#include "app/registration/part.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/solve_inputs.h"
#include "app/registration/station_estimate.h"
#include "cloud/cloud_bake.h"

namespace zelt {

namespace {

// Where the search found the cloud of its k-th scan, its scanner; false without a station.
bool scannerAtStart(const RegistrationPart& reg, std::size_t k, std::array<double, 3>& out)
{
    const std::uint64_t id = reg.globalJob.scanIds[k];
    const auto station = reg.stations.find(id);
    const auto pairing = reg.pairingPoses.find(id);
    if (station == reg.stations.end() || pairing == reg.pairingPoses.end() || std::isnan(station->second[0])) return false;
    out = transformPoint(multiplyPoses(reg.globalJob.posesAtStart[k], inversePose(pairing->second)), station->second);
    return true;
}

// A start is a place to register from when its scanner stands apart from every other scan's at its start: scans
// written each in its own scanner's frame all start with their scanners on the origin, where no pair finds its
// overlap.
bool startStandsApart(const RegistrationPart& reg, std::size_t k)
{
    std::array<double, 3> mine{}, other{};
    if (!scannerAtStart(reg, k, mine)) return false;
    for (std::size_t j = 0; j < reg.globalJob.scanIds.size() && j < reg.globalJob.posesAtStart.size(); ++j)
        if (j != k && scannerAtStart(reg, j, other) && pointDistance(mine, other) < 0.1) return false;
    return true;
}

// The pairs Find pairs finds by overlap where the clouds stand now that join a cloud of `fromStart`, added to the
// list when their two clouds are no pair of it yet: the search listed the pairs of a cloud it laid wrong where it
// laid it, with the look-alikes there, not with the neighbours of its start.
void addPairsFoundWhereTheyStart(RegistrationPart& reg, const std::set<std::uint64_t>& fromStart)
{
    const CloudList& list = reg.app.cloudList;
    std::vector<int> batch;
    std::vector<std::vector<float>> samples;
    batchCloudSamples(reg, batch, samples);
    if (batch.size() < 2) return;
    for (const ScoredPair& c : pairCandidates(reg.settings, samples, scanKindGroups(reg, batch), nullptr)) {
        const std::uint64_t a = list.clouds[std::size_t(batch[std::size_t(c.first)])].id;
        const std::uint64_t b = list.clouds[std::size_t(batch[std::size_t(c.second)])].id;
        if ((!fromStart.count(a) && !fromStart.count(b)) || findPairIndex(reg.pairs, a, b) >= 0) continue;
        RegPair p;
        p.A = a;
        p.B = b;
        p.overlap = c.overlap;
        std::array<double, 3> stationA{}, stationB{};
        p.station_dist_m = reg.stationNow(a, stationA) && reg.stationNow(b, stationB) ? pointDistance(stationA, stationB)
                                                                                       : c.distance;
        reg.pairs.push_back(p);
    }
}

}  // namespace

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
    if (registeredAgain.empty()) return false;
    const auto searchStarted = std::chrono::steady_clock::now();
    addPairsFoundWhereTheyStart(*this, registeredAgain);
    std::fprintf(stderr, "[reg] the pairs found where %zu cloud(s) stand listed in %.0f ms (one frame)\n",
                 registeredAgain.size(),
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - searchStarted).count());
    // No solve placed them where they stand now (they carry no solve state): their pairs are not the fine
    // corrections of clouds solved together but start over with the whole capture range and yaw search, and their
    // stations are no landing places.
    bool queued = false;
    for (RegPair& p : pairs) {
        if (!registeredAgain.count(p.A) && !registeredAgain.count(p.B)) continue;
        const int a = list.loadedSlotForId(p.A), b = list.loadedSlotForId(p.B);
        if (a < 0 || b < 0) continue;
        // The run-off gates measure the pair's move from where it starts now, as for a pair Find pairs found there.
        p.foundPose = multiplyPoses(inversePose(list.clouds[std::size_t(a)].pose), list.clouds[std::size_t(b)].pose);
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
    passCounter = 1;
    resetBatchPairs();
    if (!batchBusy) {
        passCounter = 0;
        return false;
    }
    globalState = 3;
    return true;
}

}  // namespace zelt
