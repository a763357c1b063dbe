#include "scene/layer_edits.h"
#include "scene/vr_shared.h"
#include "scene/layer_table.h"
#include "scene/undo_stack.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// A scene with layers "0", "A", "B", a line and a standalone Point on A, and a face on A.
struct Scene {
    VrShared vr;
    UndoHistory history;
    std::uint32_t line = 0, point = 0;
    Scene()
    {
        for (const char* n : {"A", "B"}) {
            Layer l;
            draw::setFixedText(l.name, n);
            vr.layers.push_back(l);
        }
        vr.editDrawing([&](draw::Drawing& d) {
            const std::uint32_t a = d.createPoint({0, 0, 0}, "A"), b = d.createPoint({1, 0, 0}, "A");
            line = d.addLine(a, b, "A");
            point = d.createPoint({5, 5, 0}, "A", nullptr, draw::kPointStandalone);
            return true;
        });
        Face f;
        draw::setFixedText(f.layer, "A");
        vr.faces.push_back(f);
    }
    std::string entityLayer()
    {
        std::lock_guard lock(vr.stateMutex);
        return vr.drawing.findEntity(line)->li;
    }
    std::string names()
    {
        std::string out;
        for (const Layer& l : vr.layers) out += layerName(l) + ",";
        return out;
    }
    void undo() { history.undo([&](const UndoStep& s, bool u) { applyUndoStep(vr, history, s, u); }); }
    void redo() { history.redo([&](const UndoStep& s, bool u) { applyUndoStep(vr, history, s, u); }); }
};

TEST(LayerEdits, ARenameCarriesTheDrawingAndFacesAndIsOneUndoStep)
{
    Scene s;
    s.vr.activeLayer.store(1);
    std::vector<std::int32_t> cloudLayers = {1, 2};
    s.history.followLayerIndices = [&](const std::vector<std::int32_t>& map) {
        for (auto& l : cloudLayers) l = map[std::size_t(l)];
    };
    const LayerEditOutcome r = renameLayer(s.vr, s.history, 1, "  Walls ");
    ASSERT_TRUE(r.changed);
    EXPECT_EQ(r.message, "Layer renamed 'Walls' -- its 3 lines, faces and surfaces with it");
    EXPECT_EQ(s.names(), "0,Walls,B,");
    EXPECT_EQ(s.entityLayer(), "Walls");
    EXPECT_STREQ(s.vr.faces[0].layer, "Walls");
    EXPECT_EQ(s.vr.activeLayer.load(), 1) << "the active layer stays on the renamed layer";
    ASSERT_EQ(r.indexMap, (std::vector<std::int32_t>{0, 1, 2}));
    ASSERT_EQ(s.history.undoStack.size(), 1u);

    s.undo();
    EXPECT_EQ(s.names(), "0,A,B,");
    EXPECT_EQ(s.entityLayer(), "A") << "the items are back on the layer that exists again";
    EXPECT_STREQ(s.vr.faces[0].layer, "A");
    EXPECT_EQ(cloudLayers, (std::vector<std::int32_t>{1, 2})) << "clouds stay on the renamed layer";
    s.redo();
    EXPECT_EQ(s.names(), "0,Walls,B,");
    EXPECT_EQ(s.entityLayer(), "Walls");
    EXPECT_EQ(cloudLayers, (std::vector<std::int32_t>{1, 2}));
}

TEST(LayerEdits, RenamesThatChangeNothingOrWouldMergeLayersAreRefused)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"B", "A layer named 'B' already exists -- pick another name"},
        {"  0 ", "A layer named '0' already exists -- pick another name"},
        {"A", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        Scene s;
        const LayerEditOutcome r = renameLayer(s.vr, s.history, 1, c.text);
        EXPECT_FALSE(r.changed) << c.text;
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(s.names(), "0,A,B,");
        EXPECT_TRUE(s.history.undoStack.empty());
    }
}

TEST(LayerEdits, DeletingALayerMovesItsItemsAndKeepsTheActiveLayer)
{
    struct Case {
        int deleted, activeBefore;
        const char* receiver;
        int activeAfter;
        const char* names;
    } cases[] = {
        {1, 2, "0", 1, "0,B,"},  // below the active one: the same layer stays active
        {1, 1, "0", 0, "0,B,"},  // the active one: the receiver becomes active
        {0, 1, "A", 0, "A,B,"},  // the first: the second receives and stays active
    };
    for (const Case& c : cases) {
        Scene s;
        s.vr.activeLayer.store(c.activeBefore);
        const LayerEditOutcome r = deleteLayer(s.vr, s.history, c.deleted);
        ASSERT_TRUE(r.changed);
        EXPECT_EQ(s.names(), c.names);
        EXPECT_EQ(s.vr.activeLayer.load(), c.activeAfter) << "deleting " << c.deleted;
        const std::string expectLayer = c.deleted == 1 ? c.receiver : "A";
        EXPECT_EQ(s.entityLayer(), expectLayer) << "no item keeps the erased layer's name";
        s.undo();
        EXPECT_EQ(s.names(), "0,A,B,");
        EXPECT_EQ(s.entityLayer(), "A");
    }
}

TEST(LayerEdits, TheLastLayerIsNeverDeleted)
{
    VrShared vr;
    UndoHistory h;
    EXPECT_FALSE(deleteLayer(vr, h, 0).changed);
    EXPECT_EQ(vr.layers.size(), 1u);
}

TEST(LayerEdits, NewLayersTakeTheFirstFreeNumberAndLayersMove)
{
    Scene s;
    draw::setFixedText(s.vr.layers[2].name, "Layer 3");
    EXPECT_EQ(appendNewLayer(s.vr), 3);
    EXPECT_EQ(layerName(s.vr.layers[3]), "Layer 4");
    const auto map = moveLayer(s.vr, 1, 3);
    EXPECT_EQ(s.names(), "0,Layer 3,Layer 4,A,");
    EXPECT_EQ(map, (std::vector<std::int32_t>{0, 3, 1, 2}));
}

TEST(LayerEdits, ObjectEditsAndTheirValueTexts)
{
    Scene s;
    std::uint32_t object = 0;
    s.vr.editDrawing([&](draw::Drawing& d) {
        object = d.createObject({s.line}, {}, "Door", {0, 0, 0});
        return true;
    });
    ASSERT_NE(object, 0u);
    auto flags = [&] {
        std::lock_guard lock(s.vr.stateMutex);
        return s.vr.drawing.findObject(object)->f;
    };
    for (const char* hides : {"0", "true", ""}) {
        EXPECT_TRUE(objectShowEdit(s.vr, object, "1"));
        EXPECT_FALSE(flags() & draw::kObjectHidden);
        EXPECT_TRUE(objectShowEdit(s.vr, object, hides));
        EXPECT_TRUE(flags() & draw::kObjectHidden) << "'" << hides << "' hides";
    }
    EXPECT_TRUE(objectLockEdit(s.vr, object, "1"));
    EXPECT_TRUE(flags() & draw::kObjectLocked);
    EXPECT_TRUE(lockAllObjectsEdit(s.vr, false));
    EXPECT_FALSE(flags() & draw::kObjectLocked);
    EXPECT_FALSE(objectRenameEdit(s.vr, object + 100, "x")) << "an unknown object";
    EXPECT_TRUE(objectRenameEdit(s.vr, object, "Window"));
    {
        std::lock_guard lock(s.vr.stateMutex);
        EXPECT_STREQ(s.vr.drawing.findObject(object)->nm, "Window");
    }
    s.vr.editDrawing([&](draw::Drawing& d) { return moveObjectsToLayer(d, {object}, "B") == 1; });
    EXPECT_EQ(s.entityLayer(), "B") << "the object's line moves with it";
    EXPECT_TRUE(objectEraseEdit(s.vr, object));
    std::lock_guard lock(s.vr.stateMutex);
    EXPECT_EQ(s.vr.drawing.findObject(object), nullptr);
    EXPECT_EQ(s.vr.drawing.findEntity(s.line), nullptr);
}

TEST(LayerEdits, LooseItemsAreTheEntitiesAndStandalonePointsInNoObject)
{
    Scene s;
    LooseItems loose;
    {
        std::lock_guard lock(s.vr.stateMutex);
        loose = looseItemsOf(s.vr.drawing, "A");
    }
    EXPECT_EQ(loose.entityIds, (std::vector<std::uint32_t>{s.line}));
    EXPECT_EQ(loose.pointIds, (std::vector<std::uint32_t>{s.point})) << "the line's vertices are not counted";
    std::vector<std::uint32_t> selection{s.line, 999};
    s.vr.editDrawing([&](draw::Drawing& d) {
        eraseLooseItems(d, loose, &selection);
        return true;
    });
    EXPECT_EQ(selection, (std::vector<std::uint32_t>{999}));
    std::lock_guard lock(s.vr.stateMutex);
    EXPECT_TRUE(s.vr.drawing.entities.empty());
    EXPECT_TRUE(s.vr.drawing.points.empty());
}

TEST(SurfaceFieldEdits, UnchangedFieldsRecordNothingAndOneGestureIsOneSmallStep)
{
    VrShared vr;
    UndoHistory h;
    vr.surfaces.resize(3);
    vr.surfaces[0].vertices.resize(100000);  // a big TIN: its steps must not copy it
    auto hide = [&](int i) {
        return applySurfaceFields(vr, {{i, SurfaceField::Hidden, false, true, {}, {}}});
    };
    for (int i = 0; i < 3; ++i) recordSurfaceFieldsUndo(h, hide(i), 7);
    recordSurfaceFieldsUndo(h, hide(1), 7);  // already hidden
    recordSurfaceFieldsUndo(h, hide(9), 7);  // out of range
    ASSERT_EQ(h.undoStack.size(), 1u) << "one step for the painted eyes";
    EXPECT_EQ(h.undoStack[0].surfaceFields.size(), 3u);
    EXPECT_LT(h.heldBytes(), std::size_t(4096));
    recordSurfaceFieldsUndo(h, applySurfaceFields(vr, {{0, SurfaceField::Name, false, false, {}, "Terrain"}}), 0);
    EXPECT_EQ(h.undoStack.size(), 2u) << "another gesture is another step";
    EXPECT_EQ(vr.surfaces[0].name, "Terrain");

    auto apply = [&](const UndoStep& s, bool u) { applyUndoStep(vr, h, s, u); };
    h.undo(apply);
    EXPECT_EQ(vr.surfaces[0].name, "");
    h.undo(apply);
    for (const Surface3d& s : vr.surfaces) EXPECT_FALSE(s.hidden);
    h.redo(apply);
    for (const Surface3d& s : vr.surfaces) EXPECT_TRUE(s.hidden);
}

}  // namespace
}  // namespace zelt
