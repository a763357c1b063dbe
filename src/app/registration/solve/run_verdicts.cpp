// The verdicts a registration run leaves unsaid: the stage that still goes on, the clouds parked beside the block,
// the groups solved at hubs of their own.
#include "app/registration/solve/run_verdicts.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/job_progress.h"
#include "app/registration/job_records.h"
#include "app/registration/part.h"
#include "scene/vr_shared.h"

namespace zelt {

namespace {

// The clusters of the last solve held by a hub of their own: pinned by the solve on a cloud that is neither the
// fixed cloud nor locked (a locked cloud is fixed by hand, and what it reaches is placed), the fixed cloud's own
// cluster left out. Empty when the fixed cloud has no state or is not connected.
std::set<std::int32_t> clustersAtTheirOwnHubs(const RegistrationPart& reg)
{
    std::set<std::int32_t> hubs;
    const auto fixed = reg.cloudSolveState.find(reg.fixedCloudId);
    if (fixed == reg.cloudSolveState.end() || (fixed->second & 15) == 3) return hubs;
    for (const CloudSlot& slot : reg.app.cloudList.clouds) {
        const auto state = reg.cloudSolveState.find(slot.id);
        if (slot.octree && state != reg.cloudSolveState.end() && (state->second & 15) == 1 &&
            slot.id != reg.fixedCloudId && !slot.locked)
            hubs.insert(state->second >> 4);
    }
    hubs.erase(fixed->second >> 4);
    return hubs;
}

// The cloud's cluster when it stands where the solve held it at a hub of its own, else -1.
std::int32_t ownHubCluster(const RegistrationPart& reg, const std::set<std::int32_t>& hubs, std::uint64_t id)
{
    const std::int32_t state = reg.solveStateHere(id);
    const std::int32_t low = state & 15;
    return state >= 0 && (low == 1 || low == 2) && id != reg.fixedCloudId && hubs.count(state >> 4) ? state >> 4 : -1;
}

double parkedMetres(const RegistrationPart& reg, std::uint64_t id)
{
    const RegistrationJobRecords& records = jobRecords(reg);
    const auto from = records.parkedFrom.find(id);
    if (from == records.parkedFrom.end() || !records.parkedAt.holds(reg.app.cloudList, id)) return -1;
    const PoseMatrix& at = records.parkedAt.poses.at(id);
    return std::hypot(at[12] - from->second[12], at[13] - from->second[13], at[14] - from->second[14]);
}

}  // namespace

std::string runStageStillGoing(const RegistrationPart& reg)
{
    const bool finalRefine = reg.refine.running.load() && reg.refine.finalV3;
    // Find pairs ahead of a run's passes or search belongs to the run; Find pairs on its own moves nothing.
    const bool runsFindPairs = reg.findPairs.running() && reg.findPairs.after != AfterFindPairs::nothing;
    if (reg.globalState == 0 && !(reg.batchBusy && (reg.passCounter > 0 || runsFindPairs)) && !finalRefine) return {};
    std::vector<JobProgressEntry> entries;
    reg.listProgress(entries);
    for (const char* title : {"Batch registration", "Global register", "Final Refine V3"})
        for (const JobProgressEntry& e : entries)
            if (std::string(e.title) == title) return e.detail.empty() ? e.title : std::string(e.title) + ", " + e.detail;
    return "Batch registration";
}

void keepParked(RegistrationPart& reg, int slot, const PoseMatrix& before)
{
    RegistrationJobRecords& records = jobRecords(reg);
    const std::uint64_t id = reg.app.cloudList.clouds[std::size_t(slot)].id;
    records.parkedFrom.emplace(id, before);  // parked twice in a run, it went from where it stood first
    records.parkedAt.take(reg.app.cloudList, id);
}

void forgetParked(const RegistrationPart& reg)
{
    RegistrationJobRecords& records = jobRecords(reg);
    records.parkedFrom.clear();
    records.parkedAt.clear();
}

std::string stateCellVerdicts(const RegistrationPart& reg, std::uint64_t id)
{
    std::vector<std::string> lines;
    const LengthText lengths = reg.app.shared.lengthText();
    if (const double moved = parkedMetres(reg, id); moved >= 0)
        lines.push_back(lengths.format("parked beside the block: moved %.2f m", moved));
    if (const std::int32_t cluster = ownHubCluster(reg, clustersAtTheirOwnHubs(reg), id); cluster >= 0)
        lines.push_back("solved at its own hub (cluster " + std::to_string(cluster) + "): not tied to the fixed cloud");
    const int slot = reg.app.cloudList.loadedSlotForId(id);
    const bool canMove = slot >= 0 && id != reg.fixedCloudId && reg.picked(id) &&
                         !reg.app.cloudList.clouds[std::size_t(slot)].locked;
    if (const std::string stage = canMove ? runStageStillGoing(reg) : std::string(); !stage.empty())
        lines.push_back("The run is still going (" + stage + "): this cloud may still move.");
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string parkedCloudsSentence(const RegistrationPart& reg)
{
    std::string names;
    std::size_t count = 0;
    for (const CloudSlot& slot : reg.app.cloudList.clouds)
        if (parkedMetres(reg, slot.id) >= 0) names += (count++ == 0 ? "" : ", ") + slot.name;
    if (count == 0) return {};
    return std::string("  Parked, as no pair joins ") + (count == 1 ? "it" : "them") + " to the fixed cloud: " + names + ".";
}

std::string searchFitsSentence(int count)
{
    return "  " + std::to_string(count) +
           " suspect cloud(s) fit the block where a fit of the search lays them: they are registered again from there.";
}

namespace {

// The clouds the run left not connected where it found them, each with its reason in the Clouds table, named:
// "  Left where the run found them, not connected (the Clouds table says why): a, b." ("it" for one); empty when
// none is.
std::string keptNotConnectedSentence(const RegistrationPart& reg)
{
    std::string names;
    std::size_t count = 0;
    for (const CloudSlot& slot : reg.app.cloudList.clouds)
        if (slot.octree && (reg.solveStateHere(slot.id) & 15) == 3 && reg.stateReasons.count(slot.id))
            names += (count++ == 0 ? "" : ", ") + slot.name;
    if (count == 0) return {};
    return std::string("  Left where the run found ") + (count == 1 ? "it" : "them") +
           ", not connected (the Clouds table says why): " + names + ".";
}

}  // namespace

void noteWhatTheRunLeftApart(RegistrationPart& reg)
{
    const CloudList& list = reg.app.cloudList;
    std::string added;
    std::size_t parked = 0;
    for (const auto& [id, from] : jobRecords(reg).parkedFrom) parked += parkedMetres(reg, id) >= 0;
    if (parked > 0)
        added += "  " + std::to_string(parked) +
                 " cloud(s) the solve could not attach were parked beside the block: drag each into place and use "
                 "Register and solve." +
                 parkedCloudsSentence(reg);
    added += keptNotConnectedSentence(reg);
    if (reg.onSearchFits > 0) added += searchFitsSentence(reg.onSearchFits);
    const std::set<std::int32_t> hubs = clustersAtTheirOwnHubs(reg);
    std::map<std::int32_t, std::string> groups;
    for (const CloudSlot& slot : list.clouds)
        if (const std::int32_t cluster = slot.octree ? ownHubCluster(reg, hubs, slot.id) : -1; cluster >= 0)
            groups[cluster] += (groups[cluster].empty() ? "" : ", ") + slot.name;
    for (const auto& [cluster, names] : groups)
        added += "  Cluster " + std::to_string(cluster) + " (" + names +
                 ") is solved at its own hub: no pair ties it to the fixed cloud, so it stands in no frame of the "
                 "fixed cloud's.";
    if (added.empty()) return;
    reg.solveNote += added;
    reg.app.shared.setStatus(reg.withSuspectCount(reg.solveNote));
}

}  // namespace zelt
