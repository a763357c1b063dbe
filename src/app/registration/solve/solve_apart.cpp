/*
 * Copies the used pairs among the clouds not blamed into a PoseSolveWork, solves on that copy and
 * lands the result in the registration. The solve is handed the work's own inputs, pairs and
 * outcome, so the poses and pairs of the registration change in putSolveApartIn alone. Blamed
 * clouds lose their pairs but can still be nodes of the graph, which is why the landing skips them
 * by id.
 */
#include "app/registration/solve/solve_apart.h"

#include <set>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/job_records.h"
#include "app/registration/part.h"
#include "app/registration/solve/solve_inputs.h"
#include "app/registration/solve/solve_stage.h"
#include "registration/pairs_off_their_loops.h"

namespace zelt {

int solveApartFromBlamed(RegistrationPart& reg, const std::vector<std::uint64_t>& blamed)
{
    return blamed.empty() ? 0 : solveAgainApartFrom(reg, blamed);
}

// The list goes in by address even when it is empty: a null pointer would make poseSolveWork take
// the unused pairs too.
bool anyPairOffTheLoops(const RegistrationPart& reg, const std::vector<std::uint64_t>& blamed)
{
    const std::shared_ptr<PoseSolveWork> work = poseSolveWork(reg, &blamed);
    if (!work) return false;
    PoseGraphOutcome standing;
    standing.ok = true;
    for (const SolveCloud& c : work->in.clouds) standing.poses.push_back(c.pose);
    // Judged on the pairs' own fits, as the solve without them judges them.
    for (RegPair& p : work->pairs) p.relPose = pairFittedRelPose(p);
    // The result is tested as an index into the work's pairs: 0 already names a pair, a negative
    // number names none.
    return pairFarthestOffTheLoops(work->in, work->pairs, standing) >= 0;
}

int solveAgainApartFrom(RegistrationPart& reg, const std::vector<std::uint64_t>& blamed)
{
    const std::shared_ptr<PoseSolveWork> work = poseSolveWork(reg, &blamed);
    if (!work) return 0;
    reg.solvePoses(work->in, work->pairs, work->out);
    return putSolveApartIn(reg, *work, blamed);
}

int putSolveApartIn(RegistrationPart& reg, const PoseSolveWork& w, const std::vector<std::uint64_t>& blamed)
{
    const std::set<std::uint64_t> apart(blamed.begin(), blamed.end());
    const PoseGraphInputs& in = w.in;
    const PoseGraphOutcome& solved = w.out;
    if (!solved.ok) return 0;
    CloudMap<std::int32_t> states;
    for (std::size_t n = 0; n < in.clouds.size(); ++n) states[in.clouds[n].id] = solved.states[n];
    const std::int32_t fixedCluster = placedBlockCluster(states, reg.fixedCloudId);
    if (fixedCluster < 0) return 0;
    CloudList& list = reg.app.cloudList;
    list.undoGroup = reg.runUndoGroup != 0 ? reg.runUndoGroup : ++list.undoGroupCounter;
    int moved = 0;
    for (std::size_t n = 0; n < in.clouds.size(); ++n) {
        const std::int32_t state = solved.states[n];
        // A state packs two numbers: 50 is 3 * 16 + 2, so its low four bits give 2 and its cluster
        // is 3. Such a cloud moves only if the placed block is cluster 3 as well.
        if (apart.count(in.clouds[n].id) || !solved.moves[n] || (state & 15) != 2 || (state >> 4) != fixedCluster) continue;
        const int at = list.loadedSlotForId(in.clouds[n].id);
        CloudSlot& slot = list.clouds[std::size_t(at)];
        const PoseMatrix before = slot.pose;
        if (!slot.setPoseMatrix(solved.poses[n])) continue;
        list.applyCloudTransform(at, false);
        list.pushCloudPoseUndo(at, before, "pose graph");
        ++moved;
    }
    list.undoGroup = 0;
    // With nothing moved, the pairs' residuals, the warning and the recorded places stay as they
    // were.
    if (moved == 0) return 0;
    list.farCloudWarning.clear();
    // The pairs left carry this solve's residuals; the solved clouds are solved where it put them.
    for (std::size_t k = 0; k < w.pairs.size(); ++k) {
        if (w.from[k] >= reg.pairs.size()) continue;
        RegPair& p = reg.pairs[w.from[k]];
        // The index alone could name another pair if reg.pairs changed after the copy was taken,
        // so both cloud ids must match before anything is written.
        if (p.A != w.pairs[k].A || p.B != w.pairs[k].B) continue;
        p.used = w.pairs[k].used;
        p.residual_m = w.pairs[k].residual_m;
        p.residual_deg = w.pairs[k].residual_deg;
    }
    StartPoses placed;
    for (const SolveCloud& c : in.clouds) placed.take(list, c.id);
    // Replaces the whole list with one entry, which is taken over every node, the blamed and
    // unmoved clouds included.
    jobRecords(reg).solvedPlaces.assign(1, std::move(placed));
    return moved;
}

}  // namespace zelt
