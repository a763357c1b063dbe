// The pose-graph solve of the picked clouds applied to them (one undo group), its revert, and the registration
// report.
#include "app/registration/part.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/control_points/control_points.h"
#include "scene/vr_shared.h"
#include "app/registration/job_records.h"
#include "app/registration/solve/run_verdicts.h"
#include "app/registration/solve/solve_inputs.h"
#include "app/registration/solve/solve_stage.h"
#include "cloud/cloud_bake.h"
#include "core/plural.h"
#include "platform/atomic_file.h"
#include "registration/pose_graph_driver.h"
#include "registration/reg_report.h"

namespace zelt {

PoseGraphInputs poseGraphInputs(const RegistrationPart& part, std::vector<int>& slots)
{
    const CloudList& list = part.app.cloudList;
    PoseGraphInputs in;
    in.settings = &part.settings;
    in.useGravity = part.params.useGravity;
    in.passCounter = part.passCounter;
    in.lengths = part.app.shared.lengthText();
    in.accepted = [&part](const RegPair& p) { return part.pairAccepted(p); };
    // A Global register ends with the groups no pair it can trust joins to the fixed cloud not connected, each
    // kept where the run found it; a Register and solve would call such a group solved at its hub.
    in.refuseBreakingJoins = part.globalState != 0;
    slots.clear();
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree || !part.picked(slot.id)) continue;
        SolveCloud c;
        c.id = slot.id;
        c.pose = slot.pose;
        c.locked = slot.locked;
        c.fixed = slot.id == part.fixedCloudId || slot.locked;
        const auto st = part.stations.find(slot.id);
        const auto pp = part.pairingPoses.find(slot.id);
        if (st != part.stations.end() && pp != part.pairingPoses.end()) {
            c.hasStation = true;
            c.station = transformPoint(inversePose(pp->second), st->second);
        }
        in.clouds.push_back(c);
        slots.push_back(int(i));
    }
    if (part.settings.useControlPoints) {
        // The Control points panel's accuracies and its blunder choice hold for this adjustment as for its own.
        const ControlPointsPart& panel = part.app.controlPointsPart;
        in.sigmaH = std::max(double(panel.cpSigmaH), 0.001);
        in.sigmaV = std::max(double(panel.cpSigmaV), 0.001);
        in.sigmaLink = std::max(double(panel.cpSigmaLink), 0.001);
        in.robustControl = panel.cpRobust;
        double origin[3] = {0, 0, 0};
        for (const CloudSlot& slot : list.clouds)
            if (slot.octree) {
                for (int a = 0; a < 3; ++a) origin[a] = slot.octree->cloudMin[a];
                break;
            }
        std::lock_guard lock(part.app.shared.controlPointsMutex);
        for (const ControlPoint& cp : part.app.shared.controlPoints) {
            if (!cp.used || !cp.hasKnown) continue;
            SolveControlPoint s;
            s.target = {cp.known.x - origin[0], cp.known.y - origin[1], cp.known.z - origin[2]};
            for (const ControlPointPick& pick : cp.picks) {
                const int slot = list.cloudIndexByPath(pick.cloudKey);
                const auto node = std::find(slots.begin(), slots.end(), slot);
                if (slot < 0 || node == slots.end()) continue;
                s.picks.push_back({std::int32_t(node - slots.begin()), {pick.position.x, pick.position.y, pick.position.z}});
            }
            if (!s.picks.empty()) in.controlPoints.push_back(std::move(s));
        }
    }
    return in;
}

namespace {

// How many clouds each cluster of a solve's states holds, the not connected ones left out.
std::map<std::int32_t, int> clusterSizes(const CloudMap<std::int32_t>& states)
{
    std::map<std::int32_t, int> sizes;
    for (const auto& [id, state] : states)
        if ((state & 15) != 3) ++sizes[state >> 4];
    return sizes;
}

}  // namespace

bool fixedCloudJoinedToNone(const CloudMap<std::int32_t>& states, std::uint64_t fixedCloudId)
{
    const auto fixed = states.find(fixedCloudId);
    return fixed != states.end() && (fixed->second & 15) != 3 && clusterSizes(states)[fixed->second >> 4] == 1;
}

std::int32_t placedBlockCluster(const CloudMap<std::int32_t>& states, std::uint64_t fixedCloudId)
{
    const auto fixed = states.find(fixedCloudId);
    if (fixed == states.end() || (fixed->second & 15) == 3) return -1;
    std::map<std::int32_t, int> sizes = clusterSizes(states);
    const std::int32_t own = fixed->second >> 4;
    if (sizes[own] > 1) return own;
    // A fixed cloud no pair joins is no block to fit the others to: the clouds solved together are, where their
    // hub holds them.
    std::int32_t largest = own;
    for (const auto& [cluster, size] : sizes)
        if (size > sizes.at(largest)) largest = cluster;
    return largest;
}

bool blockApartFromTheFixedCloud(const CloudMap<std::int32_t>& states, std::uint64_t fixedCloudId)
{
    const std::int32_t block = placedBlockCluster(states, fixedCloudId);
    return block >= 0 && block != states.at(fixedCloudId) >> 4;
}

void RegistrationPart::solvePoseGraph(AfterSolve after) { startPoseSolve(*this, poseSolveWork(*this, nullptr), after); }

void RegistrationPart::putPoseSolveIn(const PoseSolveWork& w, bool ownChange)
{
    CloudList& list = app.cloudList;
    const PoseGraphInputs& in = w.in;
    const PoseGraphOutcome& out = w.out;
    // The solve marks its pairs used or dropped whether or not it succeeds.
    for (std::size_t k = 0; k < w.pairs.size(); ++k) {
        const RegPair& solved = w.pairs[k];
        if (w.from[k] >= pairs.size() || pairs[w.from[k]].A != solved.A || pairs[w.from[k]].B != solved.B) continue;
        RegPair& p = pairs[w.from[k]];
        p.used = solved.used;
        p.residual_m = solved.residual_m;
        p.residual_deg = solved.residual_deg;
        p.graph_dropped = solved.graph_dropped;
        if (solved.graph_dropped) p.useOverride = 0;  // as the solve refuses a pair; a Use ticked meanwhile stays
    }
    cloudSolveState.clear();
    solvedUnchecked = false;
    stateReasons.clear();
    suspectForPinningOnly.clear();
    if (out.ok) {
        // The solves of one Register and solve, and of a Global register from its search's solve on, are one
        // change: one undo, and Revert, take the whole run back.
        if (runUndoGroup == 0) {
            preSolvePoses.clear();
            for (const SolveCloud& c : in.clouds) preSolvePoses[c.id] = c.pose;
            runUndoGroup = ++list.undoGroupCounter;
            forgetParked(*this);
        }
        list.undoGroup = runUndoGroup;
        if (ownChange) runUndoGroup = 0;
        for (std::size_t n = 0; n < in.clouds.size(); ++n) {
            cloudSolveState[in.clouds[n].id] = out.states[n];
            if (!out.moves[n]) continue;
            const int at = list.loadedSlotForId(in.clouds[n].id);
            CloudSlot& slot = list.clouds[std::size_t(at)];
            const PoseMatrix before = slot.pose;
            if (!slot.setPoseMatrix(out.poses[n])) continue;
            list.applyCloudTransform(at, false);
            list.pushCloudPoseUndo(at, before, "pose graph");
        }
        list.undoGroup = 0;
        solvedUnchecked = runUndoGroup != 0;  // a solve of a run: the landed check judges it before the run ends
        list.farCloudWarning.clear();
        StartPoses solved;
        for (const SolveCloud& c : in.clouds) solved.take(list, c.id);
        jobRecords(*this).solvedPlaces.assign(1, std::move(solved));
    }
    solveNote = out.note;
    std::fprintf(stderr, "[reg] %s\n", solveNote.c_str());
    app.shared.setStatus(solveNote);
}

std::int32_t RegistrationPart::solveStateHere(std::uint64_t id) const
{
    const auto s = cloudSolveState.find(id);
    if (s == cloudSolveState.end()) return -1;
    const std::int32_t low = s->second & 15;
    // A cloud is solved, or suspect, where the solve put it, and the hub of a cluster the fixed cloud does not
    // reach is held where the solve pinned it: moved since (parked beside the block, an undo of the run, a move
    // by hand), nothing is known of its new place.
    const bool heldWhereSolved = low == 2 || low == 4 || (low == 1 && id != fixedCloudId);
    if (heldWhereSolved && !jobRecords(*this).solvedHere(app.cloudList, id)) return -1;
    return s->second;
}

std::string RegistrationPart::withSuspectCount(const std::string& note) const
{
    int suspects = 0;
    for (const auto& [id, state] : cloudSolveState) suspects += (solveStateHere(id) & 15) == 4;
    if (suspects == 0) return note;
    char lead[96];
    std::snprintf(lead, sizeof lead, "%d cloud%s suspect, not reported solved (the Clouds table says why) -- ", suspects,
                  plural(suspects));
    return lead + note;
}

void RegistrationPart::revertLastSolve()
{
    CloudList& list = app.cloudList;
    // One group: one undo takes the whole revert back.
    list.undoGroup = ++list.undoGroupCounter;
    int moved = 0;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        CloudSlot& slot = list.clouds[i];
        const auto saved = preSolvePoses.find(slot.id);
        if (!slot.octree || saved == preSolvePoses.end()) continue;
        const PoseMatrix before = slot.pose;
        if (!slot.setPoseMatrix(saved->second)) continue;
        list.applyCloudTransform(int(i), false);
        list.pushCloudPoseUndo(int(i), before, "pose graph revert");
        ++moved;
    }
    list.undoGroup = 0;
    preSolvePoses.clear();
    cloudSolveState.clear();
    for (RegPair& p : pairs) {
        p.used = false;
        p.residual_m = 0;
        p.residual_deg = 0;
    }
    solveNote = "Pose graph: reverted -- " + std::to_string(moved) + " cloud(s) back where they were before the solve.";
    app.shared.setStatus(solveNote);
}

void RegistrationPart::writeRegReport(const std::string& path)
{
    const CloudList& list = app.cloudList;
    std::vector<ReportCloud> clouds;
    for (const CloudSlot& slot : list.clouds) {
        ReportCloud c;
        c.name = slot.name;
        c.path = slot.sourcePath;
        c.picked = slot.octree && picked(slot.id);
        c.fixed = slot.id == fixedCloudId;
        if (const std::int32_t state = solveStateHere(slot.id); state >= 0) {
            c.hasState = true;
            c.state = state;
        }
        if (auto st = stations.find(slot.id); st != stations.end()) {
            c.hasStation = true;
            c.station = st->second;
        }
        if (slot.octree)
            for (int a = 0; a < 3; ++a) c.origin[std::size_t(a)] = slot.octree->cloudMin[a];
        c.pose = slot.pose;
        clouds.push_back(std::move(c));
    }
    std::vector<ReportPair> rows;
    for (const RegPair& p : pairs) rows.push_back({cloudName(p.A), cloudName(p.B), &p, pairAccepted(p)});
    std::string error;
    if (!writeRegistrationReport(path, registrationReportText(clouds, rows, solveNote), error)) {
        std::fprintf(stderr, "[reg] report not written: %s\n", error.c_str());
        app.shared.setStatus("Cannot write " + path);
        return;
    }
    // The site map goes beside the table, under the table's name; where it cannot be written the table stands.
    std::filesystem::path map(path);
    map = map.extension() == ".svg" ? std::filesystem::path(path + ".svg") : map.replace_extension(".svg");
    const SiteMapInput site = siteMapInput();
    const SiteMapPicture picture = siteMapPicture(site, 900, 700, svgTextSize);
    const bool mapWritten = platform::replaceFileAtomically(map, siteMapSvg(site, picture), error);
    if (!mapWritten) std::fprintf(stderr, "[reg] site map not written: %s\n", error.c_str());
    // A later stage of the run may still move the clouds the report calls solved.
    const std::string stage = runStageStillGoing(*this);
    const std::string written =
        "Registration report written: " + path +
        (stage.empty() ? "" : " -- saved while the run was still going (" + stage + "): its clouds may still move.") +
        (mapWritten ? "" : " -- the site map " + map.string() + " could not be written.");
    // A run still going puts its own notes on the status line as its stages end, maybe the next frame: the log
    // keeps what this save said.
    std::fprintf(stderr, "[reg] %s\n", written.c_str());
    app.shared.setStatus(written);
}

}  // namespace zelt
