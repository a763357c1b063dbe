// Property edits: one transaction and one undo step per change, faces follow moved points, locked layers
// refuse, and an edit that writes nothing leaves the undo history alone.
#include "ui/property_edits.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace zelt::ui {
namespace {

// Calls the property edits directly, without a panel, on a small scene: two lines that share Point
// b, and three layers of which Frozen is locked. `ctx` ties each edit to this scene and its undo
// history, and the edit returns whether it was carried out. The tests then compare the drawing,
// the status text and the number of undo steps. Setting up through editDrawing adds no step, so
// the counts start at zero.
struct Scene {
    VrShared vr;
    UndoHistory history;
    // Must stay below vr and history: members are initialised in the order of their declaration,
    // and ctx is built from those two.
    PropertyEditContext ctx{vr, history, -1};
    std::uint32_t a = 0, b = 0, c = 0, line = 0, line2 = 0;

    Scene()
    {
        addLayer("0", 255, 255, 255, false);
        addLayer("Walls", 0, 0, 255, false);
        addLayer("Frozen", 0, 255, 0, true);
        vr.editDrawing([&](draw::Drawing& d) {
            a = d.createPoint({0, 0, 0}, "0");
            b = d.createPoint({1, 0, 0}, "0");
            c = d.createPoint({1, 1, 0}, "0");
            line = d.addLine(a, b, "0");
            line2 = d.addLine(b, c, "0");
            return true;
        });
    }
    void addLayer(const char* name, std::uint8_t r, std::uint8_t g, std::uint8_t bl, bool locked)
    {
        Layer l;
        std::strncpy(l.name, name, sizeof l.name - 1);
        l.r = r, l.g = g, l.b = bl, l.locked = locked;
        vr.layers.push_back(l);
    }
    draw::DrawPoint point(std::uint32_t id)
    {
        std::lock_guard lock(vr.stateMutex);
        // Returned by value, so the result stays usable after the lock is released and keeps the
        // old state when later edits change the drawing.
        return *vr.drawing.findPoint(id);
    }
    draw::Entity entity(std::uint32_t id)
    {
        std::lock_guard lock(vr.stateMutex);
        return *vr.drawing.findEntity(id);
    }
    void undo()
    {
        history.undo([&](const UndoStep& s, bool u) { applyUndoStep(vr, history, s, u); });
    }
};

TEST(PropertyEdits, MovingAPointIsOneStepAndDragsTheFaceCornersWithinAMillimetre)
{
    Scene s;
    Face face;
    face.vertices = {{1.0005, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1.002, 1, 0}};  // 0.5 mm and 2 mm from points
    s.vr.faces.push_back(face);
    ASSERT_TRUE(setPointPosition(s.ctx, s.b, {1, 0, 3}));
    EXPECT_EQ(s.point(s.b).p, glm::dvec3(1, 0, 3));
    // The corner takes the Point's new position exactly instead of keeping its offset of 0.5 mm,
    // which would have given X 1.0005.
    EXPECT_EQ(s.vr.faces[0].vertices[0], glm::dvec3(1, 0, 3));
    EXPECT_EQ(s.vr.faces[0].vertices[3], glm::dvec3(1.002, 1, 0));
    EXPECT_EQ(s.history.undoStack.size(), 1u);
    s.undo();
    EXPECT_EQ(s.point(s.b).p, glm::dvec3(1, 0, 0));
    // Undo brings back the corner's own former place, not the Point's, so the small offset
    // returns.
    EXPECT_EQ(s.vr.faces[0].vertices[0], glm::dvec3(1.0005, 0, 0));
}

TEST(PropertyEdits, TheSameValueAgainIsStillAStepAndAMissingTargetIsNone)
{
    Scene s;
    // Point a already lies at the origin. A position is not compared with the old one, so this
    // counts as a step, whereas object flags set to the value they have do not.
    EXPECT_TRUE(setPointPosition(s.ctx, s.a, {0, 0, 0}));
    EXPECT_EQ(s.history.undoStack.size(), 1u);
    EXPECT_FALSE(setPointPosition(s.ctx, 99999, {1, 2, 3}));
    EXPECT_FALSE(setEntityClosed(s.ctx, s.line, true));  // two points cannot close
    EXPECT_EQ(s.history.undoStack.size(), 1u);
}

TEST(PropertyEdits, LockedLayersRefuseEveryEditOfWhatLiesOnThem)
{
    Scene s;
    ASSERT_TRUE(setEntitiesLayer(s.ctx, {s.line}, "Frozen", {}));  // moving onto it is the panel's check
    // Counted after the move onto Frozen, which is itself a step, so that the refused edits are
    // measured from here.
    const std::size_t steps = s.history.undoStack.size();
    struct Case {
        const char* what;
        std::function<bool()> edit;
    } cases[] = {
        {"colour", [&] { return setEntitiesColour(s.ctx, {s.line}, {}, {ColourMode::Picked, false, {9, 9, 9}}, {}); }},
        {"layer", [&] { return setEntitiesLayer(s.ctx, {s.line}, "Walls", {}); }},
        {"end point", [&] { return setPointPosition(s.ctx, s.a, {5, 5, 5}); }},
        {"move", [&] { return moveEntityBy(s.ctx, s.line, {1, 0, 0}); }},
        {"transparency", [&] { return setEntitiesTransparency(s.ctx, {s.line}, {}, 13); }},
    };
    for (const Case& c : cases) {
        // Clearing the status makes every case write the message itself; otherwise the text left
        // by the first case would satisfy the ones after it.
        s.vr.setStatus("");
        EXPECT_FALSE(c.edit()) << c.what;
        EXPECT_EQ(s.vr.statusText(), "That item is on the locked layer 'Frozen' -- unlock the layer to change it")
            << c.what;
    }
    EXPECT_EQ(s.history.undoStack.size(), steps);
    EXPECT_EQ(std::string(s.entity(s.line).li), "Frozen");
    EXPECT_EQ(s.point(s.a).p, glm::dvec3(0, 0, 0));
}

TEST(PropertyEdits, ByLayerOffKeepsTheLayersColourAndOnKeepsTheStoredOne)
{
    Scene s;
    setEntitiesLayer(s.ctx, {s.line}, "Walls", {});
    setEntitiesColour(s.ctx, {s.line}, {}, {ColourMode::Picked, false, {255, 0, 0}}, {});
    EXPECT_EQ(s.entity(s.line).rgba[0], 255);
    EXPECT_FALSE(s.entity(s.line).f & draw::kEntityColourByLayer);
    // Switching the box on sets the flag and leaves rgba alone, so the red picked before is still
    // stored underneath.
    setEntitiesColour(s.ctx, {s.line}, {}, {ColourMode::ByLayerBox, true, {}}, s.vr.copyLayers());
    EXPECT_TRUE(s.entity(s.line).f & draw::kEntityColourByLayer);
    EXPECT_EQ(s.entity(s.line).rgba[0], 255);  // stored colour left
    // Switching it off needs the layer list: the colour of Walls, (0, 0, 255), is copied into
    // rgba, so the line keeps the look it had by layer and does not jump back to the stored red.
    setEntitiesColour(s.ctx, {s.line}, {}, {ColourMode::ByLayerBox, false, {}}, s.vr.copyLayers());
    const draw::Entity e = s.entity(s.line);
    EXPECT_FALSE(e.f & draw::kEntityColourByLayer);
    EXPECT_EQ((std::array<int, 3>{e.rgba[0], e.rgba[1], e.rgba[2]}), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(s.history.undoStack.size(), 4u);
}

TEST(PropertyEdits, TwoLinesSharingAPointTakeThePointToTheirNewLayer)
{
    Scene s;
    // Point b is an end of both lines. With both in the list, no line that uses it stays behind on
    // layer "0".
    setEntitiesLayer(s.ctx, {s.line, s.line2}, "Walls", {});
    EXPECT_EQ(std::string(s.point(s.b).li), "Walls");
    EXPECT_EQ(std::string(s.entity(s.line2).li), "Walls");
}

TEST(PropertyEdits, ObjectEditsRefuseALockedObjectAndSkipLockedMembers)
{
    Scene s;
    std::uint32_t object = 0;
    s.vr.editDrawing([&](draw::Drawing& d) {
        object = d.createObject({s.line, s.line2}, {}, "Box", {0, 0, 0});
        return object != 0;
    });
    ASSERT_NE(object, 0u);
    // A member on a locked layer keeps its layer and colour when the object is changed.
    s.vr.editDrawing([&](draw::Drawing& d) {
        // Written straight into the drawing, past the edit functions, so that one member sits on a
        // locked layer while the object itself does not.
        std::strcpy(d.findEntity(s.line2)->li, "Frozen");
        return true;
    });
    // A skipped member does not make the edit fail: it returns true once the object and its
    // unlocked member are changed.
    ASSERT_TRUE(setObjectLayer(s.ctx, object, "Walls"));
    EXPECT_EQ(std::string(s.entity(s.line).li), "Walls");
    EXPECT_EQ(std::string(s.entity(s.line2).li), "Frozen");
    ASSERT_TRUE(setObjectColour(s.ctx, object, {ColourMode::Picked, false, {1, 2, 3}}));
    EXPECT_EQ(s.entity(s.line).rgba[2], 3);
    EXPECT_NE(s.entity(s.line2).rgba[2], 3);

    // Moving the object onto a locked layer is accepted; only the edits that follow are refused,
    // apart from showing and hiding.
    ASSERT_TRUE(setObjectLayer(s.ctx, object, "Frozen"));
    const std::size_t steps = s.history.undoStack.size();
    EXPECT_FALSE(setObjectName(s.ctx, object, "Other"));
    EXPECT_EQ(s.vr.statusText(), "That object is on the locked layer 'Frozen' -- unlock the layer to change it");
    EXPECT_EQ(s.history.undoStack.size(), steps);
    EXPECT_TRUE(setObjectShown(s.ctx, object, false));  // hiding is not refused
    EXPECT_EQ(s.history.undoStack.size(), steps + 1);
}

TEST(PropertyEdits, ObjectFlagAndAttributeEditsPushAStepOnlyWhenTheyChangeSomething)
{
    Scene s;
    std::uint32_t object = 0;
    s.vr.editDrawing([&](draw::Drawing& d) {
        object = d.createObject({s.line}, {}, "Box", {0, 0, 0});
        return object != 0;
    });
    ASSERT_NE(object, 0u);
    const std::vector<draw::ObjectAttribute> attributes = {{"_mods", "m"}, {"Type", "door"}};
    // Each edit twice: the first changes the object (one step), the second finds it so already (none).
    const std::function<bool()> edits[] = {
        [&] { return setObjectShown(s.ctx, object, false); },
        [&] { return setObjectShown(s.ctx, object, true); },
        [&] { return setObjectLocked(s.ctx, object, true); },
        [&] { return setObjectLocked(s.ctx, object, false); },
        [&] { return setObjectAttributes(s.ctx, object, attributes); },
    };
    // The order of the edits matters, since each starts from what the one before it left. Showing
    // the object changes something only because it was hidden first, and unlocking only because it
    // was locked.
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        const std::size_t steps = s.history.undoStack.size();
        EXPECT_TRUE(edits[i]()) << i;
        EXPECT_EQ(s.history.undoStack.size(), steps + 1) << i;
        EXPECT_FALSE(edits[i]()) << i;
        EXPECT_EQ(s.history.undoStack.size(), steps + 1) << i;
    }
    // Held to the end of the test, because `o` refers into the drawing.
    std::lock_guard lock(s.vr.stateMutex);
    const draw::Object& o = *s.vr.drawing.findObject(object);
    EXPECT_EQ(o.at.size(), 2u);
    EXPECT_EQ(o.attr("Type"), "door");
    // Both flags were set and cleared again in the loop, so neither remains.
    EXPECT_EQ(o.f & (draw::kObjectHidden | draw::kObjectLocked), 0);
}

TEST(PropertyEdits, DimensionEditsWriteOnlyTheDimensionShownAndOtherwiseLeaveRedoAlone)
{
    Scene s;
    Dimension d1, d2;
    d1.b = {1, 0, 0};
    d1.serial = 1;
    d2.b = {2, 0, 0};
    d2.serial = 2;
    s.vr.dimensions = {d1, d2};
    s.ctx.selectedDimension = 1;
    // Point number 1 is the dimension's `b`. The edit goes through because the record at the
    // selected index, 1, is the one passed in.
    ASSERT_TRUE(setDimensionPoint(s.ctx, d2, 1, {3, 0, 0}));
    EXPECT_EQ(s.vr.dimensions[1].b, glm::dvec3(3, 0, 0));
    // Undoing first puts an entry on the redo stack. A new step would discard it, so its survival
    // below shows that the refused edits pushed nothing.
    s.undo();
    ASSERT_EQ(s.history.redoStack.size(), 1u);
    // VR removed the first dimension: index 1 no longer exists; then index 0 is another record than shown.
    s.vr.dimensions.erase(s.vr.dimensions.begin());
    EXPECT_FALSE(setDimensionName(s.ctx, d2, "x"));
    // Index 0 is valid again but now holds d2, while the call passes d1: a valid index alone is
    // not enough for a write.
    s.ctx.selectedDimension = 0;
    EXPECT_FALSE(setDimensionName(s.ctx, d1, "x"));
    EXPECT_STREQ(s.vr.dimensions[0].name, "");
    EXPECT_EQ(s.history.redoStack.size(), 1u);
    EXPECT_TRUE(s.history.undoStack.empty());
}

TEST(PropertyEdits, SurfaceEditsOutsideTheListOrOnAnotherSurfacePushNothing)
{
    Scene s;
    s.vr.surfaces.resize(2);
    s.vr.surfaces[0].name = "Terrace";
    s.vr.surfaces[1].name = "Yard";
    // Copies of what the panel showed, taken before the list changes; the edits compare them with
    // the record now at the index.
    const Surface3d terrace = s.vr.surfaces[0], yard = s.vr.surfaces[1];
    // With two surfaces the valid indices are 0 and 1, so 2 is the first one past the end; -1
    // covers the other side.
    EXPECT_FALSE(setSurfaceShowFaces(s.ctx, 2, terrace, false));
    EXPECT_FALSE(setSurfaceShowFaces(s.ctx, -1, terrace, false));
    // VR removed the first surface: index 0 now holds another one than the panel showed.
    s.vr.surfaces.erase(s.vr.surfaces.begin());
    EXPECT_FALSE(setSurfaceShowWireframe(s.ctx, 0, terrace, true));
    EXPECT_FALSE(s.vr.surfaces[0].wireframe) << "the yard is left as it was";
    EXPECT_TRUE(s.history.undoStack.empty());
    // The same index with the matching record is accepted, so the refusal above came from the
    // record and not from the index.
    EXPECT_TRUE(setSurfaceShowWireframe(s.ctx, 0, yard, true));
    EXPECT_TRUE(s.vr.surfaces[0].wireframe);
    EXPECT_EQ(s.history.undoStack.size(), 1u);
}

TEST(PropertyEdits, FixedTextsAreCutToTheirFieldAndEndInZero)
{
    Scene s;
    ASSERT_TRUE(setPointName(s.ctx, s.a, std::string(40, 'n')));
    // 40 characters are cut to 31, which with the closing zero fill 32 bytes; the code below is
    // cut from 20 to 15 in the same way. strlen gives these lengths only if the zero is there.
    EXPECT_EQ(std::strlen(s.point(s.a).nm), 31u);
    ASSERT_TRUE(setPointCode(s.ctx, s.a, std::string(20, 'c')));
    EXPECT_EQ(std::strlen(s.point(s.a).cd), 15u);
}

}  // namespace
}  // namespace zelt::ui
