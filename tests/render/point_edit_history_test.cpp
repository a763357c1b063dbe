/*
 * Checks how hidden points are restored, redone, moved and kept apart for each cloud. A hidden
 * point stays in the array with NaN coordinates, while its index and its three saved floats go to
 * two parallel lists, and a third list of sizes cuts these into batches taken from the end. The
 * hide and undo helpers play the caller's part around restoreCroppedPoints and redoHiddenBatch,
 * which have to keep the same three lists in step. PointEditStore then swaps whole histories in
 * and out by cloud id.
 */
#include "render/point_edit_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <algorithm>
#include <cstring>

namespace zelt {
namespace {

// Point i lies at (i, 2i, 3i), so an expected position can be read off its index: point 4 is at
// (4, 8, 12). The other fields are fixed values that show whether an edit touched more than the
// position.
std::vector<OctPoint> line(std::size_t n)
{
    std::vector<OctPoint> points(n);
    for (std::size_t i = 0; i < n; ++i) points[i] = {float(i), float(i) * 2, float(i) * 3, 1, 2, 3, 4};
    return points;
}

// Hides the points at the indices as one batch of the target history, the way a crop or a delete does.
void hide(std::vector<OctPoint>& points, const std::vector<std::uint32_t>& batch, std::vector<std::uint32_t>& indices,
          std::vector<float>& positions, std::vector<std::uint64_t>& sizes)
{
    // The position is saved before NaN overwrites it. A batch must name visible points, each once:
    // a second visit would save NaN and the real place would be lost.
    for (const std::uint32_t i : batch) {
        indices.push_back(i);
        positions.insert(positions.end(), {points[i].x, points[i].y, points[i].z});
        points[i].x = points[i].y = points[i].z = std::numeric_limits<float>::quiet_NaN();
    }
    sizes.push_back(batch.size());
}

// Undo of the last batch, as the crop and delete undo do it.
void undo(std::vector<OctPoint>& points, std::vector<std::uint32_t>& indices, std::vector<float>& positions,
          std::vector<std::uint64_t>& sizes, std::vector<std::uint32_t>& redoIndices, std::vector<float>& redoPositions,
          std::vector<std::uint64_t>& redoSizes)
{
    // At least one batch must exist, since back() on an empty vector is undefined. With sizes {3,
    // 1} and four indices, b is 1 and first is 3, so only the last entry is undone.
    const std::uint64_t b = sizes.back();
    const std::uint64_t first = indices.size() - b;
    // Restoring and copying to the redo lists both read the tail of the lists, so they come before
    // the resize that cuts it off.
    restoreCroppedPoints(points, indices, positions, first, b);
    redoIndices.insert(redoIndices.end(), indices.begin() + first, indices.end());
    redoPositions.insert(redoPositions.end(), positions.begin() + 3 * first, positions.end());
    // The batch undone last ends up at the back of the redo lists, which is where redo takes from.
    redoSizes.push_back(b);
    indices.resize(first);
    positions.resize(3 * first);
    sizes.pop_back();
}

// A NaN in x alone marks a point as hidden. The result is in ascending order, so the lists it is
// compared with must be sorted too.
std::vector<std::uint32_t> hiddenOf(const std::vector<OctPoint>& points)
{
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (std::isnan(points[i].x)) out.push_back(std::uint32_t(i));
    return out;
}

// Compares bytes and not floats, because NaN is unequal to itself and 0 equals -0. The size test
// comes first, so memcmp stays within both arrays.
bool sameBits(const std::vector<OctPoint>& a, const std::vector<OctPoint>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(OctPoint)) == 0;
}

TEST(RestoreCroppedPoints, ClipsToTheListAndSkipsIndicesPastTheCloud)
{
    // restored names the points expected to be visible again; the others of 1, 3 and 5 must still
    // be hidden.
    struct Case {
        const char* what;
        std::uint64_t first, count;
        std::vector<std::uint32_t> restored;
    };
    // The list holds four entries: 1, 3, 5 and one index past the cloud. In the huge case first +
    // count would wrap around to 1, so the count has to be clipped against what is left after
    // first.
    const Case cases[] = {
        {"all, with the entry past the cloud", 0, 4, {1, 3, 5}},
        {"count past the list", 1, 1000, {3, 5}},
        {"huge count does not wrap", 2, ~std::uint64_t(0), {5}},
        {"first past the list", 7, 2, {}},
        {"nothing", 1, 0, {}},
    };
    for (const Case& c : cases) {
        const std::vector<OctPoint> original = line(8);
        std::vector<OctPoint> points = original;
        std::vector<std::uint32_t> indices;
        std::vector<float> positions;
        std::vector<std::uint64_t> sizes;
        hide(points, {1, 3, 5}, indices, positions, sizes);
        // An entry from a larger, earlier point array: it must be skipped, not written past the end.
        indices.push_back(4000000000u);
        // The extra index needs its own three floats, as position k is read at 3k.
        positions.insert(positions.end(), {9, 9, 9});
        restoreCroppedPoints(points, indices, positions, c.first, c.count);
        std::vector<std::uint32_t> stillHidden;
        for (const std::uint32_t i : {1u, 3u, 5u})
            if (std::find(c.restored.begin(), c.restored.end(), i) == c.restored.end()) stillHidden.push_back(i);
        EXPECT_EQ(hiddenOf(points), stillHidden) << c.what;
        // The whole point is compared, so the fields besides the position must have survived the
        // hiding too.
        for (const std::uint32_t i : c.restored)
            EXPECT_EQ(std::memcmp(&points[i], &original[i], sizeof(OctPoint)), 0) << c.what;
    }
}

TEST(PointEditHistory, CropUndoRedoReplaysAndSkipsPointsHiddenSinceThen)
{
    const std::vector<OctPoint> original = line(10);
    std::vector<OctPoint> points = original;
    PointEditHistory h;
    hide(points, {2, 4, 6}, h.cropHiddenIndices, h.cropSavedPositions, h.cropBatchSizes);
    hide(points, {7}, h.cropHiddenIndices, h.cropSavedPositions, h.cropBatchSizes);

    undo(points, h.cropHiddenIndices, h.cropSavedPositions, h.cropBatchSizes, h.cropRedoIndices, h.cropRedoPositions,
         h.cropRedoBatchSizes);
    undo(points, h.cropHiddenIndices, h.cropSavedPositions, h.cropBatchSizes, h.cropRedoIndices, h.cropRedoPositions,
         h.cropRedoBatchSizes);
    EXPECT_TRUE(sameBits(points, original)) << "undoing every crop gives back every point bit for bit";
    // The batch {7} was undone first and {2, 4, 6} second, so the sizes read 1, 3 and the next
    // redo takes the 3.
    EXPECT_EQ(h.cropRedoBatchSizes, (std::vector<std::uint64_t>{1, 3}));

    // A delete hides point 4 meanwhile: the redo of the first crop hides only the two others.
    PointEditHistory d;
    // The delete has its own history but works on the same points. Hiding point 4 a second time
    // would save NaN as its position, and the crop's undo could later write that over the restored
    // point.
    hide(points, {4}, d.deleteIndices, d.deleteSavedPositions, d.deleteBatchSizes);
    auto redo = [&] {
        return redoHiddenBatch(points, h.cropRedoIndices, h.cropRedoPositions, h.cropRedoBatchSizes,
                               h.cropHiddenIndices, h.cropSavedPositions, h.cropBatchSizes);
    };
    EXPECT_EQ(redo(), 2u) << "the newest undone crop is redone first: {2, 4, 6} without 4";
    EXPECT_EQ(h.cropHiddenIndices, (std::vector<std::uint32_t>{2, 6}));
    // Only the triples of points 2 and 6 are stored, (2, 4, 6) and (6, 12, 18), in step with the
    // indices above.
    EXPECT_EQ(h.cropSavedPositions, (std::vector<float>{2, 4, 6, 6, 12, 18}));
    EXPECT_EQ(redo(), 1u);
    EXPECT_EQ(hiddenOf(points), (std::vector<std::uint32_t>{2, 4, 6, 7}));
    // The redone batch is recorded with 2 points instead of 3. The old size would make the next
    // undo reach into another batch.
    EXPECT_EQ(h.cropBatchSizes, (std::vector<std::uint64_t>{2, 1}));
    EXPECT_EQ(redo(), 0u) << "an empty redo side does nothing";

    // Undo of both crops and the delete brings the cloud back exactly.
    undo(points, h.cropHiddenIndices, h.cropSavedPositions, h.cropBatchSizes, h.cropRedoIndices, h.cropRedoPositions,
         h.cropRedoBatchSizes);
    undo(points, h.cropHiddenIndices, h.cropSavedPositions, h.cropBatchSizes, h.cropRedoIndices, h.cropRedoPositions,
         h.cropRedoBatchSizes);
    // The crops now hold 2, 6 and 7 and the delete holds 4. As no point is in both, undoing the
    // delete last is as good as undoing it first.
    undo(points, d.deleteIndices, d.deleteSavedPositions, d.deleteBatchSizes, d.deleteRedoIndices,
         d.deleteRedoPositions, d.deleteRedoBatchSizes);
    EXPECT_TRUE(sameBits(points, original));
}

TEST(PointEditHistory, ARedoBatchThatCannotHideAnythingIsDropped)
{
    std::vector<OctPoint> points = line(4);
    // Neither entry can be hidden: point 1 is made NaN below and index 9 lies past the four
    // points.
    std::vector<std::uint32_t> redoIndices{1, 9}, indices;
    std::vector<float> redoPositions{1, 2, 3, 9, 9, 9}, positions;
    std::vector<std::uint64_t> redoSizes{2}, sizes;
    points[1].x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(redoHiddenBatch(points, redoIndices, redoPositions, redoSizes, indices, positions, sizes), 0u);
    EXPECT_TRUE(redoIndices.empty() && redoPositions.empty() && redoSizes.empty());
    // A size of 0 would leave an undo step that restores nothing.
    EXPECT_TRUE(indices.empty() && positions.empty() && sizes.empty()) << "no batch size is appended";
}

TEST(PointEditHistory, MovedThenUndoneDeletePutsPointsAtTheirMovedPlace)
{
    std::vector<OctPoint> points = line(3);
    PointEditHistory h;
    hide(points, {1}, h.deleteIndices, h.deleteSavedPositions, h.deleteBatchSizes);
    h.cropRedoPositions = {1, 1};  // not a whole triple: left alone
    // Move: x' = y + 10, y' = -x, z' = 2 z.
    const std::array<float, 12> m{0, 1, 0, 10, -1, 0, 0, 0, 0, 0, 2, 0};
    // The hidden point is NaN in the array, so a move can reach it only through its saved
    // position. Point 1 was saved at (1, 2, 3), which gives x = 2 + 10 = 12, y = -1 and z = 2 * 3
    // = 6.
    h.transformSavedPoints(m);
    restoreCroppedPoints(points, h.deleteIndices, h.deleteSavedPositions, 0, 1);
    EXPECT_EQ(points[1].x, 12.0f);
    EXPECT_EQ(points[1].y, -1.0f);
    EXPECT_EQ(points[1].z, 6.0f);
    EXPECT_EQ(h.cropRedoPositions, (std::vector<float>{1, 1}));
}

TEST(PointEditStore, EveryCloudKeepsItsOwnHistoryById)
{
    PointEditStore store;
    CropRecord record;
    record.outline = {0, 0, 1, 0, 1, 1};
    // The figures agree with each other, as the validity check below asks: batches of 2 and 1 make
    // three indices, nine floats and two crop records.
    store.current.cropHiddenIndices = {1, 2, 5};
    store.current.cropSavedPositions.assign(9, 1.0f);
    store.current.cropBatchSizes = {2, 1};
    store.current.crops = {record, record};
    store.current.deleteIndices = {7};
    store.current.deleteBatchSizes = {1};
    store.current.deleteSavedPositions = {7, 7, 7};
    store.current.cropRedoBatchSizes = {1};
    store.current.cropRedoIndices = {9};
    store.current.cropRedoPositions = {9, 9, 9};
    store.current.cropRedoRecords = {record};
    store.current.pointsEdited = true;
    store.current.selectionHighlightIndices = {3, 4};
    // Any value other than -1 would do here, so that the reset after the restore can be seen.
    store.highlightGeneration = 12;
    // A copy is needed for the later comparisons, because stashing empties current.
    const PointEditHistory a = store.current;
    ASSERT_TRUE(a.cropHistoryValid());

    store.stashPointEdits(41);
    EXPECT_TRUE(store.current.crops.empty() && !store.current.pointsEdited);
    store.restorePointEdits(42);
    EXPECT_TRUE(store.current.cropHiddenIndices.empty()) << "a cloud without a stash starts empty";
    store.current.deleteIndices = {0};
    store.current.deleteBatchSizes = {1};
    store.current.deleteSavedPositions = {0, 0, 0};
    // Cloud 42 is stashed before 41 is restored, since restoring replaces whatever is in current.
    store.stashPointEdits(42);
    store.restorePointEdits(41);
    EXPECT_EQ(store.current.cropHiddenIndices, a.cropHiddenIndices);
    EXPECT_EQ(store.current.cropRedoIndices, a.cropRedoIndices);
    EXPECT_EQ(store.current.crops, a.crops);
    EXPECT_EQ(store.current.cropRedoRecords, a.cropRedoRecords);
    EXPECT_EQ(store.current.deleteIndices, a.deleteIndices);
    EXPECT_TRUE(store.current.pointsEdited);
    // The count follows the two highlight indices that came back with the history.
    EXPECT_EQ(store.highlightCount, 2u);
    EXPECT_EQ(store.highlightGeneration, -1) << "the highlight is rebuilt";
    EXPECT_EQ(store.findStash(41), nullptr) << "the stash entry is taken back";
    ASSERT_NE(store.findStash(42), nullptr);
    EXPECT_EQ(store.findStash(42)->deleteIndices, (std::vector<std::uint32_t>{0}));

    // current holds the history of cloud 41 at this point, and a refused stash must not clear it.
    store.stashPointEdits(0);
    EXPECT_EQ(store.findStash(0), nullptr) << "cloud id 0 is never stashed";
    EXPECT_EQ(store.current.cropHiddenIndices, a.cropHiddenIndices) << "and its history stays current";
}

}  // namespace
}  // namespace zelt
