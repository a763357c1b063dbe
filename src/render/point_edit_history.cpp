/*
 * Carries out undo and redo of hidden points and keeps one edit history per cloud. Hiding sets a
 * point to NaN, so the saved triple is the one copy of its position; restoring writes it back and
 * redo saves it afresh before hiding again. The store parks the current history under a cloud id
 * and fetches it later. On a switch of clouds, stash the old one before restoring the new one,
 * because restoring starts by discarding the current history.
 */
#include "render/point_edit_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/parallel.h"

namespace zelt {

// Hidden points are NaN in the cloud and cannot be moved there, so their saved triples take the
// same transform; otherwise an undo would put them back where the cloud used to be. m[3], m[7] and
// m[11] are the translation.
void PointEditHistory::transformSavedPoints(const std::array<float, 12>& m)
{
    for (std::vector<float>* list : {&cropSavedPositions, &deleteSavedPositions, &cropRedoPositions,
                                     &deleteRedoPositions, &resamplePositions}) {
        // A trailing partial triple is left alone: with 7 floats the loop handles 0 and 3 and
        // stops at 6.
        for (std::size_t i = 0; i + 3 <= list->size(); i += 3) {
            float* p = list->data() + i;
            const float x = p[0], y = p[1], z = p[2];
            p[0] = m[0] * x + m[1] * y + m[2] * z + m[3];
            p[1] = m[4] * x + m[5] * y + m[6] * z + m[7];
            p[2] = m[8] * x + m[9] * y + m[10] * z + m[11];
        }
    }
}

void restoreCroppedPoints(std::span<OctPoint> points, const std::vector<std::uint32_t>& indices,
                          const std::vector<float>& positions, std::uint64_t first, std::uint64_t count)
{
    // Entries without a whole saved triple cannot be written back either.
    const std::uint64_t entries = std::min<std::uint64_t>(indices.size(), positions.size() / 3);
    // Clips without computing first + count when that could overflow. With 10 entries, first 8 and
    // count 5, only 2 remain, so last is 10; with first 12 nothing remains and the next line
    // returns.
    const std::uint64_t last = count > entries - std::min(first, entries) ? entries : first + count;
    if (first >= last) return;
    const std::uint64_t n = last - first;
    // Workers write without a lock, so no index may occur twice in the range.
    parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t k = first + begin; k < first + end; ++k) {
            const std::uint32_t index = indices[k];
            if (index >= points.size()) continue;
            OctPoint& p = points[index];
            p.x = positions[3 * k];
            p.y = positions[3 * k + 1];
            p.z = positions[3 * k + 2];
        }
    });
}

std::uint64_t redoHiddenBatch(std::span<OctPoint> points, std::vector<std::uint32_t>& redoIndices,
                              std::vector<float>& redoPositions, std::vector<std::uint64_t>& redoBatchSizes,
                              std::vector<std::uint32_t>& indices, std::vector<float>& positions,
                              std::vector<std::uint64_t>& batchSizes)
{
    if (redoBatchSizes.empty()) return 0;
    const std::size_t batch = std::size_t(std::min<std::uint64_t>(redoBatchSizes.back(), redoIndices.size()));
    const std::size_t start = redoIndices.size() - batch;
    redoPositions.resize(3 * redoIndices.size());  // a short position list cannot make the copy below overrun
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Compacts the batch in place; kept never passes e, so no unread entry is overwritten. If the
    // second of three points is already hidden, the third moves into its slot and hidden becomes
    // 2.
    std::size_t kept = start;
    for (std::size_t e = start; e < redoIndices.size(); ++e) {
        const std::uint32_t index = redoIndices[e];
        if (index >= points.size() || std::isnan(points[index].x)) continue;
        OctPoint& p = points[index];
        redoIndices[kept] = index;
        // Saves the position the point has now, not the one from the earlier edit, so the next
        // undo returns it to where this redo found it.
        redoPositions[3 * kept] = p.x;
        redoPositions[3 * kept + 1] = p.y;
        redoPositions[3 * kept + 2] = p.z;
        p.x = p.y = p.z = nan;
        ++kept;
    }
    const std::uint64_t hidden = kept - start;
    indices.insert(indices.end(), redoIndices.begin() + start, redoIndices.begin() + kept);
    positions.insert(positions.end(), redoPositions.begin() + 3 * start, redoPositions.begin() + 3 * kept);
    redoIndices.resize(start);
    redoPositions.resize(3 * start);
    // A batch with nothing left to hide is still taken off the redo list but adds no target batch.
    // Crop records are not touched here, so the caller has to keep them in step.
    if (hidden > 0) batchSizes.push_back(hidden);
    redoBatchSizes.pop_back();
    return hidden;
}

void PointEditStore::clearPointEditHistory()
{
    current = PointEditHistory{};
    highlightCount = 0;
    highlightGeneration = -1;
}

void PointEditStore::stashPointEdits(std::uint64_t cloudId)
{
    if (cloudId == 0) return;
    editStash_[cloudId] = std::move(current);
    // Moving empties the vectors but merely copies the flags, such as pointsEdited; the clear
    // resets those too.
    clearPointEditHistory();
}

void PointEditStore::restorePointEdits(std::uint64_t cloudId)
{
    clearPointEditHistory();
    const auto it = editStash_.find(cloudId);
    if (it == editStash_.end()) return;
    current = std::move(it->second);
    editStash_.erase(it);
    highlightCount = current.selectionHighlightIndices.size();
    highlightGeneration = -1;
}

// The pointer survives other stashes being added, but ends when this one is restored or forgotten.
PointEditStash* PointEditStore::findStash(std::uint64_t cloudId)
{
    const auto it = editStash_.find(cloudId);
    return it == editStash_.end() ? nullptr : &it->second;
}

}  // namespace zelt
