// The headset's one way into the drawing: the selection handed in and out, one queued undo step per change,
// nothing queued for no change, the active layer's style, and a step's "before" that never takes back a desktop
// edit finished before the headset's transaction.
#include "scene/drawing.h"
#include "scene/vr_shared.h"
#include "scene/undo_stack.h"
#include "vr/edit_commit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <unordered_set>

namespace zelt {
namespace {

// Takes the queue's lock itself, so it is called before a test locks vrEditMutex for its own
// reading.
std::size_t queued(VrShared& shared)
{
    std::lock_guard lock(shared.vrEditMutex);
    return shared.vrEdits.size();
}

TEST(VrEditCommit, AChangeQueuesOneStepAndNoChangeOnlyRaisesTheEditCounter)
{
    VrShared shared;
    std::vector<std::int32_t> selection;
    VrEditContext context{shared, selection, glm::dvec3(1000, 2000, 10)};
    const std::uint64_t before = shared.editCounter.load();
    // A callback that returns false reports no change. The transaction still ran, so the counter
    // moves, but there is no step to undo.
    EXPECT_FALSE(commitVrEdit(context, [](draw::Drawing&, std::vector<std::uint32_t>&) { return false; }));
    EXPECT_EQ(shared.editCounter.load(), before + 1);
    EXPECT_EQ(queued(shared), 0u);

    EXPECT_FALSE(commitSegmentsAsLines(context, {}));
    EXPECT_FALSE(commitShape(context, 0, {}));
    EXPECT_EQ(shared.editCounter.load(), before + 1) << "empty lists run no transaction";

    // One segment makes one step, whose two snapshots hold the whole drawing: no entities before,
    // one after.
    EXPECT_TRUE(commitSegmentsAsLines(context, {{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0)}}));
    ASSERT_EQ(queued(shared), 1u);
    {
        std::lock_guard lock(shared.vrEditMutex);
        const VrEditRecord& r = shared.vrEdits[0];
        EXPECT_EQ(r.kind, 0);
        // Both snapshots are pointers that are followed next, so the test stops here if either is
        // missing.
        ASSERT_TRUE(r.drawingBefore && r.drawingAfter);
        EXPECT_EQ(r.drawingBefore->entities.size(), 0u);
        EXPECT_EQ(r.drawingAfter->entities.size(), 1u);
    }
    // The queue's lock was released with the block above, so the two locks are never held together
    // here. The new line is read from shared.lines, which the commit has to fill as well as the
    // drawing.
    std::lock_guard lock(shared.stateMutex);
    ASSERT_EQ(shared.lines.size(), 1u);
    EXPECT_DOUBLE_EQ(shared.lines[0].a.x, 1000.0) << "session coordinates are offsets from the cloud's origin";
    EXPECT_DOUBLE_EQ(shared.lines[0].b.x, 1001.0);
    EXPECT_STREQ(shared.lines[0].layer, "0");
}

TEST(VrEditCommit, TheActiveLayerStyleClampsItsIndexAndDefaultsWithoutLayers)
{
    VrShared shared;
    VrLayerStyle style = activeLayerStyle(shared);
    EXPECT_STREQ(style.name, "0");
    EXPECT_EQ(style.rgba, (std::array<std::uint8_t, 4>{255, 234, 0, 255}));
    {
        std::lock_guard lock(shared.layersMutex);
        shared.layers.resize(2);
        std::strcpy(shared.layers[0].name, "first");
        std::strcpy(shared.layers[1].name, "last");
        shared.layers[1].r = 10, shared.layers[1].g = 20, shared.layers[1].b = 30;
    }
    // With two layers the valid indices are 0 and 1, so 9 falls back to 1 and, further down, -3 to
    // 0.
    shared.activeLayer.store(9);
    style = activeLayerStyle(shared);
    EXPECT_STREQ(style.name, "last");
    EXPECT_EQ(style.rgba, (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
    shared.activeLayer.store(-3);
    EXPECT_STREQ(activeLayerStyle(shared).name, "first");
}

TEST(VrEditCommit, ACircleWhoseFirstThreePointsAreCollinearTakesTheUpNormal)
{
    // The normal comes from the cross product of the directions between the first three points. On
    // one line that product is zero and has no direction, so (0, 0, 1) is used instead.
    EXPECT_EQ(shapeNormal(3, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), glm::dvec3(0, 0, 1));
    // (1, 0, 0) x (0, 0, 1) = (0, -1, 0), so the order of the points decides which way the normal
    // faces.
    EXPECT_EQ(shapeNormal(3, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}), glm::dvec3(0, -1, 0));
    // The same points with kind 0 give the up normal: here the points have no say in it.
    EXPECT_EQ(shapeNormal(0, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}), glm::dvec3(0, 0, 1));
}

TEST(VrEditCommit, EachQueuedStepIsOneDesktopUndo)
{
    VrShared shared;
    std::vector<std::int32_t> selection;
    VrEditContext context{shared, selection};
    std::vector<LineRecord> records(3);
    for (int i = 0; i < 3; ++i) records[std::size_t(i)].b = glm::dvec3(i + 1, 0, 0);
    EXPECT_TRUE(commitQueuedLineRecords(context, records));
    EXPECT_TRUE(commitSegmentsAsLines(context, {{glm::vec3(0, 5, 0), glm::vec3(1, 5, 0)}}));
    UndoHistory history;
    // Moves the steps queued by the headset into the desktop's history, where the ordinary undo
    // can reach them.
    history.absorbVrUndoSteps(shared);
    ASSERT_EQ(history.undoStack.size(), 2u) << "three queued records were one commit";
    // The history picks the step and this callback applies it to the shared drawing.
    auto apply = [&](const UndoStep& step, bool undo) { applyUndoStep(shared, history, step, undo); };
    // The latest step goes first: of four lines the single segment is removed and three remain.
    // The second undo removes those three together.
    EXPECT_TRUE(history.undo(apply));
    {
        std::lock_guard lock(shared.stateMutex);
        EXPECT_EQ(shared.drawing.entities.size(), 3u);
    }
    EXPECT_TRUE(history.undo(apply));
    std::lock_guard lock(shared.stateMutex);
    EXPECT_EQ(shared.drawing.entities.size(), 0u);
}

TEST(VrEditCommit, UndoingAHeadsetStepNeverTakesBackADesktopEditMadeBeforeIt)
{
    VrShared shared;
    std::atomic<bool> stop{false};
    // Adds lines on the layer "desk" as fast as it can, so desktop edits fall before, between and
    // during the headset's commits.
    std::thread desktop([&] {
        const std::uint8_t rgba[4] = {1, 2, 3, 255};
        for (int i = 0; !stop.load(); ++i)
            shared.editDrawing([&](draw::Drawing& d) {
                return draw::addShapeFromPositions(d, draw::ShapeLine, {{0, double(i), 0}, {1, double(i), 0}},
                                                   {0, 0, 1}, "desk", rgba) > 0;
            });
    });
    std::vector<std::int32_t> selection;
    VrEditContext context{shared, selection};
    {
        // Naming the only layer "vr" before the first commit lets the check below tell headset
        // lines from desktop lines by their layer text.
        std::lock_guard lock(shared.layersMutex);
        shared.layers.resize(1);
        std::strcpy(shared.layers[0].name, "vr");
    }
    for (int i = 0; i < 40; ++i) commitSegmentsAsLines(context, {{glm::vec3(5, float(i), 0), glm::vec3(6, float(i), 0)}});
    // The thread loops until the flag is set, so the flag has to come before the join; after the
    // join no more desktop edits can arrive.
    stop.store(true);
    desktop.join();
    std::lock_guard lock(shared.vrEditMutex);
    ASSERT_EQ(shared.vrEdits.size(), 40u);
    for (const VrEditRecord& r : shared.vrEdits) {
        // Ids are taken to grow as entities are added, so the highest id on the layer "vr" is the
        // line this step itself added.
        std::uint32_t vrLine = 0;
        for (const draw::Entity& e : r.drawingAfter->entities)
            if (std::strcmp(e.li, "vr") == 0) vrLine = std::max(vrLine, e.id);
        std::unordered_set<std::uint32_t> before;
        for (const draw::Entity& e : r.drawingBefore->entities) before.insert(e.id);
        for (const draw::Entity& e : r.drawingAfter->entities)
            if (std::strcmp(e.li, "desk") == 0 && e.id < vrLine) {
                ASSERT_TRUE(before.count(e.id)) << "desktop line " << e.id << " made before headset line " << vrLine;
            }
    }
}

}  // namespace
}  // namespace zelt
