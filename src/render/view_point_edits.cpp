// Deleting points of the current cloud, the delete's undo and redo, deletes of listed points of any cloud,
// and the selection inverted. Each edit hides or restores points in memory, then sends the changed ones to the
// view's GPU copy and hands them to the VR session.
#include "render/desktop_view.h"

#include "cloud/loaded_octree.h"
#include "core/parallel.h"
#include "render/vr_point_dirty.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

namespace zelt {
namespace {

// A hidden point stays in the array with NaN coordinates, so indices remain stable. NaN is unequal
// even to itself, hence the std::isnan tests on x throughout these edits.
constexpr float kHidden = std::numeric_limits<float>::quiet_NaN();

// Saves the position before overwriting it, one index to three floats, so entry e has its position
// at 3 * e. The point must not be hidden already, or NaN would be saved and an undo could not
// bring it back.
void hidePoint(OctPoint& p, std::vector<std::uint32_t>& indices, std::vector<float>& positions, std::uint32_t index)
{
    indices.push_back(index);
    positions.insert(positions.end(), {p.x, p.y, p.z});
    p.x = p.y = p.z = kHidden;
}

// Gives the newest batch: of 10 entries a count of 3 yields entries 7 to 9, and too large a count
// yields the whole list. The span points into the list and must be used before the list grows or
// shrinks.
std::span<const std::uint32_t> lastEntries(const std::vector<std::uint32_t>& list, std::uint64_t count)
{
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, list.size()));
    return std::span<const std::uint32_t>(list).subspan(list.size() - n);
}

// Takes pointSelectionMutex itself. deleteSelectedPoints already holds it in its main path and
// therefore repeats these steps instead of calling this.
void clearSelection(VrShared& shared)
{
    std::lock_guard lock(shared.pointSelectionMutex);
    std::fill(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), std::uint8_t(0));
    shared.selectedPointCount = 0;
    ++shared.selectionGeneration;
}

}  // namespace

// Workers hide the marked points and collect them apart; the results are then joined to the
// history as one batch. Without a cloud just the selection is cleared.
void SpectatorView::deleteSelectedPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    if (!cloud) {
        clearSelection(shared);
        return;
    }
    PointEditHistory& h = pointEdits.current;
    std::uint64_t deleted = 0;
    {
        // The selection lock is taken before the points lock. Code that needs both must keep this
        // order, or two threads could wait on each other.
        std::lock_guard lock(shared.pointSelectionMutex);
        // The mask may be shorter than the cloud; points beyond it count as unselected.
        const std::uint64_t n = std::min<std::uint64_t>(cloud->points.size(), shared.pointSelectionMask.size());
        const std::uint64_t threads = parallelWorkerCount(n);
        // One pair of lists per chunk lets the workers append without a lock. Joining them in
        // chunk order below keeps each index beside its own position.
        std::vector<std::vector<std::uint32_t>> chunkIndices(threads);
        std::vector<std::vector<float>> chunkPositions(threads);
        const auto points = lockPointsForEdit(shared);
        parallelFor(n, threads, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t i = begin; i < end; ++i) {
                OctPoint& p = cloud->points[i];
                // Points already hidden are passed over, so the batch size counts real changes and
                // the saved positions are real ones.
                if (shared.pointSelectionMask[i] && !std::isnan(p.x))
                    hidePoint(p, chunkIndices[chunk], chunkPositions[chunk], std::uint32_t(i));
            }
        });
        for (const auto& c : chunkIndices) deleted += c.size();
        if (deleted > 0) {
            h.deleteIndices.reserve(h.deleteIndices.size() + deleted);
            h.deleteSavedPositions.reserve(h.deleteSavedPositions.size() + 3 * deleted);
            for (std::size_t c = 0; c < threads; ++c) {
                h.deleteIndices.insert(h.deleteIndices.end(), chunkIndices[c].begin(), chunkIndices[c].end());
                h.deleteSavedPositions.insert(h.deleteSavedPositions.end(), chunkPositions[c].begin(),
                                              chunkPositions[c].end());
            }
        }
        // The selection is cleared under the same lock even if no point was hidden, for example
        // when the marked ones were hidden before.
        std::fill(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), std::uint8_t(0));
        shared.selectedPointCount = 0;
        ++shared.selectionGeneration;
    }
    // Nothing hidden means no empty batch in the history, and the redo lists survive.
    if (deleted == 0) return;
    classCountsValid = false;
    h.deleteBatchSizes.push_back(deleted);
    h.deleteRedoIndices.clear();
    h.deleteRedoPositions.clear();
    h.deleteRedoBatchSizes.clear();
    h.pointsEdited = true;
    const auto batch = lastEntries(h.deleteIndices, deleted);
    refreshCloudIdx(cloud, batch);
    markPointsDirty(shared, cloud->points.size(), batch, false);
}

// Restores the last batch and moves it to the redo lists. With 500 entries and a last batch of
// 120, start is 380 and the saved positions begin at float 1140.
void SpectatorView::undoPointDelete(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    PointEditHistory& h = pointEdits.current;
    if (!cloud || h.deleteBatchSizes.empty()) return;
    const std::uint64_t a = std::min<std::uint64_t>(h.deleteBatchSizes.back(), h.deleteIndices.size());
    const std::uint64_t start = h.deleteIndices.size() - a;
    {
        const auto points = lockPointsForEdit(shared);
        restoreCroppedPoints(cloud->points, h.deleteIndices, h.deleteSavedPositions, start, a);
    }
    h.pointsEdited = true;
    // A span into deleteIndices, so the refresh, the marking and the copy to the redo list must
    // come before the resize below.
    const auto batch = lastEntries(h.deleteIndices, a);
    refreshCloudIdx(cloud, batch);
    markPointsDirty(shared, cloud->points.size(), batch, false);
    h.deleteRedoIndices.insert(h.deleteRedoIndices.end(), batch.begin(), batch.end());
    // Capped in case fewer positions than indices are stored; the iterator below then cannot start
    // past the end.
    const std::size_t positionsStart = std::min<std::size_t>(h.deleteSavedPositions.size(), 3 * start);
    h.deleteRedoPositions.insert(h.deleteRedoPositions.end(), h.deleteSavedPositions.begin() + std::ptrdiff_t(positionsStart),
                                 h.deleteSavedPositions.end());
    h.deleteIndices.resize(start);
    h.deleteSavedPositions.resize(positionsStart);
    h.deleteRedoBatchSizes.push_back(a);
    h.deleteBatchSizes.pop_back();
    classCountsValid = false;
}

// redoHiddenBatch works on both sets of lists, after which the batch sits at the tail of the
// delete history again. That is why the last k entries are the ones to send.
void SpectatorView::redoPointDelete(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    PointEditHistory& h = pointEdits.current;
    if (!cloud || h.deleteRedoBatchSizes.empty()) return;
    classCountsValid = false;
    std::uint64_t k = 0;
    {
        const auto points = lockPointsForEdit(shared);
        k = redoHiddenBatch(cloud->points, h.deleteRedoIndices, h.deleteRedoPositions, h.deleteRedoBatchSizes,
                            h.deleteIndices, h.deleteSavedPositions, h.deleteBatchSizes);
    }
    if (k == 0) return;
    h.pointsEdited = true;
    const auto batch = lastEntries(h.deleteIndices, k);
    refreshCloudIdx(cloud, batch);
    markPointsDirty(shared, cloud->points.size(), batch, false);
}

// Works on any cloud and leaves the selection alone. Indices past the end are skipped, and a
// repeated one is found hidden the second time: {7, 7, 3} hides two points and returns 2.
std::uint64_t SpectatorView::deleteListedPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                                std::uint64_t cloudId, bool isCurrent,
                                                std::span<const std::uint32_t> indices)
{
    if (!cloud) return 0;
    std::vector<std::uint32_t> hidden;
    std::vector<float> positions;
    {
        const auto points = lockPointsForEdit(shared);
        for (const std::uint32_t i : indices)
            if (i < cloud->points.size() && !std::isnan(cloud->points[i].x)) hidePoint(cloud->points[i], hidden, positions, i);
    }
    if (hidden.empty()) return 0;
    // The current cloud's history is live in pointEdits.current; another cloud's is kept in a
    // stash under its id, so its undo does not mix with this one.
    PointEditHistory* h = &pointEdits.current;
    if (!isCurrent) {
        h = pointEdits.stashFor(cloudId);
        if (!h) return 0;  // a cloud id of 0 has no stash
    }
    h->deleteIndices.insert(h->deleteIndices.end(), hidden.begin(), hidden.end());
    h->deleteSavedPositions.insert(h->deleteSavedPositions.end(), positions.begin(), positions.end());
    h->deleteBatchSizes.push_back(hidden.size());
    h->deleteRedoIndices.clear();
    h->deleteRedoPositions.clear();
    h->deleteRedoBatchSizes.clear();
    h->pointsEdited = true;
    // The listed order need not be ascending: the refresh then sends the whole cloud.
    std::vector<std::uint32_t> sorted = hidden;
    // The history above keeps the listed order, because its positions follow that order. The
    // sorted copy is for the refresh.
    std::sort(sorted.begin(), sorted.end());
    refreshCloudIdx(cloud, sorted);
    // Class counts and VR marks are touched for the current cloud only.
    if (isCurrent) {
        classCountsValid = false;
        markPointsDirty(shared, cloud->points.size(), sorted, false);
    }
    return hidden.size();
}

// Brings back chosen deletes of a stashed cloud. The entries are places in the stash's delete
// list, not point indices. Returns the number of points that reappeared.
std::uint64_t SpectatorView::restoreStashedDeletes(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                                   std::uint64_t cloudId, std::span<const std::uint64_t> entries)
{
    PointEditStash* s = pointEdits.findStash(cloudId);
    if (!cloud || !s || entries.empty()) return 0;
    // Limits the work to entries that have both an index and a full position. Marking by byte
    // makes repeated entries harmless and drops those out of range.
    const std::size_t len = std::min(s->deleteSavedPositions.size() / 3, s->deleteIndices.size());
    std::vector<std::uint8_t> marked(len, 0);
    for (const std::uint64_t e : entries)
        if (e < len) marked[std::size_t(e)] = 1;
    std::vector<std::uint64_t> sizes;
    std::size_t at = 0;
    // Batch sizes are recounted without the marked entries. Batches {3, 2} with entries 0 and 4
    // marked become {2, 1}; with 0, 1 and 2 marked they become {2}, as an emptied batch would make
    // an undo that does nothing.
    for (const std::uint64_t b : s->deleteBatchSizes) {
        std::uint64_t kept = 0;
        for (std::uint64_t k = 0; k < b && at < len; ++k, ++at) kept += marked[at] ? 0 : 1;
        if (kept) sizes.push_back(kept);
    }
    // Entries that no batch covers form a last batch of their own, so the sizes add up to the
    // entries kept.
    std::uint64_t tail = 0;
    for (; at < len; ++at) tail += marked[at] ? 0 : 1;
    if (tail) sizes.push_back(tail);
    std::vector<std::uint32_t> back;
    std::size_t out = 0;
    auto points = lockPointsForEdit(shared);
    // Compacts both lists in place: out does not run ahead of e, so no unread entry is
    // overwritten. A marked entry whose point is visible or out of range leaves the list without
    // changing the cloud.
    for (std::size_t e = 0; e < len; ++e) {
        const std::uint32_t index = s->deleteIndices[e];
        const float* saved = s->deleteSavedPositions.data() + 3 * e;
        if (!marked[e]) {
            s->deleteIndices[out] = index;
            std::copy(saved, saved + 3, s->deleteSavedPositions.data() + 3 * out);
            ++out;
        } else if (index < cloud->points.size() && std::isnan(cloud->points[index].x)) {
            OctPoint& p = cloud->points[index];
            p.x = saved[0];
            p.y = saved[1];
            p.z = saved[2];
            back.push_back(index);
        }
    }
    s->deleteIndices.resize(out);
    s->deleteSavedPositions.resize(3 * out);
    s->deleteBatchSizes = std::move(sizes);
    points.unlock();
    // Even when no point reappears, the marked entries are gone from the stash by now.
    if (back.empty()) return 0;
    std::sort(back.begin(), back.end());
    s->pointsEdited = true;
    refreshCloudIdx(cloud, back);
    return back.size();
}

// Flips the mask for points that are visible and inside the section. The rest end up unselected,
// so inverting twice does not bring back a selected point that lies outside the section.
void SpectatorView::invertSelection(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    if (!cloud || cloud->points.empty()) return;
    const PointSection section = pointClip(shared, *cloud);
    std::uint64_t selected = 0;
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        const std::uint64_t n = cloud->points.size();
        // resize keeps the existing marks, which the inversion needs, and adds new ones as
        // unselected.
        shared.pointSelectionMask.resize(n, 0);
        // Each chunk counts locally and adds to the atomic once, which avoids contention on every
        // point.
        std::atomic<std::uint64_t> total{0};
        parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            std::uint64_t count = 0;
            for (std::uint64_t i = begin; i < end; ++i) {
                const OctPoint& p = cloud->points[i];
                std::uint8_t& m = shared.pointSelectionMask[i];
                // The old mark is read on the right before the new one is stored: a visible point
                // in the section goes from 1 to 0 or from 0 to 1.
                m = (!std::isnan(p.x) && section.contains({p.x, p.y, p.z}) && !m) ? 1 : 0;
                count += m;
            }
            total += count;
        });
        selected = total.load();
        shared.selectedPointCount = cappedSelectedCount(selected);
    }
    selectableInRegion(shared, *cloud);
    {
        // The generation rises after selectableInRegion has run, so whoever watches it is told
        // once the mask and count are settled.
        std::lock_guard lock(shared.pointSelectionMutex);
        ++shared.selectionGeneration;
    }
    // Reads the shared count rather than the local tally, so the message follows the cap and
    // whatever selectableInRegion left there.
    shared.setStatus("Selection inverted: " + std::to_string(shared.selectedPointCount) +
                     " visible point(s) now selected.");
}

}  // namespace zelt
