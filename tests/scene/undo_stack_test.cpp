/*
 * Runs the undo history on its own with hand-made steps, and against a live VrShared whose
 * drawing, dimensions and layers the steps must bring back. A recorded edit keeps one order: copy
 * the state, change it, then hand the earlier copy to a record function, which puts a step in the
 * history. Undo and redo take a callback that carries the step out: applyUndoStep where the effect
 * matters, a no-op where only the stacks do. The depth limit counts logical steps, while a
 * separate byte budget bounds what the steps hold.
 */
#include "scene/surface_field_edits.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

namespace {

using zelt::UndoHistory;
using zelt::UndoStep;

// Group 0 means ungrouped, so steps made with the default group each count as one logical step,
// even side by side.
UndoStep step(std::int32_t kind, std::int32_t group = 0, std::string label = {})
{
    UndoStep s;
    s.kind = kind;
    s.group = group;
    s.label = std::move(label);
    return s;
}

TEST(UndoStack, KeepsAHundredLogicalStepsAndDropsGroupsWhole)
{
    UndoHistory h;
    // The labels run from "0" to "100". The last push goes one over the limit of 100, so "0" is
    // dropped and "1" becomes the front.
    for (int i = 0; i < 101; ++i) h.pushUndo(step(zelt::UndoDimensions, 0, std::to_string(i)));
    EXPECT_EQ(h.undoStack.size(), 100u);
    EXPECT_EQ(h.undoStack.front().label, "1") << "the oldest step went";

    UndoHistory g;
    // Five steps of group 7 weigh as one, and 99 loose ones bring the count to exactly 100 logical
    // steps in 104 records, so nothing is dropped yet.
    for (int i = 0; i < 5; ++i) g.pushUndo(step(zelt::UndoCloudPose, 7));
    for (int i = 0; i < 99; ++i) g.pushUndo(step(zelt::UndoFaces));
    EXPECT_EQ(g.undoStack.size(), 104u);
    EXPECT_EQ(g.logicalSteps(), 100u);
    // This makes 101 logical steps. The oldest is the whole group, so 104 + 1 - 5 leaves 100
    // records; dropping a single record would leave part of a group behind.
    g.pushUndo(step(zelt::UndoFaces));
    EXPECT_EQ(g.undoStack.size(), 100u) << "the grouped run of five went as one";
}

TEST(UndoStack, LogicalStepCounting)
{
    struct Case {
        std::vector<std::pair<int, int>> steps;  // kind, group
        std::size_t logical;
    };
    // Only neighbours with the same nonzero group merge. In the third row an ungrouped step splits
    // group 3, so its two halves count apart and the total is 3, not 2.
    const Case cases[] = {
        {{{6, 0}, {6, 0}}, 2},
        {{{6, 3}, {6, 3}}, 1},
        {{{6, 3}, {1, 0}, {6, 3}}, 3},
        {{{6, 3}, {6, 4}}, 2},
    };
    for (const Case& c : cases) {
        UndoHistory h;
        // The steps go straight into undoStack, past pushUndo, so that only the counting is
        // exercised.
        for (auto [k, g] : c.steps) h.undoStack.push_back(step(k, g));
        EXPECT_EQ(h.logicalSteps(), c.logical);
    }
}

TEST(UndoStack, PushesClearRedoAndVrRecordsBecomeSteps)
{
    zelt::VrShared vr;
    UndoHistory h;
    // Seeded by hand, so that the two absorb calls below can be told apart: with nothing queued
    // redo must survive, with records queued it must be emptied.
    h.redoStack.push_back(step(zelt::UndoFaces));
    h.absorbVrUndoSteps(vr);
    EXPECT_EQ(h.redoStack.size(), 1u) << "an empty queue changes nothing";
    {
        // The queue is filled under its own mutex, and the block ends so that the lock is released
        // before the history absorbs the records.
        std::lock_guard lock(vr.vrEditMutex);
        for (int kind : {0, 1, 2, 9}) {
            zelt::VrEditRecord r;
            r.kind = kind;
            vr.vrEdits.push_back(std::move(r));
        }
    }
    h.absorbVrUndoSteps(vr);
    ASSERT_EQ(h.undoStack.size(), 4u);
    EXPECT_EQ(h.undoStack[0].kind, zelt::UndoDrawing);
    EXPECT_EQ(h.undoStack[1].kind, zelt::UndoDimensions);
    EXPECT_EQ(h.undoStack[2].kind, zelt::UndoBookmarks);
    EXPECT_EQ(h.undoStack[3].kind, zelt::UndoSurfaces) << "an unknown record kind is a surface step";
    EXPECT_TRUE(h.redoStack.empty());
    EXPECT_TRUE(vr.vrEdits.empty());
}

TEST(UndoStack, UndoThenRedoRestoresExactlyAndStepsShareSnapshots)
{
    zelt::VrShared vr;
    UndoHistory h;
    auto apply = [&](const UndoStep& s, bool undo) { zelt::applyUndoStep(vr, h, s, undo); };
    auto edit = [&](double x) {
        // The snapshot has to come before the edit, because it is the state that undoing the
        // recorded step returns to.
        auto before = vr.snapshotDrawing();
        vr.editDrawing([&](zelt::draw::Drawing& d) { return d.createPoint({x, 0, 0}) != 0; });
        zelt::recordDrawingUndo(vr, h, before);
    };
    edit(1);
    edit(2);
    ASSERT_EQ(h.undoStack.size(), 2u);
    EXPECT_FALSE(h.undoStack[0].drawingAfter || h.undoStack[1].drawingBefore)
        << "the steps hold what changed, not whole drawings";
    // The flag picks the side of the step: false gives the drawing after it, true the drawing
    // before it. After the first edit and before the second are the same one-point drawing,
    // rebuilt here because neither step stores it.
    EXPECT_EQ(h.stepDrawing(h.undoStack[0], false)->points.size(), 1u);
    EXPECT_EQ(h.stepDrawing(h.undoStack[1], true)->points.size(), 1u)
        << "consecutive steps meet at the drawing between them";
    // Held for comparison after two undos and two redos. Ids and nextId are compared too, so a
    // redo that made the points anew under other ids would fail.
    const auto afterBoth = vr.snapshotDrawing();
    EXPECT_TRUE(h.undo(apply));
    EXPECT_EQ(vr.snapshotDrawing()->points.size(), 1u);
    EXPECT_TRUE(h.undo(apply));
    EXPECT_TRUE(vr.snapshotDrawing()->points.empty());
    EXPECT_FALSE(h.undo(apply));
    EXPECT_TRUE(h.redo(apply));
    EXPECT_TRUE(h.redo(apply));
    const auto again = vr.snapshotDrawing();
    ASSERT_EQ(again->points.size(), afterBoth->points.size());
    for (std::size_t i = 0; i < again->points.size(); ++i) {
        EXPECT_EQ(again->points[i].id, afterBoth->points[i].id);
        EXPECT_EQ(again->points[i].p, afterBoth->points[i].p);
    }
    EXPECT_EQ(again->nextId, afterBoth->nextId);

    // Dimensions and a cloud step: the dimension list comes back; the cloud step waits for the frame loop.
    auto dimsBefore = vr.copyDimensions();
    {
        std::lock_guard lock(vr.dimensionsMutex);
        vr.dimensions.emplace_back();
    }
    zelt::recordDimensionUndo(vr, h, dimsBefore);
    // The cloud step is the newest, so the next undo meets it first and leaves it pending with its
    // direction. The undo after that still reaches the dimension step, although nothing has taken
    // up the pending one.
    h.pushUndo(step(zelt::UndoCloudPose, 0, "move"));
    EXPECT_TRUE(h.undo(apply));
    EXPECT_TRUE(h.cloudStepPending);
    EXPECT_TRUE(h.cloudStepUndo);
    EXPECT_EQ(h.pendingCloudStep.label, "move");
    EXPECT_TRUE(h.undo(apply));
    EXPECT_TRUE(vr.copyDimensions().empty());
}

TEST(UndoStack, AByteBudgetBoundsTheMemoryOfLargeDrawings)
{
    zelt::VrShared vr;
    UndoHistory h;
    // 4 << 20 is 4194304 bytes. The loop adds 2000 points in each of 20 rounds, far fewer steps
    // than the depth limit, so any step lost here went because of the budget.
    h.byteBudget = 4 << 20;
    for (int step = 0; step < 20; ++step) {
        auto before = vr.snapshotDrawing();
        vr.editDrawing([&](zelt::draw::Drawing& d) {
            for (int i = 0; i < 2000; ++i) d.createPoint({double(step), double(i), 0});
            return true;
        });
        zelt::recordDrawingUndo(vr, h, before);
    }
    // The bound allows two whole drawings beyond the budget, and at least one step must remain, so
    // the newest edit can still be undone.
    EXPECT_LE(h.heldBytes(), h.byteBudget + zelt::approximateBytes(*vr.snapshotDrawing()) * 2);
    EXPECT_LT(h.undoStack.size(), 20u);
    EXPECT_GE(h.undoStack.size(), 1u);
}

// A gesture's later changes join the newest step after it was counted: the budget's sum follows them.
TEST(UndoStack, AStepJoinedAfterItsPushIsCountedAgain)
{
    UndoHistory h;
    const auto changes = [](int n) {
        std::vector<zelt::SurfaceFieldChange> out(static_cast<std::size_t>(n));
        for (zelt::SurfaceFieldChange& c : out) c.nameAfter = std::string(100, 'n');
        return out;
    };
    zelt::recordSurfaceFieldsUndo(h, changes(1), 5);
    const std::size_t counted = h.heldBytes();
    // The same last argument, 5, makes these changes join the step already on the stack. The
    // expected growth counts the bare records only, a lower bound that leaves out the text of
    // their names.
    zelt::recordSurfaceFieldsUndo(h, changes(1000), 5);
    ASSERT_EQ(h.undoStack.size(), 1u) << "the gesture's changes joined its step";
    EXPECT_GE(h.heldBytes(), counted + 1000 * sizeof(zelt::SurfaceFieldChange));
}

}  // namespace

TEST(UndoStack, AStepCarryingTheLayerTableRestoresItWithTheDrawingAndTellsTheIndexHolders)
{
    zelt::VrShared vr;
    UndoHistory h;
    auto apply = [&](const UndoStep& s, bool undo) { zelt::applyUndoStep(vr, h, s, undo); };
    std::vector<std::vector<std::int32_t>> told;
    // Collects each index map handed out. An entry's position is a layer's old index and its value
    // the new one.
    h.followLayerIndices = [&](const std::vector<std::int32_t>& map) { told.push_back(map); };
    auto layer = [](const char* name) {
        zelt::Layer l;
        zelt::draw::setFixedText(l.name, name);
        return l;
    };
    {
        std::lock_guard lock(vr.layersMutex);
        vr.layers = {layer("0"), layer("A"), layer("B")};
    }
    auto before = vr.snapshotDrawing();
    vr.editDrawing([&](zelt::draw::Drawing& d) { return d.createPoint({1, 0, 0}) != 0; });
    zelt::recordDrawingUndo(vr, h, before);
    // The layer tables are added by hand to the drawing step just recorded, so one undo has to
    // restore both.
    h.undoStack.back().hasLayers = true;
    h.undoStack.back().layersBefore = {layer("0"), layer("A"), layer("B")};
    h.undoStack.back().layersAfter = {layer("0"), layer("B")};
    {
        std::lock_guard lock(vr.layersMutex);
        // Takes "A" out of the live table so that it agrees with layersAfter, the state the undo
        // starts from.
        vr.layers.erase(vr.layers.begin() + 1);
    }
    auto layerCount = [&] {
        std::lock_guard lock(vr.layersMutex);
        return vr.layers.size();
    };
    ASSERT_TRUE(h.undo(apply));
    EXPECT_TRUE(vr.snapshotDrawing()->points.empty());
    EXPECT_EQ(layerCount(), 3u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (std::vector<std::int32_t>{0, 2})) << "B moves back up";
    ASSERT_TRUE(h.redo(apply));
    EXPECT_EQ(vr.snapshotDrawing()->points.size(), 1u);
    EXPECT_EQ(layerCount(), 2u);
    ASSERT_EQ(told.size(), 2u);
    // Redo removes "A" again: index 0 stays, "A" at 1 falls back to 0, and "B" moves from 2 to 1.
    EXPECT_EQ(told[1], (std::vector<std::int32_t>{0, 0, 1}));

    // A step of the layers alone.
    UndoStep layersOnly = step(zelt::UndoLayers);
    layersOnly.hasLayers = true;
    layersOnly.layersBefore = {layer("0"), layer("B")};
    layersOnly.layersAfter = {layer("0")};
    // Applied directly, without passing through the stacks. The live table is "0" and "B" at this
    // point, which matches layersBefore; false carries the step forward, true takes it back.
    apply(layersOnly, false);
    EXPECT_EQ(layerCount(), 1u);
    apply(layersOnly, true);
    EXPECT_EQ(layerCount(), 2u);
    EXPECT_EQ(vr.snapshotDrawing()->points.size(), 1u) << "the drawing is untouched";
}

TEST(UndoStack, EveryStepKeepsItsSerialThroughUndoRedoAndTheLimit)
{
    UndoHistory h;
    EXPECT_EQ(h.topSerial(), 0u) << "an empty stack has no newest step";
    for (int i = 0; i < 100; ++i) h.pushUndo(step(zelt::UndoDimensions));
    // At the limit a push also drops the oldest step, so the stack size cannot show that anything
    // changed. The serial can.
    const std::uint64_t atLimit = h.topSerial();
    const std::size_t depth = h.undoStack.size();
    h.pushUndo(step(zelt::UndoDimensions));
    EXPECT_EQ(h.undoStack.size(), depth) << "at the limit the depth stays";
    EXPECT_NE(h.topSerial(), atLimit) << "but the newest step is another one";

    const std::uint64_t newest = h.topSerial();
    // Does nothing on purpose: moving a step between the stacks, with its serial, does not depend
    // on what the callback does.
    auto none = [](const UndoStep&, bool) {};
    ASSERT_TRUE(h.undo(none));
    EXPECT_EQ(h.redoStack.back().serial, newest);
    ASSERT_TRUE(h.redo(none));
    EXPECT_EQ(h.topSerial(), newest) << "a step undone and redone is the same step";
}
