/*
 * Finds overlapping pairs of batch clouds that lie far apart in the graph of used pairs and
 * appends them to the registration's pair list. startCloseLoops gathers the clouds and the scoring
 * limits, closeLoopsDone is called frame by frame to sample them and run the scoring job, and
 * addPairsThatCloseLoops turns the scores into listed pairs. The keys, the samples and the indices
 * in the found pairs all count by the same place in the batch. Clouds are looked up again by id in
 * the later steps, since one may be closed while the frames go on.
 */
#include "app/registration/batch/close_loops.h"

#include <array>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "app/registration/station_estimate.h"
#include "cloud/cloud_bake.h"
#include "core/plural.h"
#include "registration/batch_graph.h"
#include "scene/vr_shared.h"

namespace zelt {

bool startCloseLoops(RegistrationPart& reg)
{
    const double started = steadySeconds();
    const CloudList& list = reg.app.cloudList;
    const std::vector<int> slots = batchCloudSlots(reg);
    // Leaving here, before reg.closeLoops is touched, keeps the stage as it was.
    if (slots.size() < 3) return false;
    auto work = std::make_shared<CloseLoopsWork>();
    work->groups = scanKindGroups(reg, slots);
    for (int i : slots) work->keys.push_back(list.clouds[std::size_t(i)].id);
    work->samples.resize(slots.size());
    ScoreParams& sp = work->params;
    // A setting of 0.05 or less falls back to 0.05: 0.03 becomes 0.05, while 0.2 stays 0.2.
    sp.voxel = reg.settings.overlapVoxel > 0.05f ? reg.settings.overlapVoxel : 0.05;
    sp.minOverlap = reg.settings.minOverlap;
    sp.radius = 35;
    sp.maxPairsPerCloud = 1000;
    sp.radiusFactor = 0;
    sp.minPairsPerCloud = 0;
    // The pointer leads into the work itself, so it holds for as long as the work does. A copy of
    // the work would still point at the groups of the first one.
    if (reg.settings.indoorOutdoorApart) sp.groups = &work->groups;
    CloseLoopsStage& stage = reg.closeLoops;
    // The reset has to come first, as it would wipe the start time, the count and the work set
    // below it.
    stage = CloseLoopsStage{};
    stage.onPool.begin(started, slots.size());
    stage.work = std::move(work);
    return true;
}

namespace {

void scoreOverlaps(CloseLoopsWork& w)
{
    // These entries hold bare pointers into w.samples, so the samples must not change while the
    // pairs are scored. A cloud without a sample still takes its place with a count of 0, which
    // keeps the found indices in step with the keys.
    std::vector<ScoreCloud> clouds(w.samples.size());
    for (std::size_t b = 0; b < w.samples.size(); ++b) {
        clouds[b].key = w.keys[b];
        clouds[b].points = w.samples[b].data();
        // Three floats make a point: 240,000 floats count as 80,000 points.
        clouds[b].count = w.samples[b].size() / 3;
    }
    scorePairs(clouds, w.params, w.found, nullptr, nullptr);
}

}  // namespace

bool closeLoopsDone(RegistrationPart& reg)
{
    const std::shared_ptr<CloseLoopsWork> work = reg.closeLoops.work;
    // Each cloud where it stands now (a cloud closed meanwhile gives no sample).
    const auto sampleNext = [&](std::size_t k) {
        const int slot = reg.app.cloudList.loadedSlotForId(work->keys[k]);
        if (slot >= 0) work->samples[k] = sampleCloud(reg.app, slot, kPairFinderSample);
    };
    // The job holds its own reference to the work and so does not depend on the stage keeping it.
    // The sampler captures locals by reference and is valid only during this call.
    return reg.closeLoops.onPool.frame(
        reg, sampleNext, [work](const std::atomic<std::uint8_t>&) { scoreOverlaps(*work); }, "close loops");
}

std::size_t addPairsThatCloseLoops(RegistrationPart& reg)
{
    CloseLoopsStage& stage = reg.closeLoops;
    const CloseLoopsStage ended = takeEndedStage(stage, reg);
    if (reg.passCounter <= 0 || !ended.onPool.jobStarted) return 0;  // cancelled, or the job could not start
    const PoolStage& ran = ended.onPool;
    std::fprintf(stderr,
                 "[reg] close loops scored %zu clouds in %.1f s (%d frames, longest frame gap %.0f ms, the stage's own "
                 "share of a frame at most %.0f ms)\n",
                 ended.work->keys.size(), ran.gaps.seconds(), ran.gaps.frames, ran.gaps.longest * 1000.0,
                 ran.longestOwnShare * 1000.0);
    CloudList& list = reg.app.cloudList;
    // Built once, before any pair is added, so new pairs do not shorten the hops of later
    // candidates: two candidates across the same long loop can both be listed.
    std::vector<CloudEdge> used;
    for (const RegPair& p : reg.pairs)
        if (p.used && reg.pairAccepted(p)) used.push_back({p.A, p.B});
    std::size_t added = 0;
    for (const ScoredPair& c : ended.work->found) {
        const std::uint64_t a = ended.work->keys[std::size_t(c.first)], b = ended.work->keys[std::size_t(c.second)];
        const int ia = list.loadedSlotForId(a), ib = list.loadedSlotForId(b);
        if (ia < 0 || ib < 0) continue;  // closed meanwhile
        if (findPairIndex(reg.pairs, a, b) >= 0) continue;
        // With used pairs A-B, B-C and C-D, the candidate A-D is three hops apart and goes on,
        // while A-C with two is skipped.
        if (pairHops(used, a, b) < 3) continue;
        const CloudSlot& sa = list.clouds[std::size_t(ia)];
        const CloudSlot& sb = list.clouds[std::size_t(ib)];
        RegPair p;
        p.A = a;
        p.B = b;
        p.overlap = c.overlap;
        std::array<double, 3> stationA{}, stationB{};
        // The distance between the stations needs both scanner positions; if either is unknown,
        // the distance from the scoring stands in.
        p.station_dist_m = list.scannerPositionWorld(ia, stationA) && list.scannerPositionWorld(ib, stationB)
                               ? pointDistance(stationA, stationB)
                               : c.distance;
        // The relative pose and both cloud poses are taken from the slots as they stand now, not
        // as they were when sampled, so the three agree with each other.
        p.foundPose = relativePose(sa.pose, sb.pose);
        p.poseA = sa.pose;
        p.poseB = sb.pose;
        reg.pairs.push_back(p);
        ++added;
    }
    if (added == 0) return 0;
    // Appended, so that the text already in the note stays in front of it.
    reg.solveNote += "  Close loops: " + std::to_string(added) + " pair" + plural(added) +
                     " that close a long loop added for the next pass.";
    reg.app.shared.setStatus(reg.solveNote);
    return added;
}

void closeLoopsProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share)
{
    const PoolStage& onPool = reg.closeLoops.onPool;
    std::snprintf(text, size, "close loops: %zu / %zu clouds", onPool.sampled, onPool.toSample);
    // The share follows the sampling alone, 5 of 20 clouds giving 0.25, so it can stand at 1 while
    // the overlaps are still being scored.
    share = onPool.toSample == 0 ? 0.0f : float(onPool.sampled) / float(onPool.toSample);
}

}  // namespace zelt
