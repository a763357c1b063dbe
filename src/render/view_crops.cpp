// Crops of the current cloud through the view: drawn over the last frame, read back from storage, undone,
// redone and lifted. The points change in memory first; the changed ones then go to the GPU and to VR.
#include "render/desktop_view.h"

#include "cloud/loaded_octree.h"
#include "render/crop_edits.h"
#include "render/view_targets.h"
#include "render/vr_point_dirty.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <glm/mat4x4.hpp>

namespace zelt {
namespace {

// Flattens column by column, so m[3][0], the x translation, lands at index 12. Narrowing to float
// happens here, after the matrix products were done in double, which keeps large file coordinates
// from losing precision earlier.
std::array<float, 16> toFloats(const glm::dmat4& m)
{
    std::array<float, 16> out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[std::size_t(4 * c + r)] = float(m[c][r]);
    return out;
}

// Reads the same column-first layout that applyCrop writes into CropRecord::fileToClip; the two
// loops must change together.
glm::dmat4 fromRecord(const std::array<double, 16>& a)
{
    glm::dmat4 m(1.0);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m[c][r] = a[std::size_t(4 * c + r)];
    return m;
}

long long msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

// The outline is a flat list of x, y pairs, hence the halving: 5 floats make 2 corners and are
// refused, 6 make a triangle. The comparisons also turn away a NaN view size.
bool recordUsable(const CropRecord& r) { return r.outline.size() / 2 >= 3 && r.viewWidth > 0 && r.viewHeight > 0; }

}  // namespace

// Returns the number of points hidden, with 0 for refused input or a crop that hit nothing;
// neither leaves a record. The outline is in pixels of the last frame, whose size and matrix are
// used to test the points.
std::uint64_t SpectatorView::applyCrop(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                       std::span<const glm::vec2> outline, bool hideInside, const glm::dmat4& fileToView)
{
    const ViewTargets& t = gpu_.targets();
    if (!cloud || outline.size() < 3 || t.width <= 0 || t.height <= 0 || cloud->points.empty()) return 0;
    std::vector<float> flat;
    flat.reserve(2 * outline.size());
    for (const glm::vec2& v : outline) flat.insert(flat.end(), {v.x, v.y});
    const glm::mat4 clip = frame.mvp;  // the drawn cloud's coordinates to the clip space of the last frame
    std::array<float, 16> m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m[std::size_t(4 * c + r)] = clip[c][r];
    PointEditHistory& h = pointEdits.current;
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t hidden = 0;
    {
        // The lock covers just the change in memory. The refresh and the marking for VR run after
        // it is released, so they do not hold up others who need the points.
        const auto points = lockPointsForEdit(shared);
        hidden = hideByCrop(cloud->points, h, m, float(t.width), float(t.height), flat, hideInside);
    }
    if (hidden == 0) return 0;
    ++cropGeneration;
    const auto scanned = std::chrono::steady_clock::now();
    // hideByCrop appends to the history, so this crop's points are the tail: with 1200 entries of
    // which 200 are new, the span starts at 1000. It points into the vector and is valid until
    // that list changes.
    const std::span<const std::uint32_t> batch =
        std::span<const std::uint32_t>(h.cropHiddenIndices).subspan(h.cropHiddenIndices.size() - hidden);
    refreshCloudIdx(cloud, batch);
    markPointsDirty(shared, cloud->points.size(), batch, false);
    const auto done = std::chrono::steady_clock::now();
    std::fprintf(stderr, "[crop] hid %zu of %zu pts, scan %lld ms, refresh %lld ms\n", std::size_t(hidden),
                 cloud->points.size(), msBetween(start, scanned), msBetween(scanned, done));
    CropRecord record;
    // Recorded from file coordinates rather than the view's own, so the crop can be replayed when
    // the cloud is loaded with another fileToView.
    const glm::dmat4 fileToClip = glm::dmat4(clip) * fileToView;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) record.fileToClip[std::size_t(4 * c + r)] = fileToClip[c][r];
    record.viewWidth = float(t.width);
    record.viewHeight = float(t.height);
    record.hideInside = hideInside;
    record.outline = std::move(flat);
    h.crops.push_back(std::move(record));
    h.cropRedoRecords.clear();
    return hidden;
}

// Replays the records in their stored order under one lock. An unusable record is skipped before
// it adds a batch or a record, which keeps those two lists in step.
void SpectatorView::applyStoredCrops(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                     const std::vector<CropRecord>& records, const glm::dmat4& fileToView)
{
    PointEditHistory& h = pointEdits.current;
    if (!cloud || records.empty() || cloud->points.empty() || !h.cropHistoryValid()) return;
    const glm::dmat4 viewToFile = glm::inverse(fileToView);
    const std::size_t firstEntry = h.cropHiddenIndices.size();
    auto points = lockPointsForEdit(shared);
    for (const CropRecord& r : records) {
        if (!recordUsable(r)) continue;
        // The stored matrix expects file coordinates but the points are in view coordinates, so
        // the inverse takes them back to the file first. The product is made in double and
        // narrowed last.
        const std::uint64_t hidden = hideByCrop(cloud->points, h, toFloats(fromRecord(r.fileToClip) * viewToFile),
                                                r.viewWidth, r.viewHeight, r.outline, r.hideInside);
        if (hidden == 0) h.cropBatchSizes.push_back(0);  // every record keeps its batch, even an empty one
        h.crops.push_back(r);
    }
    // Released by hand because the guard spans the whole loop; the refresh below then runs without
    // it, as in the other crop edits.
    points.unlock();
    // The four redo lists describe the same batches and are cleared together; leaving one filled
    // would pair sizes with the wrong points.
    h.cropRedoIndices.clear();
    h.cropRedoPositions.clear();
    h.cropRedoBatchSizes.clear();
    h.cropRedoRecords.clear();
    // Raised even if no point was hidden, since the list of crop records may have grown.
    ++cropGeneration;
    const std::span<const std::uint32_t> hiddenNow = std::span<const std::uint32_t>(h.cropHiddenIndices).subspan(firstEntry);
    if (hiddenNow.empty()) return;
    // Several records give several ascending batches; the refresh sorts out the order it needs.
    std::vector<std::uint32_t> sorted(hiddenNow.begin(), hiddenNow.end());
    // Sorts a copy. Batches {5, 9} and {2, 7} become {2, 5, 7, 9} for the refresh, while the
    // history keeps batch order, which undo needs to find the last batch at the tail.
    std::sort(sorted.begin(), sorted.end());
    refreshCloudIdx(cloud, sorted);
    markPointsDirty(shared, cloud->points.size(), sorted, false);
}

// The zelt:: prefix is needed: without it the name would find this member instead of the free
// function that edits the points. The restored indices come back by value, so they stay usable
// after the history has shrunk.
void SpectatorView::undoLastCrop(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    if (!cloud || pointEdits.current.cropBatchSizes.empty()) return;
    std::vector<std::uint32_t> restored;
    {
        const auto points = lockPointsForEdit(shared);
        restored = zelt::undoLastCrop(cloud->points, pointEdits.current);
    }
    ++cropGeneration;
    refreshCloudIdx(cloud, restored);
    markPointsDirty(shared, cloud->points.size(), restored, false);
}

// Mirrors the undo, but stops when no point was hidden again, so cropGeneration, the GPU copy and
// VR are left alone.
void SpectatorView::redoCrop(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    if (!cloud || pointEdits.current.cropRedoBatchSizes.empty()) return;
    std::vector<std::uint32_t> hidden;
    {
        const auto points = lockPointsForEdit(shared);
        hidden = zelt::redoCrop(cloud->points, pointEdits.current);
    }
    if (hidden.empty()) return;
    ++cropGeneration;
    refreshCloudIdx(cloud, hidden);
    markPointsDirty(shared, cloud->points.size(), hidden, false);
}

// With nothing to clear it returns from inside the block, which also releases the lock.
void SpectatorView::clearCrops(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    if (!cloud) return;
    {
        const auto points = lockPointsForEdit(shared);
        if (!zelt::clearCrops(cloud->points, pointEdits.current)) return;
    }
    ++cropGeneration;
    // No index list comes back from clearCrops, so the whole cloud is refreshed and marked, with
    // an empty list and true where the other edits pass their points and false.
    refreshCloud(cloud);
    markPointsDirty(shared, cloud->points.size(), {}, true);
}

}  // namespace zelt
