/*
 * Hides points by overwriting their coordinates with NaN and keeps what is needed to bring them
 * back. The history holds flat lists of indices and of x, y, z triples, which batch sizes cut into
 * crops; undo and clear take batches off the ends of these lists, so all three must stay in step.
 * hideByCrop does not touch the crop records, so pairing a record with each batch falls to its
 * caller.
 */
#include "render/crop_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/parallel.h"

namespace zelt {

std::vector<CropEdge> buildCropEdges(std::span<const float> outline)
{
    const std::size_t n = outline.size() / 2;
    std::vector<CropEdge> edges(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Edge i runs from vertex i back to the one before it, and vertex 0 closes the outline
        // with the last.
        const std::size_t j = i == 0 ? n - 1 : i - 1;
        CropEdge& e = edges[i];
        e.x0 = outline[2 * i];
        e.y0 = outline[2 * i + 1];
        e.y1 = outline[2 * j + 1];
        // This is x per unit of y: from (4, 0) to a previous vertex (0, 2) it is -2, so the edge
        // passes y = 1 at x = 2. A level edge would divide by zero; its 0 is never used, since the
        // crossing test rejects such edges.
        e.slope = e.y1 == e.y0 ? 0.0f : (outline[2 * j] - e.x0) / (e.y1 - e.y0);
    }
    return edges;
}

std::uint64_t hideByCrop(std::span<OctPoint> points, PointEditHistory& history, const std::array<float, 16>& m,
                         float viewWidth, float viewHeight, std::span<const float> outline, bool hideInside)
{
    // Written as !(x > 0) so that a NaN view size is refused too.
    if (outline.size() / 2 < 3 || !(viewWidth > 0) || !(viewHeight > 0) || points.empty()) return 0;
    const std::vector<CropEdge> edges = buildCropEdges(outline);
    // The outline's bounding box lets most of the edge tests be skipped for points that project
    // outside it.
    float minX = outline[0], maxX = outline[0], minY = outline[1], maxY = outline[1];
    for (std::size_t i = 0; i + 1 < outline.size(); i += 2) {
        minX = std::min(minX, outline[i]);
        maxX = std::max(maxX, outline[i]);
        minY = std::min(minY, outline[i + 1]);
        maxY = std::max(maxY, outline[i + 1]);
    }
    const std::uint64_t threads = parallelWorkerCount(points.size());
    // Each chunk collects into lists of its own, so the workers need no lock; they are joined
    // afterwards.
    std::vector<std::vector<std::uint32_t>> chunkIndices(threads);
    std::vector<std::vector<float>> chunkPositions(threads);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    parallelFor(points.size(), threads, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
        auto& indices = chunkIndices[chunk];
        auto& positions = chunkPositions[chunk];
        for (std::uint64_t i = begin; i < end; ++i) {
            OctPoint& p = points[i];
            // A hidden point has no coordinates left to save: taking it again would put it in two
            // batches and store NaN as its position.
            if (std::isnan(p.x)) continue;
            const auto row = [&](int r) { return m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r]; };
            // Even-odd rule: every edge crossed on the way from the point towards larger x flips
            // the flag, so an area that a self-crossing outline covers twice counts as outside.
            // Comparing both ends with < makes a vertex shared by two edges count once when the
            // outline passes through it.
            bool inside = false;
            const float w = row(3);
            if (w > 1e-5f) {
                // Clip x 0.5 at w = 1 lands at 0.75 of the width, pixel 750 of 1000. y is mapped
                // the same way, without a flip.
                const float sx = (row(0) / w * 0.5f + 0.5f) * viewWidth;
                if (sx >= minX && sx <= maxX) {
                    const float sy = (row(1) / w * 0.5f + 0.5f) * viewHeight;
                    if (sy >= minY && sy <= maxY)
                        for (const CropEdge& e : edges)
                            if ((sy < e.y0) != (sy < e.y1) && sx < (sy - e.y0) * e.slope + e.x0) inside = !inside;
                }
            }
            // Points behind the eye or off the bounding box arrive here with inside false, so a
            // crop that hides the outside takes them as well.
            if (inside != hideInside) continue;
            indices.push_back(std::uint32_t(i));
            // The position has to be saved before the NaN is written over it.
            positions.insert(positions.end(), {p.x, p.y, p.z});
            p.x = p.y = p.z = nan;
        }
    });
    std::uint64_t total = 0;
    for (const auto& c : chunkIndices) total += c.size();
    // Leaving before the history is touched keeps the redo side when a crop hides nothing.
    if (total == 0) return 0;
    history.cropHiddenIndices.reserve(history.cropHiddenIndices.size() + total);
    history.cropSavedPositions.reserve(history.cropSavedPositions.size() + 3 * total);
    for (std::uint64_t c = 0; c < threads; ++c) {
        history.cropHiddenIndices.insert(history.cropHiddenIndices.end(), chunkIndices[c].begin(), chunkIndices[c].end());
        history.cropSavedPositions.insert(history.cropSavedPositions.end(), chunkPositions[c].begin(),
                                          chunkPositions[c].end());
    }
    history.cropBatchSizes.push_back(total);
    history.cropRedoIndices.clear();
    history.cropRedoPositions.clear();
    history.cropRedoBatchSizes.clear();
    return total;
}

namespace {

// Moves the last c entries of the crop lists to the end of the crop redo lists.
void moveToRedo(PointEditHistory& h, std::size_t c)
{
    const std::size_t first = h.cropHiddenIndices.size() - c;
    // Brings the positions to exactly three per index, padding a short list with zeros, so that
    // the 3 * first offset below stays in range. c must not exceed the number of hidden indices.
    h.cropSavedPositions.resize(3 * h.cropHiddenIndices.size());
    h.cropRedoIndices.insert(h.cropRedoIndices.end(), h.cropHiddenIndices.begin() + first, h.cropHiddenIndices.end());
    h.cropRedoPositions.insert(h.cropRedoPositions.end(), h.cropSavedPositions.begin() + 3 * first,
                               h.cropSavedPositions.end());
    h.cropHiddenIndices.resize(first);
    h.cropSavedPositions.resize(3 * first);
}

}  // namespace

std::vector<std::uint32_t> undoLastCrop(std::span<OctPoint> points, PointEditHistory& h)
{
    if (h.cropBatchSizes.empty()) return {};
    // The batch size is held to the entries really there, so first cannot wrap below zero.
    const std::size_t m = std::size_t(std::min<std::uint64_t>(h.cropBatchSizes.back(), h.cropHiddenIndices.size()));
    const std::size_t first = h.cropHiddenIndices.size() - m;
    // Restoring and copying the indices both read the end of the lists, which moveToRedo then cuts
    // off.
    restoreCroppedPoints(points, h.cropHiddenIndices, h.cropSavedPositions, first, m);
    std::vector<std::uint32_t> restored(h.cropHiddenIndices.begin() + first, h.cropHiddenIndices.end());
    moveToRedo(h, m);
    h.cropRedoBatchSizes.push_back(m);
    h.cropBatchSizes.pop_back();
    if (!h.crops.empty()) {
        h.cropRedoRecords.push_back(std::move(h.crops.back()));
        h.crops.pop_back();
    }
    return restored;
}

std::vector<std::uint32_t> redoCrop(std::span<OctPoint> points, PointEditHistory& h)
{
    if (h.cropRedoBatchSizes.empty()) return {};
    const std::uint64_t k = redoHiddenBatch(points, h.cropRedoIndices, h.cropRedoPositions, h.cropRedoBatchSizes,
                                            h.cropHiddenIndices, h.cropSavedPositions, h.cropBatchSizes);
    if (!h.cropRedoRecords.empty()) {
        // A redo that hid nothing drops its record instead of leaving one without a batch.
        if (k > 0) h.crops.push_back(std::move(h.cropRedoRecords.back()));
        h.cropRedoRecords.pop_back();
    }
    return {h.cropHiddenIndices.end() - std::ptrdiff_t(k), h.cropHiddenIndices.end()};
}

bool clearCrops(std::span<OctPoint> points, PointEditHistory& h)
{
    if (h.cropHiddenIndices.empty()) return false;
    restoreCroppedPoints(points, h.cropHiddenIndices, h.cropSavedPositions, 0, h.cropHiddenIndices.size());
    // Records are matched to batches by position, which only works when there are as many of each.
    const bool paired = h.crops.size() == h.cropBatchSizes.size();
    // Going from newest to oldest leaves the oldest batch at the end of the redo lists: sizes 5
    // then 3 are pushed as 3, 5, and the 5 is the next redone.
    for (std::size_t b = h.cropBatchSizes.size(); b-- > 0;) {
        const std::size_t c = std::size_t(std::min<std::uint64_t>(h.cropBatchSizes[b], h.cropHiddenIndices.size()));
        if (c == 0) continue;
        moveToRedo(h, c);
        h.cropRedoBatchSizes.push_back(c);
        if (paired) h.cropRedoRecords.push_back(h.crops[b]);
    }
    // Also drops entries that no batch size accounted for.
    h.cropHiddenIndices.clear();
    h.cropSavedPositions.clear();
    h.cropBatchSizes.clear();
    h.crops.clear();
    return true;
}

}  // namespace zelt
