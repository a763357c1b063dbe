/*
 * Picks the used pairs among the clouds not blamed, solves them on the calling thread and writes
 * poses, undo entries and residuals back in the same call. The solve works on local copies of the
 * pairs, and no pose is set until it has succeeded and the placed block has a cluster.
 */
#include "app/registration/solve_apart.h"

#include <set>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/job_records.h"
#include "app/registration/part.h"
#include "app/registration/solve_inputs.h"

namespace zelt {

int solveApartFromBlamed(RegistrationPart& reg, const std::vector<std::uint64_t>& blamed)
{
    return blamed.empty() ? 0 : solveAgainApartFrom(reg, blamed);
}

int solveAgainApartFrom(RegistrationPart& reg, const std::vector<std::uint64_t>& blamed)
{
    const std::set<std::uint64_t> apart(blamed.begin(), blamed.end());
    std::vector<RegPair> kept;
    // Runs in step with kept: when pair 1 of four is left out, from is {0, 2, 3}, and the
    // residuals of kept[1] go back to pair 2.
    std::vector<std::size_t> from;
    for (std::size_t k = 0; k < reg.pairs.size(); ++k) {
        const RegPair& p = reg.pairs[k];
        if (!p.used || apart.count(p.A) || apart.count(p.B)) continue;
        kept.push_back(p);
        from.push_back(k);
    }
    if (kept.empty()) return 0;
    std::vector<int> slots;
    // The blamed clouds are not taken out here, only their pairs were; slots[n] is the slot of
    // in.clouds[n].
    const PoseGraphInputs in = poseGraphInputs(reg, slots);
    PoseGraphOutcome solved;
    solveRegistrationGraph(in, kept, solved);
    if (!solved.ok) return 0;
    CloudMap<std::int32_t> states;
    for (std::size_t n = 0; n < in.clouds.size(); ++n) states[in.clouds[n].id] = solved.states[n];
    const std::int32_t fixedCluster = placedBlockCluster(states, reg.fixedCloudId);
    if (fixedCluster < 0) return 0;
    CloudList& list = reg.app.cloudList;
    // Outside a run the counter gives a new group number, so the poses moved below share one undo
    // step; setting the group to 0 after the loop ends it.
    list.undoGroup = reg.runUndoGroup != 0 ? reg.runUndoGroup : ++list.undoGroupCounter;
    int moved = 0;
    for (std::size_t n = 0; n < in.clouds.size(); ++n) {
        const std::int32_t state = solved.states[n];
        if (apart.count(in.clouds[n].id) || !solved.moves[n] || (state & 15) != 2 || (state >> 4) != fixedCluster) continue;
        CloudSlot& slot = list.clouds[std::size_t(slots[n])];
        const PoseMatrix before = slot.pose;
        // The old pose is read before this call overwrites it. A pose that is refused gets no undo
        // entry and is not counted.
        if (!slot.setPoseMatrix(solved.poses[n])) continue;
        list.applyCloudTransform(slots[n], false);
        list.pushCloudPoseUndo(slots[n], before, "pose graph");
        ++moved;
    }
    list.undoGroup = 0;
    if (moved == 0) return 0;
    list.farCloudWarning.clear();
    // The pairs left carry this solve's residuals; the solved clouds are solved where it put them.
    for (std::size_t k = 0; k < kept.size(); ++k) {
        RegPair& p = reg.pairs[from[k]];
        p.used = kept[k].used;
        p.residual_m = kept[k].residual_m;
        p.residual_deg = kept[k].residual_deg;
    }
    StartPoses placed;
    for (const SolveCloud& c : in.clouds) placed.take(list, c.id);
    jobRecords(reg).solvedPlaces.assign(1, std::move(placed));
    return moved;
}

}  // namespace zelt
