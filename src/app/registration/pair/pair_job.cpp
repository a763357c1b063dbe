// The Pair method's job: its start on the selected cloud against the Reference, the per-frame step that takes
// its log and result, and Apply to cloud (the moving cloud's bundle carried along, one undo group).
#include "app/registration/part.h"
#include "core/plural.h"

#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

namespace zelt {

void RegistrationPart::startPairRegistration(bool coarse, bool fine)
{
    CloudList& list = app.cloudList;
    const int n = int(list.clouds.size());
    const int moving = list.selectedCloud;
    if (moving < 0 || moving >= n || moving == pairReference || pairReference < 0 || pairReference >= n) return;
    const CloudSlot& ref = list.clouds[std::size_t(pairReference)];
    const CloudSlot& mov = list.clouds[std::size_t(moving)];
    if (!ref.octree || !mov.octree || pairJob.isRunning()) return;
    params.doCoarse = coarse;
    params.doFine = fine;
    RegParams job = params;
    job.lengths = app.shared.lengthText();
    // The pipeline tests its poses against what each scanner saw: it is given the scanners (the station record,
    // else the station the pair finder estimated) so that it can stand each cloud on its own.
    if (!job.useIcp && !job.globalSearch) {
        job.hasReferenceStation = list.scannerPositionWorld(pairReference, job.referenceStation) ||
                                  stationNow(ref.id, job.referenceStation);
        job.hasMovingStation = list.scannerPositionWorld(moving, job.movingStation) || stationNow(mov.id, job.movingStation);
    }
    pairLog.clear();
    pairPending = false;
    pairStartError.clear();
    pairReferenceId = ref.id;
    pairMovingId = mov.id;
    pairMovingPoseAtStart = mov.pose;
    const std::shared_ptr<LoadedOctree> a = ref.octree, b = mov.octree;
    std::vector<std::shared_ptr<LoadedOctree>> held = list.collectHiddenPointClouds(a, b);
    try {
        pairJob.start(*a, *b, job);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[reg] the pair job could not start: %s\n", e.what());
        pairStartError = "The registration could not start.";
    }
    list.rehideFilteredPoints(held);
}

void RegistrationPart::pairJobPump()
{
    for (std::string& line : pairJob.takeLog())
        if (pairLog.size() < 2000) pairLog.push_back(std::move(line));
    if (pairJob.hasResult()) {
        pairResult = pairJob.takeResult();
        pairPending = true;
    }
    pairJob.reap();
}

void RegistrationPart::applyPairResult()
{
    CloudList& list = app.cloudList;
    const int m = list.loadedSlotForId(pairMovingId);
    if (m < 0) return;
    CloudSlot& slot = list.clouds[std::size_t(m)];
    // The result is a change from the pose the cloud had when the job started: a cloud moved since would be
    // carried off by it.
    for (std::size_t k = 0; k < 16; ++k)
        if (std::fabs(slot.pose[k] - pairMovingPoseAtStart[k]) > 1e-9) {
            app.shared.setStatus("The cloud moved since the registration started -- register it again.");
            return;
        }
    const PoseMatrix kept = slot.pose;
    list.undoGroup = ++list.undoGroupCounter;
    double values[12];
    for (int i = 0; i < 9; ++i) values[i] = pairResult.pose.r[std::size_t(i)];
    for (int i = 0; i < 3; ++i) values[9 + i] = pairResult.pose.t[std::size_t(i)];
    list.applyRegistrationPose(m, values);
    if (list.loadedSlotForId(pairReferenceId) >= 0) {
        std::vector<std::uint64_t> carried;
        const int locked = list.moveBundleWith(m, pairReferenceId, kept, nullptr, &carried, "bundle carried");
        list.undoGroup = 0;
        const std::size_t c = carried.size();
        char text[200];
        if (locked > 0) {
            std::snprintf(text, sizeof text, "Registration applied; %zu bundle member%s carried along, %d locked left where %s.",
                          c, plural(c), locked, plural(locked, "it was", "they were"));
            app.shared.setStatus(text);
        } else if (c > 0) {
            std::snprintf(text, sizeof text, "Registration applied; %zu bundle member%s carried along.", c, plural(c));
            app.shared.setStatus(text);
        }
    } else {
        list.undoGroup = 0;
    }
    pairPending = false;
}

}  // namespace zelt
