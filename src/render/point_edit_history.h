#pragma once
// The record of the points a view has hidden in the current cloud. Crops and deletes never remove points: they
// set x, y and z to NaN and keep, per edit, the hidden indices (ascending) and the positions they had. Undo takes
// the last batch off the end; redo appends it again. Each history keeps: positions = 3 x indices, and its batch
// sizes add up to its indices.
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "cloud/octree/octree_format.h"
#include "render/crop_record.h"

namespace zelt {

// The whole history of one cloud; the current cloud's is the view's, the other clouds' are stashed by cloud id.
struct PointEditHistory {
    std::vector<std::uint32_t> cropHiddenIndices;
    std::vector<float> cropSavedPositions;
    std::vector<std::uint64_t> cropBatchSizes;  // one per entry of crops
    std::vector<std::uint32_t> cropRedoIndices;
    std::vector<float> cropRedoPositions;
    std::vector<std::uint64_t> cropRedoBatchSizes;
    std::vector<std::uint32_t> deleteRedoIndices;
    std::vector<float> deleteRedoPositions;
    std::vector<std::uint64_t> deleteRedoBatchSizes;
    std::vector<CropRecord> crops;
    std::vector<CropRecord> cropRedoRecords;
    bool pointsEdited = false;
    bool classesEdited = false;
    bool resampled = false;
    std::vector<std::uint32_t> deleteIndices;
    std::vector<float> deleteSavedPositions;
    std::vector<std::uint64_t> deleteBatchSizes;
    std::vector<std::uint32_t> resampleIndices;
    std::vector<float> resamplePositions;
    std::vector<OctPoint> resampleAddedPoints;
    std::vector<std::uint64_t> resampleBatchSizes;
    std::vector<std::uint32_t> selectionHighlightIndices;

    // One crop record per crop batch and one per crop redo batch.
    bool cropHistoryValid() const
    {
        return crops.size() == cropBatchSizes.size() && cropRedoRecords.size() == cropRedoBatchSizes.size();
    }
    // Every saved position through the affine transform (12 floats, row order), as the points were moved.
    void transformSavedPoints(const std::array<float, 12>& m);
};

using PointEditStash = PointEditHistory;

// Writes the saved positions of entries [first, first + count) back, clipped to the index list. An index past
// the cloud's points is skipped: a history that outlived a change of the point array must not write outside it.
void restoreCroppedPoints(std::span<OctPoint> points, const std::vector<std::uint32_t>& indices,
                          const std::vector<float>& positions, std::uint64_t first, std::uint64_t count);

// Hides the last redo batch again and moves it onto the target history; returns how many points were hidden.
// Points already hidden by a later edit, or past the cloud's points, are left out of the batch.
std::uint64_t redoHiddenBatch(std::span<OctPoint> points, std::vector<std::uint32_t>& redoIndices,
                              std::vector<float>& redoPositions, std::vector<std::uint64_t>& redoBatchSizes,
                              std::vector<std::uint32_t>& indices, std::vector<float>& positions,
                              std::vector<std::uint64_t>& batchSizes);

// The current cloud's history and the stashed histories of the other open clouds, by their 64-bit cloud ids
// (never by address: a cloud freed and another made in its place must not inherit its history).
class PointEditStore {
public:
    PointEditHistory current;
    std::int64_t highlightGeneration = -1;  // -1 matches no selection generation: the highlight is rebuilt
    std::uint64_t highlightCount = 0;

    // Empties the current history (the caller ends the tool states that point into the cloud).
    void clearPointEditHistory();
    // Moves the current history aside under the cloud's id (0 is never stashed) and starts empty.
    void stashPointEdits(std::uint64_t cloudId);
    // Starts empty, then takes the cloud's stashed history back when there is one.
    void restorePointEdits(std::uint64_t cloudId);
    PointEditStash* findStash(std::uint64_t cloudId);
    // The cloud's stash, made empty when it has none; null for the id 0.
    PointEditStash* stashFor(std::uint64_t cloudId) { return cloudId == 0 ? nullptr : &editStash_[cloudId]; }
    void forgetStash(std::uint64_t cloudId) { editStash_.erase(cloudId); }

private:
    std::unordered_map<std::uint64_t, PointEditStash> editStash_;
};

}  // namespace zelt
