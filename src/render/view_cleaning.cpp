// The view's two cleaning tools: the noise filter turns the points far off the ground into the selection (live
// while its parameters or the section slab change), the subsample removes the surplus of the visible points as
// one delete. Both run on job threads that hold the cloud until their result lands here.
#include "render/desktop_view.h"

#include "core/plural.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

namespace zelt {

namespace {

// Compares slab by slab in list order, so the same slabs in another order count as different.
// finishNoise uses it to see whether the section has moved since the last noise run.
bool slabsDiffer(const std::vector<ClipSlab>& a, const std::vector<ClipSlab>& b)
{
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float x[5] = {a[i].normal.x, a[i].normal.y, a[i].normal.z, a[i].offset, a[i].halfThickness};
        const float y[5] = {b[i].normal.x, b[i].normal.y, b[i].normal.z, b[i].offset, b[i].halfThickness};
        for (int k = 0; k < 5; ++k)
            if (!(x[k] == y[k])) return true;  // a NaN differs from everything
    }
    return false;
}

// The listed points become the whole selection; indices past the points are passed by.
void selectListed(VrShared& shared, const LoadedOctree& cloud, const std::vector<std::uint32_t>& indices)
{
    {
        // assign drops the earlier selection and sizes the mask to this cloud, so marks left from
        // a cloud of another size cannot survive. The inner block gives the lock back before
        // selectableInRegion is called.
        std::lock_guard lock(shared.pointSelectionMutex);
        shared.pointSelectionMask.assign(cloud.points.size(), 0);
        for (const std::uint32_t i : indices)
            if (i < cloud.points.size()) shared.pointSelectionMask[i] = 1;
    }
    // The count is the length of the list, not a tally of the mask, so the two agree when the list
    // has no duplicates and no index past the points.
    shared.selectedPointCount = cappedSelectedCount(indices.size());
    selectableInRegion(shared, cloud);
    ++shared.selectionGeneration;
}

}  // namespace

// Returns the slabs of the same section that picking and invertSelection use, so a noise run works
// on the part of the cloud those tools can reach.
std::vector<ClipSlab> SpectatorView::sectionSlabsForJob(VrShared& shared, const LoadedOctree& cloud) const
{
    return pointClip(shared, cloud).slabs;
}

// Starts a run on the given cloud and remembers what it was started with. The preview path in
// finishNoise passes cancelFirst as false; with true, a run still under way is cancelled first.
void SpectatorView::startNoise(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, bool cancelFirst)
{
    if (!cloud || cloud->points.empty()) return;
    if (cancelFirst) noise.job.cancel();
    // params.algorithm is overwritten from noise.algorithm at each start, so a value set in params
    // alone has no effect here.
    noise.params.algorithm = std::uint32_t(noise.algorithm);
    // Stored before the start as the baseline for finishNoise. As it is kept even if the start is
    // refused, the same section does not ask for another run.
    noise.slabs = sectionSlabsForJob(shared, *cloud);
    noise.cloud = cloud;
    std::string error;
    if (!noise.job.start(cloud, noise.params, noise.slabs, shared.pointsGeneration.load(), &error,
                          {&shared.cloudPointsMutex, &shared.cloudPointsWrites}, shared.lengthText())) {
        noise.cloud.reset();
        noise.text = "Noise: " + error + ".";
        shared.setStatus(noise.text);
    }
    // Cleared after a refused start too; otherwise finishNoise would try again, and report the
    // error again, on each call.
    noise.rerun = false;
}

// Polls the job, so it has to be called repeatedly. The order matters: a changed cloud first
// disowns the old run, then a finished result lands, and last a new run starts if the preview
// needs one.
void SpectatorView::finishNoise(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    // The address of the point data serves as identity and is just compared here. Replaced or
    // reallocated points therefore count as a new cloud even when the cloud object is the same; a
    // missing or empty cloud gives null.
    const void* watched = cloud && !cloud->points.empty() ? static_cast<const void*>(cloud->points.data()) : nullptr;
    if (watched != noise.watched) {
        noise.job.cancel();
        noise.cloud.reset();
        noise.watched = watched;
        noise.rerun = false;
        noise.resultValid = false;
        noise.text.clear();
    }
    if (noise.job.done.load()) {
        NoiseResult result = noise.job.takeResult();
        // After a cloud change noise.cloud is empty, so a result that still arrives is taken from
        // the job and dropped. Its indices would otherwise mark unrelated points of the new cloud.
        const bool same = noise.cloud && noise.cloud == cloud;
        noise.cloud.reset();
        if (same) selectNoise(shared, cloud, result);
    }
    // With the live preview off nothing is started, but a pending rerun stays flagged and runs
    // once the preview is on again.
    if (!cloud || cloud->points.empty() || !noise.livePreview) return;
    // While a slab is dragged, one run finishes before the next is asked for. If a run started at
    // offset 1.0 and the slab now stands at 1.2, the landing result is shown first, then this
    // comparison flags a rerun with 1.2.
    if (noise.resultValid && !noise.job.running.load() && slabsDiffer(sectionSlabsForJob(shared, *cloud), noise.slabs))
        noise.rerun = true;
    if (noise.rerun) startNoise(shared, cloud, false);
}

// The cloud must be the one the job ran on, as finishNoise checks, because the result holds plain
// point indices. A failed run leaves the selection as it was and clears resultValid, which stops
// slab changes from asking for reruns.
void SpectatorView::selectNoise(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, NoiseResult& result)
{
    if (!result.error.empty()) {
        noise.resultValid = false;
        noise.text = "Noise: " + result.error + ".";
        shared.setStatus(noise.text);
        return;
    }
    selectListed(shared, *cloud, result.indices);
    char text[360];
    const std::size_t found = result.indices.size();
    // The format passes through lengthText before the numbers are filled in, so the conversions
    // must come back in the same order and of the same types. snprintf cuts a text longer than the
    // buffer.
    std::snprintf(text, sizeof text,
                  shared.lengthText()("Noise: %zu point%s selected (%u above, %u below) of %zu visible, in %.2f s%s. "
                                      "Ground grid %d x %d cells of %.2f m, %zu measured, ~%d points per cell.%s")
                      .c_str(),
                  found, plural(found), result.aboveCount, result.belowCount, std::size_t(result.visibleCount),
                  result.seconds, result.modelReused ? " (ground model reused)" : "", int(result.cols), int(result.rows),
                  double(result.cellSize), std::size_t(result.measuredCells), int(result.typicalPerCell),
                  result.typicalPerCell < 6 ? " Few points per cell: consider a larger cell." : "");
    // Emptied before the move, so noise.last keeps the figures of the run but not the point list.
    // The number found was read above for that reason.
    result.indices = {};
    noise.last = std::move(result);
    noise.resultValid = true;
    noise.text = text;
    shared.setStatus(noise.text);
}

// A second start while a job runs is ignored, where startNoise can cancel and begin again. The
// cloud is kept so that finishSubsample can tell whether the result still belongs to the one on
// view.
void SpectatorView::startSubsample(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    if (!cloud || cloud->points.empty() || subsample.job.running.load()) return;
    subsample.cloud = cloud;
    std::string error;
    if (!subsample.job.start(cloud, subsample.params, &error)) {
        subsample.cloud.reset();
        subsample.text = "Subsample: " + error + ".";
    } else {
        subsample.text = "Subsampling...";
    }
    shared.setStatus(subsample.text);
}

// Does nothing until the job is done, then takes the result and ends in one of four ways: dropped
// for another cloud, reported as an error, refused by editRefusal, or applied.
void SpectatorView::finishSubsample(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                    const std::string& editRefusal)
{
    if (!subsample.job.done.load()) return;
    SubsampleResult result = subsample.job.takeResult();
    // False when the cloud was switched during the run, and also after cancelSubsample, which
    // empties subsample.cloud. The result is then discarded without touching any point.
    const bool same = subsample.cloud && subsample.cloud == cloud;
    subsample.cloud.reset();
    if (!same) {
        subsample.text.clear();
        return;
    }
    if (!result.error.empty()) {
        subsample.text = "Subsample: " + result.error + ".";
    } else if (!editRefusal.empty()) {
        // The cloud was locked or hidden while the job ran: its points stay as they are.
        subsample.text = "Subsample: " + editRefusal + " Nothing was removed.";
    } else {
        // The removal borrows the selection: the surplus replaces whatever was selected, and
        // deleteSelectedPoints hides it as one batch. One undo thus brings back the whole
        // subsample, but not the earlier selection.
        selectListed(shared, *cloud, result.removed);
        if (!result.removed.empty()) deleteSelectedPoints(shared, cloud);
        // With 1000 visible points and 250 removed this gives 25.0. No visible points gives 0
        // instead of a division by zero.
        const double removedShare =
            result.visibleCount ? double(result.removed.size()) * 100.0 / double(result.visibleCount) : 0.0;
        const LengthText lengths = shared.lengthText();
        char text[400];
        if (subsample.params.mode == 1)
            std::snprintf(text, sizeof text,
                          lengths("Subsample (Keep edges, %.3f m / edges %.3f m): kept %zu of %zu visible points "
                                  "(%.1f%% removed) in %.1f s; %zu of %zu cells are edges, holding %zu points. Shift+Del "
                                  "undoes.")
                              .c_str(),
                          double(subsample.params.minDistance), double(subsample.params.edgeMinDistance),
                          std::size_t(result.keptCount), std::size_t(result.visibleCount), removedShare, result.seconds,
                          std::size_t(result.edgeCells), std::size_t(result.cells), std::size_t(result.edgePoints));
        else
            std::snprintf(text, sizeof text,
                          lengths("Subsample (Spatial, %.3f m): kept %zu of %zu visible points (%.1f%% removed) in %.1f "
                                  "s. Shift+Del undoes.")
                              .c_str(),
                          double(subsample.params.minDistance), std::size_t(result.keptCount),
                          std::size_t(result.visibleCount), removedShare, result.seconds);
        subsample.text = text;
    }
    shared.setStatus(subsample.text);
}

// Emptying subsample.cloud is what makes finishSubsample reject a result that still arrives after
// the cancel.
void SpectatorView::cancelSubsample()
{
    subsample.job.cancel();
    subsample.cloud.reset();
    subsample.text = "Subsample: cancelled.";
}

}  // namespace zelt
