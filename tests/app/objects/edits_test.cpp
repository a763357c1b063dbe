// Object operations of the desktop in an App without a window: which object the selection is, the placement,
// pivot and axes each as one undo step (none when nothing changes), lock refusals, linked copies and edit mode.
#include <cmath>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include <cstring>
#include <unordered_set>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/drafting/cad_view.h"
#include "app/app_fixture.h"
#include "scene/object_frame.h"
#include "support/headless_imgui.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

// Drives ObjectEdits on a small object and checks each call by its return value, the status
// sentence and the undo stack's size. SetUp groups two lines meeting at a corner into 'Box'
// through the view's createObject, and each test starts from that object as the selection. Test
// geometry and flags are written straight through editDrawing, while the operations under test go
// through ObjectEdits. Results are read back as copies or under the mutex that guards them. Where
// both are needed, editMutex is taken before stateMutex, and new code has to keep that order to
// avoid a deadlock.
struct ObjectOps : test::AppFixture {
    std::uint32_t box = 0;
    void SetUp() override
    {
        AppFixture::SetUp();
        // Nothing lies on 'Locked' at first; the lock test later puts one entity there by writing
        // the layer's name into it.
        Layer zero, locked;
        std::strcpy(zero.name, "0");
        std::strcpy(locked.name, "Locked");
        locked.locked = 1;
        {
            std::lock_guard lock(app->shared.layersMutex);
            app->shared.layers = {zero, locked};
        }
        // Two lines of a square's corner, grouped through the view as a user does it.
        addLine({0, 0, 0}, {2, 0, 0});
        addLine({2, 0, 0}, {2, 2, 0});
        // createObject groups what is selected, so both lines have to be selected before the call.
        selectAllLines();
        std::string text;
        ASSERT_TRUE(app->commands.cadView.createObject("Box", text)) << text;
        box = app->objectEdits.singleSelectedObject();
        ASSERT_NE(box, 0u) << "the new object is the selection";
    }
    // The end points are welded with a tolerance of 1e-9, so lines given the same corner can share
    // one point. Points and line go on the same layer.
    void addLine(const glm::dvec3& a, const glm::dvec3& b, const char* layer = "0")
    {
        app->shared.editDrawing([&](draw::Drawing& d) {
            return d.addLine(d.weldPoint(a, 1e-9, layer), d.weldPoint(b, 1e-9, layer), layer) != 0;
        });
    }
    // selectedLines holds indices into shared.lines, not entity ids, so the list is rebuilt from
    // the current line count each time.
    void selectAllLines()
    {
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        app->shared.selectedLines.clear();
        for (std::size_t i = 0; i < app->shared.lines.size(); ++i) app->shared.selectedLines.push_back(std::int32_t(i));
    }
    // The id must belong to an existing object, because the lookup is dereferenced unchecked. The
    // copy is a snapshot: later edits don't reach it, which lets tests compare old and new
    // placements.
    draw::Object object(std::uint32_t id)
    {
        std::lock_guard lock(app->shared.stateMutex);
        return *app->shared.drawing.findObject(id);
    }
    // The lowest corner of the object's geometry.
    glm::dvec3 low(std::uint32_t id)
    {
        // Only the low corner is returned. Tests compare it before and after a call to see whether
        // the geometry moved, separately from the pivot, which is read from the object itself.
        glm::dvec3 lo, hi;
        std::lock_guard lock(app->shared.stateMutex);
        EXPECT_TRUE(app->shared.drawing.objectBounds(id, lo, hi));
        return lo;
    }
    std::size_t steps() { return app->document.history.undoStack.size(); }
    // Sets the bit beside the flags already there. It writes to the drawing directly, so it adds
    // no undo step, and the lock test can count steps from before the flag was set.
    void setFlag(std::uint8_t flag)
    {
        app->shared.editDrawing([&](draw::Drawing& d) {
            d.findObject(box)->f |= flag;
            return true;
        });
    }
};

TEST_F(ObjectOps, TheSelectionIsOneObjectOnlyWithNothingLooseBesideIt)
{
    EXPECT_EQ(app->objectEdits.selectedObjects(), std::vector<std::uint32_t>{box});
    // The new line lies clear of the box, whose lines stay between 0 and 2, and it belongs to no
    // object. selectedObjects() therefore still lists one object while singleSelectedObject() has
    // to answer 0.
    addLine({5, 5, 0}, {6, 5, 0});
    selectAllLines();
    EXPECT_EQ(app->objectEdits.selectedObjects().size(), 1u) << "the loose line touches no object";
    EXPECT_EQ(app->objectEdits.singleSelectedObject(), 0u) << "one object plus a loose line is not one object";
}

TEST_F(ObjectOps, EachPlacementChangeIsOneStepAndTheSameValueAgainIsNone)
{
    ObjectEdits& ops = app->objectEdits;
    // This snapshot from before the first move supplies the pivot, rotation and scale for the
    // calls below. Pivots are passed as absolute positions, so o.pv + (10, 0, 0) names the same
    // place both times.
    const draw::Object o = object(box);
    const glm::dvec3 before = low(box);
    std::size_t n = steps();

    ASSERT_TRUE(ops.setObjectXform(box, o.pv + glm::dvec3(10, 0, 0), o.rt, o.sc));
    EXPECT_EQ(steps(), ++n);
    EXPECT_NEAR(low(box).x, before.x + 10, 1e-9) << "the geometry moved with its pivot";
    // The second call asks for the placement the object already has, so it returns false and
    // leaves the undo stack alone. A relative move would have shifted the box again.
    EXPECT_FALSE(ops.setObjectXform(box, o.pv + glm::dvec3(10, 0, 0), o.rt, o.sc));
    EXPECT_EQ(steps(), n) << "no change, no step";

    ASSERT_TRUE(ops.setObjectXform(box, object(box).pv, o.rt, {2, 2, 2}));
    EXPECT_EQ(steps(), ++n);
    // Scaling works about the pivot. In x the pivot is now at 11 and the low edge at 10, one unit
    // below it; doubled, that edge lies two units below, at 9. This corner becomes the new pivot
    // next and the fixed reference for the two checks after it.
    const glm::dvec3 scaled = low(box);

    // The pivot moves alone.
    ASSERT_TRUE(ops.setObjectOrigin(box, scaled));
    EXPECT_EQ(steps(), ++n);
    EXPECT_EQ(object(box).pv, scaled);
    EXPECT_NEAR(glm::distance(low(box), scaled), 0.0, 1e-9) << "the geometry stayed";

    // The axes are re-framed: the scale reads 1 and nothing changes size.
    ASSERT_TRUE(ops.applyObjectRotScale(box, o.rt, {1, 1, 1}));
    EXPECT_EQ(steps(), ++n);
    EXPECT_EQ(object(box).sc, glm::dvec3(1, 1, 1));
    EXPECT_NEAR(glm::distance(low(box), scaled), 0.0, 1e-9);

    // One undo takes the last change back only.
    app->commands.undoRedo(true);
    // The scale reads 2 again because undoing the re-framing restores the old axes values. The
    // pivot and scaling steps before it stay.
    EXPECT_EQ(object(box).sc, glm::dvec3(2, 2, 2));
}

TEST_F(ObjectOps, ANegativeScaleMirrorsAndUnusableScalesAreRefusedWithoutAStep)
{
    ObjectEdits& ops = app->objectEdits;
    const draw::Object o = object(box);
    const std::size_t n = steps();
    const double nan = std::nan("");
    // One bad component is enough for a refusal: an exact zero, a NaN, or a value as near zero as
    // 1e-13. A scale of zero would flatten the geometry, and no later scale could bring it back.
    for (const glm::dvec3& bad : {glm::dvec3(0, 1, 1), glm::dvec3(1, nan, 1), glm::dvec3(1, 1, 1e-13)}) {
        EXPECT_FALSE(ops.setObjectXform(box, o.pv, o.rt, bad));
        EXPECT_EQ(steps(), n);
    }
    // Mirrored across the object's own Y-Z plane through the pivot: the corner at the origin goes to x = 2.
    ASSERT_TRUE(ops.setObjectXform(box, o.pv, o.rt, {-1, 1, 1}));
    EXPECT_EQ(steps(), n + 1);
    bool mirrored = false;
    std::lock_guard lock(app->shared.stateMutex);
    for (const draw::DrawPoint& p : app->shared.drawing.points)
        if (p.ob == box && glm::distance(p.p, glm::dvec3(2 * o.pv.x, 0, 0)) < 1e-9) mirrored = true;
    EXPECT_TRUE(mirrored);
}

TEST_F(ObjectOps, ALockedObjectOrALockedLayerRefusesWithASentenceAndNoStep)
{
    ObjectEdits& ops = app->objectEdits;
    const draw::Object o = object(box);
    const std::size_t n = steps();
    setFlag(draw::kObjectLocked);
    EXPECT_FALSE(ops.setObjectXform(box, o.pv + glm::dvec3(1, 0, 0), o.rt, o.sc));
    EXPECT_EQ(app->shared.statusText(), "Object 'Box' is locked -- unlock it to change it");
    EXPECT_FALSE(ops.setObjectOrigin(box, {9, 9, 9}));
    EXPECT_FALSE(ops.explodeObject(box));
    // editObject's refusal shows in the status sentence, which ends differently from the one for
    // changes, and in openObjectId staying 0.
    ops.editObject(box);
    EXPECT_EQ(app->shared.statusText(), "Object 'Box' is locked -- unlock it to edit it");
    EXPECT_EQ(app->shared.openObjectId.load(), 0);
    EXPECT_EQ(steps(), n);

    // Unlocked, but one of its lines lies on a locked layer: moving would move it too.
    app->shared.editDrawing([&](draw::Drawing& d) {
        d.findObject(box)->f &= std::uint8_t(~draw::kObjectLocked);
        // One entity on a locked layer is enough to block the whole object, so the loop stops
        // after the first. The object's own lock bit is cleared just before, leaving the layer as
        // the reason for the refusal.
        for (draw::Entity& e : d.entities)
            if (e.ob == box) {
                std::strcpy(e.li, "Locked");
                break;
            }
        return true;
    });
    // Counted afresh after the setup edit, so the check below concerns the refused call alone.
    const std::size_t m = steps();
    EXPECT_FALSE(ops.setObjectXform(box, o.pv + glm::dvec3(1, 0, 0), o.rt, o.sc));
    EXPECT_EQ(app->shared.statusText(), "That item is on the locked layer 'Locked' -- unlock the layer to change it");
    EXPECT_EQ(steps(), m);
}

TEST_F(ObjectOps, AligningToTheWorkPlaneNeedsOneAndTurnsOnlyTheAxes)
{
    ObjectEdits& ops = app->objectEdits;
    EXPECT_FALSE(ops.alignObjectToWorkPlane(box));
    EXPECT_EQ(app->shared.statusText(), "Align to the work plane: no work plane is set");
    {
        // A vertical plane facing +Y: its X runs along -X of the world.
        std::lock_guard lock(app->shared.workPlanesMutex);
        WorkPlane p;
        // The sixteen numbers are read in groups of four: X axis (-1, 0, 0), Y axis (0, 0, 1),
        // normal (0, 1, 0) and origin (0, 0, 0). X cross Y gives the normal, so the frame is
        // right-handed.
        p.frame = {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        app->shared.workPlanes = {p};
        // activePlane is an index into workPlanes, so 0 picks the plane just stored.
        app->shared.activePlane = 0;
    }
    const glm::dvec3 before = low(box);
    ASSERT_TRUE(ops.alignObjectToWorkPlane(box));
    // The matrix is indexed row first, with the object's axes as its columns. r[0][0] is the world
    // x of its X axis, -1 for this plane, and r[1][2] is the world y of its Z axis, 1.
    const draw::Mat3 r = draw::rotationFromEulerDeg(object(box).rt);
    EXPECT_NEAR(r[0][0], -1.0, 1e-9) << "its X runs along the plane's";
    EXPECT_NEAR(r[1][2], 1.0, 1e-9) << "its Z along the plane's normal";
    EXPECT_NEAR(glm::distance(low(box), before), 0.0, 1e-9) << "nothing moved";
}

TEST_F(ObjectOps, LinkedCopiesAreSelectedTogetherAndMadeUniqueInOneStep)
{
    ObjectEdits& ops = app->objectEdits;
    std::uint32_t copy = 0;
    // A duplicate of an object's lines comes out as a linked copy of it.
    app->shared.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> entities;
        d.objectContents(box, &entities, nullptr);
        const std::vector<std::uint32_t> made = draw::duplicateEntities(d, entities, {20, 0, 0});
        // The copy's object id is read from the owner of the first duplicated entity. If nothing
        // was duplicated it stays 0, and the assertion after the edit stops the test.
        copy = made.empty() ? 0 : d.findEntity(made[0])->ob;
        return copy != 0;
    });
    ASSERT_NE(copy, 0u);
    ops.selectLinkedCopies(box);
    {
        std::lock_guard edit(app->shared.editMutex);
        std::lock_guard state(app->shared.stateMutex);
        // Collecting owners in a set folds the lines of each object into one entry. Equality then
        // shows that both linked objects are selected and that no loose line, whose owner would be
        // 0, came with them.
        std::unordered_set<std::uint32_t> owners;
        for (std::uint32_t id : app->shared.selectedEntityIds()) owners.insert(app->shared.drawing.findEntity(id)->ob);
        EXPECT_EQ(owners, (std::unordered_set<std::uint32_t>{box, copy}));
    }
    const std::size_t n = steps();
    ASSERT_TRUE(ops.makeSingleUser(copy));
    EXPECT_EQ(steps(), n + 1);
    // Objects are linked by having the same df, so a different value means the copy no longer
    // shares its definition. With nothing left to separate, the second call returns false and adds
    // no step.
    EXPECT_NE(object(copy).df, object(box).df);
    EXPECT_FALSE(ops.makeSingleUser(copy)) << "already alone";
    EXPECT_EQ(steps(), n + 1);
}

TEST_F(ObjectOps, EditModeOpensTheObjectAndLeavingSelectsItAgain)
{
    ObjectEdits& ops = app->objectEdits;
    const std::size_t n = steps();
    ops.editObject(box);
    // openObjectId holds the id of the object being edited, and 0 means none is open.
    EXPECT_EQ(app->shared.openObjectId.load(), std::int32_t(box));
    EXPECT_EQ(app->objectEdits.singleSelectedObject(), 0u) << "entering clears the selection";
    ops.leaveObjectEdit();
    EXPECT_EQ(app->shared.openObjectId.load(), 0);
    EXPECT_EQ(app->objectEdits.singleSelectedObject(), box);
    EXPECT_EQ(steps(), n) << "edit mode is no drawing change";
}

TEST_F(ObjectOps, SelectingAnObjectReplacesAddsOrRemovesAndALockedOneIsOnlyRemoved)
{
    ObjectEdits& ops = app->objectEdits;
    addLine({5, 5, 0}, {6, 5, 0});
    std::uint32_t loose = 0;
    {
        std::lock_guard lock(app->shared.stateMutex);
        // The box's lines carry its id in ob, so the one entity with 0 there is the line just
        // added.
        for (const draw::Entity& e : app->shared.drawing.entities)
            if (e.ob == 0) loose = e.id;
    }
    // Takes both locks itself, so it must not be called while either is held. Returning a set
    // makes the comparisons independent of selection order.
    auto selected = [&] {
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        const std::vector<std::uint32_t> ids = app->shared.selectedEntityIds();
        return std::unordered_set<std::uint32_t>(ids.begin(), ids.end());
    };
    auto boxLines = [&] {
        std::unordered_set<std::uint32_t> out;
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::Entity& e : app->shared.drawing.entities)
            if (e.ob == box) out.insert(e.id);
        return out;
    };
    {
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        app->shared.selectEntities({loose});
    }
    // The second argument chooses what happens to the current selection: 0 replaces it, 1 adds to
    // it and 2 removes from it.
    ops.selectObject(box, 1);
    std::unordered_set<std::uint32_t> both = boxLines();
    both.insert(loose);
    EXPECT_EQ(selected(), both) << "added beside the loose line";
    ops.selectObject(box, 2);
    EXPECT_EQ(selected(), std::unordered_set<std::uint32_t>{loose});
    EXPECT_EQ(app->shared.statusText(), "Object 'Box' deselected");
    ops.selectObject(box, 0);
    EXPECT_EQ(selected(), boxLines()) << "replaced";

    setFlag(draw::kObjectLocked);
    // The sentence expected next already appeared earlier in this test, so the status is emptied
    // to make sure the coming call wrote it.
    app->shared.setStatus("");
    ops.selectObject(box, 2);
    EXPECT_TRUE(selected().empty()) << "a locked object still leaves the selection";
    EXPECT_EQ(app->shared.statusText(), "Object 'Box' deselected");
    // Adding is refused while the object is locked, although removing it just before was allowed.
    // The selection stays empty and the status says where to unlock it.
    ops.selectObject(box, 1);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(app->shared.statusText(),
              "Object 'Box' is locked -- unlock it in Properties or the Layers panel to select it");
}

TEST_F(ObjectOps, ANestedEditGoesBackToItsParentAndALockedObjectStaysShut)
{
    ObjectEdits& ops = app->objectEdits;
    ops.editObject(box);
    // Drawn while the box is open, the line joins it; grouped, it is an object inside the box.
    addLine({0, 5, 0}, {1, 5, 0});
    std::uint32_t line = 0;
    {
        std::lock_guard lock(app->shared.stateMutex);
        // There is no break, so the last entity of the box wins, which is the line just drawn
        // after the box's first two.
        for (const draw::Entity& e : app->shared.drawing.entities)
            if (e.ob == box) line = e.id;
    }
    {
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        app->shared.selectEntities({line});
    }
    std::string text;
    ASSERT_TRUE(ops.createObject("Inner", 0, text)) << text;
    const std::uint32_t inner = ops.singleSelectedObject();
    ASSERT_NE(inner, 0u);
    // pa names the object that contains this one. Grouping a line of the open box made the new
    // object its child, and this link is what leaving the edit follows back.
    EXPECT_EQ(object(inner).pa, box);

    ops.editObject(inner);
    EXPECT_EQ(app->shared.openObjectId.load(), std::int32_t(inner));
    EXPECT_EQ(app->shared.statusText(),
              "Editing object 'Inner' -- everything else is hidden; what you draw joins it. Done (or Esc) when finished");
    // Each call leaves one level: from 'Inner' to its parent 'Box', then from 'Box' to 0, nothing
    // open.
    ops.leaveObjectEdit();
    EXPECT_EQ(app->shared.openObjectId.load(), std::int32_t(box));
    EXPECT_EQ(app->shared.statusText(), "Back to editing 'Box' (Done again to leave it)");
    ops.leaveObjectEdit();
    EXPECT_EQ(app->shared.openObjectId.load(), 0);

    setFlag(draw::kObjectLocked);
    ops.editObject(box);
    EXPECT_EQ(app->shared.openObjectId.load(), 0);
    EXPECT_EQ(app->shared.statusText(), "Object 'Box' is locked -- unlock it to edit it");
}

TEST_F(ObjectOps, ThePivotAndAlignXPicksTakeTheNextClickInTheView)
{
    ObjectEdits& ops = app->objectEdits;
    // A plan view 10 m above: render space is world space without a cloud, the camera looks along -z.
    CameraSettings cam;
    cam.orbitDistance = 10.0f;
    cam.framed = true;
    // The aspect ratio passed to the camera matches the 800 by 600 view, so projected points and
    // clicks agree.
    app->commands.cadView.setCamera(buildCameraFrame(cam, nullptr, false, VrPoses{}, 800.0f / 600.0f), 800, 600,
                                    nullptr, {});
    // Projects a world point through the camera set above, so tests can aim a click at geometry
    // without knowing pixel positions. The point has to be one the view can project, or the
    // expectation inside fails.
    auto screenOf = [&](const glm::dvec3& world) {
        ImVec2 at;
        EXPECT_TRUE(worldToImVec2(app->commands.cadView, world, at));
        return at;
    };
    const glm::dvec3 before = low(box);

    ops.startPivotPick(box);
    ops.pivotPickAt(toScreenPoint(screenOf({2, 0, 0})));
    EXPECT_EQ(ops.pivotPickObject, 0u) << "one click ends the pick";
    // The tolerance is far wider than the 1e-9 used elsewhere because the point went through
    // single-precision screen coordinates and back.
    EXPECT_NEAR(glm::distance(object(box).pv, glm::dvec3(2, 0, 0)), 0.0, 0.02);
    EXPECT_EQ(app->shared.statusText(), "Pivot placed -- the object turns and scales about it (Properties)");

    // The line from (2, 0, 0) to (2, 2, 0): the object's X axis turns to run along it, nothing moves.
    ops.startAlignXPick(box);
    ops.alignXPickAt(toScreenPoint(screenOf({2, 1, 0})));
    const draw::Mat3 r = draw::rotationFromEulerDeg(object(box).rt);
    // A line may be followed in either direction, so X may point along +y or -y and the absolute
    // value is compared.
    EXPECT_NEAR(std::fabs(r[1][0]), 1.0, 1e-9) << "X along the line";
    EXPECT_NEAR(r[2][2], 1.0, 1e-9) << "Z kept up";
    EXPECT_NEAR(glm::distance(low(box), before), 0.0, 1e-9);
    EXPECT_EQ(app->shared.statusText(), "The object's X now runs along that line (nothing moved)");
    ops.startAlignXPick(box);
    ops.alignXPickAt(toScreenPoint(screenOf({-30, 25, 0})));
    // A click that hits no line still ends the pick, so the next click is not taken for it.
    EXPECT_EQ(ops.alignXPickObject, 0u);
    EXPECT_EQ(app->shared.statusText(), "Align X: no line there -- nothing changed");
    {
        // Esc in the view while the pick waits.
        ImGuiContext* ui = test::createHeadlessImGui();
        ops.startAlignXPick(box);
        // One frame runs with the key up before it is set down. ImGui derives a key press from the
        // change between frames, so the second NewFrame sees Esc as newly pressed.
        ImGui::NewFrame();
        ImGui::EndFrame();
        ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = true;
        ImGui::NewFrame();
        EXPECT_TRUE(ops.viewPickInput(ImVec2(0, 0), true));
        ImGui::EndFrame();
        ImGui::DestroyContext(ui);
        EXPECT_EQ(ops.alignXPickObject, 0u);
        EXPECT_EQ(app->shared.statusText(), "Align X: cancelled");
    }

    // Opening an object for editing ends every tool that waits for a click or runs in the view first.
    ops.startAlignXPick(box);
    ops.pendingInsert.armed = true;
    app->viewObjects.trim.state.running = true;
    // The grab below works on the selection, so the box is selected again before it starts.
    app->objectEdits.selectObject(box);
    ASSERT_TRUE(app->viewTransform.beginGrabOrExtrude(false, screenOf({1, 1, 0})));
    // An input with neither Enter nor Esc runs the grab for one step without ending it, so that
    // editObject is what has to take it back.
    app->viewTransform.step(TransformInput{});
    ops.editObject(box);
    EXPECT_EQ(app->shared.openObjectId.load(), std::int32_t(box));
    EXPECT_EQ(ops.alignXPickObject, 0u);
    EXPECT_FALSE(ops.pendingInsert.armed);
    EXPECT_FALSE(app->viewObjects.trim.state.running);
    EXPECT_FALSE(app->viewTransform.move.active);
    EXPECT_NEAR(glm::distance(low(box), before), 0.0, 1e-9) << "the move was taken back, not kept";
}

}  // namespace
}  // namespace zelt
