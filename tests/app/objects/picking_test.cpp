// Picking in the 3D view of an App without a window, through the view's click, double-click and key steps:
// Alt+click takes a part of an object on its own and the moves and selection commands refuse it; off objects
// Alt+click is a plain click; the extrude refuses a whole object from outside it; a double-click opens the
// object under the cursor.
#include <algorithm>
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include "app/meshes/mesh_edit_fixture.h"

namespace zelt {
namespace {

// Builds three lines, two joined ones made into the object 'Frame' and one left loose, and works
// on them with clicks, double-clicks and tool keys at projected screen positions. A click changes
// the shared selection; the transform tool and the selection commands then read it and either act
// or leave a refusal in the status line. absorbVrChanges() is called after a click where it
// matters whether the selection stands for a part or for the whole object. SetUp ends with nothing
// selected, so a test's first click decides what is.
struct Picking : test::MeshEditFixture {
    std::uint32_t a = 0, b = 0, loose = 0, object = 0;
    void SetUp() override
    {
        MeshEditFixture::SetUp();
        a = addLine({0, 0, 0}, {1, 0, 0});
        b = addLine({1, 0, 0}, {1, 1, 0});
        loose = addLine({-1, -1, 0}, {-1, 1, 0});
        {
            // editMutex comes before stateMutex, as in selected(); taking the two in opposite
            // orders in different places could deadlock. The inner block releases both before
            // createObject is called.
            std::lock_guard editLock(app->shared.editMutex);
            std::lock_guard stateLock(app->shared.stateMutex);
            app->shared.selectEntities({a, b});
        }
        std::string text;
        ASSERT_TRUE(app->commands.cadView.createObject("Frame", text)) << text;
        // createObject works from the selection made above and leaves the new object selected,
        // which is how its id is found.
        object = app->objectEdits.singleSelectedObject();
        ASSERT_NE(object, 0u);
        app->viewObjects.clearSelection();
    }
    std::uint32_t addLine(const glm::dvec3& p, const glm::dvec3& q)
    {
        std::uint32_t id = 0;
        app->shared.editDrawing([&](draw::Drawing& d) {
            // weldPoint gives back a point already lying within 1e-9, so lines that meet share a
            // point: a and b share the one at (1, 0, 0). An id of 0 means that no line was made,
            // and the edit then reports false.
            return (id = d.addLine(d.weldPoint(p, 1e-9, "0"), d.weldPoint(q, 1e-9, "0"), "0")) != 0;
        });
        return id;
    }
    void click(const glm::dvec3& at, bool alt)
    {
        ViewClick c;
        c.at = screenOf(at);
        c.alt = alt;
        app->viewObjects.clickSelect(c);
    }
    std::vector<std::uint32_t> selected()
    {
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        return app->shared.selectedEntityIds();
    }
    // The member pointer names the one key flag to set, so a test can loop over several keys. The
    // returned value is true both when a move starts and when the key is answered with a refusal,
    // so the tests look at move.active as well.
    bool key(bool TransformInput::*which)
    {
        TransformInput in;
        in.mouse = screenOf({0.5, 0.5, 0});
        in.*which = true;
        return app->viewTransform.step(in);
    }
};

TEST_F(Picking, AltClickPicksAPartThatMovesAndSelectionCommandsRefuse)
{
    // The middle of line a, well away from b, so just one of the object's two lines is under the
    // cursor.
    click({0.5, 0, 0}, true);
    EXPECT_EQ(app->shared.selectedObjectId.load(), std::int32_t(object));
    EXPECT_EQ(selected(), std::vector<std::uint32_t>{a}) << "only the clicked entity";
    EXPECT_EQ(app->shared.statusText(), "A part of 'Frame' (Alt+click) -- Properties shows it; to change it, Edit object");
    app->vr.absorbVrChanges();
    EXPECT_EQ(selected(), std::vector<std::uint32_t>{a}) << "a picked part is not completed to the object";
    EXPECT_TRUE(app->objectEdits.selectedObjects().empty()) << "the picked part is not its object selected";
    // selectedObjectId still names the object, which lets Properties show the part, while the
    // questions asked by object edits answer that none is selected.
    EXPECT_EQ(app->objectEdits.singleSelectedObject(), 0u);

    const std::string refusal = "That is a part of an object picked on its own (Alt+click) -- Edit object to change it";
    for (bool TransformInput::*which : {&TransformInput::g, &TransformInput::r, &TransformInput::e}) {
        app->shared.setStatus("");
        EXPECT_TRUE(key(which));
        EXPECT_FALSE(app->viewTransform.move.active);
        EXPECT_EQ(app->shared.statusText(), refusal);
    }
    app->shared.setStatus("");
    // Command 9 is select all, as the check below says: had it run, b and the loose line would be
    // selected as well.
    EXPECT_FALSE(app->commands.cadView.selectionCommand(9));
    EXPECT_EQ(app->shared.statusText(), refusal);
    EXPECT_EQ(selected(), std::vector<std::uint32_t>{a}) << "select all did not run";

    // Off any object Alt+click is a plain click: the loose line, and the picked part is gone.
    click({-1, 0, 0}, true);
    EXPECT_EQ(selected(), std::vector<std::uint32_t>{loose});
    EXPECT_EQ(app->shared.selectedObjectId.load(), 0);
}

TEST_F(Picking, TheExtrudeRefusesAWholeObjectFromOutsideItsEditMode)
{
    click({0.5, 0, 0}, false);
    // After this step the plain click counts as the whole object, so the refusal below names
    // 'Frame' instead of speaking of a part picked with Alt+click.
    app->vr.absorbVrChanges();
    EXPECT_TRUE(key(&TransformInput::e));
    EXPECT_FALSE(app->viewTransform.move.active);
    EXPECT_EQ(app->shared.statusText(), "Extrude: 'Frame' is an object -- an object is extruded only while it is edited "
                                        "(double-click it, or right-click > Edit object)");

    // A double-click on it opens it; inside, the same line extrudes.
    app->viewObjects.drawingDoubleClick(screenOf({0.5, 0, 0}));
    EXPECT_EQ(app->shared.openObjectId.load(), std::int32_t(object));
    // With the object open, a plain click selects the single line; no Alt is needed.
    click({0.5, 0, 0}, false);
    EXPECT_EQ(selected(), std::vector<std::uint32_t>{a});
    EXPECT_TRUE(key(&TransformInput::e));
    EXPECT_TRUE(app->viewTransform.move.active);
    // The extrude leaves a move running, so it is ended before the fixture is torn down.
    endMove("", false);
}

TEST_F(Picking, ADoubleClickOnALooseLineSelectsWhatSharesItsPoints)
{
    const std::uint32_t joined = addLine({-1, 1, 0}, {-2, 1, 0});  // welded onto the loose line's end
    // It is 0.0001 off in x and 0.5 off in z, far more than the weld distance of 1e-9, so it gets
    // a point of its own and is not connected.
    addLine({-1.0001, -1, 0.5}, {-2, -1, 0.5});                      // near it, but on points of its own
    click({-1, 0, 0}, false);
    app->viewObjects.drawingDoubleClick(screenOf({-1, 0, 0}));
    std::vector<std::uint32_t> got = selected();
    std::sort(got.begin(), got.end());
    // Both sides are put in ascending order, so the test does not depend on the order in which
    // lines join the selection.
    EXPECT_EQ(got, (std::vector<std::uint32_t>{std::min(loose, joined), std::max(loose, joined)}));
    EXPECT_EQ(app->shared.statusText(), "Selected 2 connected line(s) and curve(s) (double-click)");
    EXPECT_EQ(app->shared.openObjectId.load(), 0) << "no object opened";
}

TEST_F(Picking, ConnectedStartsFromASelectedPointToo)
{
    const std::uint32_t joined = addLine({-1, 1, 0}, {-2, 1, 0});  // welded onto the loose line's end
    addLine({-3, 1, 0}, {-4, 1, 0});                                 // apart
    std::uint32_t end = 0;
    {
        // The point's id is looked up by its coordinates, compared exactly; that works because -2,
        // 1 and 0 are stored just as they were given.
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (p.p == glm::dvec3(-2, 1, 0)) end = p.id;
    }
    ASSERT_NE(end, 0u);
    app->viewObjects.clearSelection();
    // The Point is the only thing selected, so the growth has no line to start from.
    app->commands.cadView.selectedPointIds() = {end};
    // From the end at (-2, 1, 0) the joined line is reached, and through its other end at (-1, 1,
    // 0) the loose one: 2 lines. The line starting at (-3, 1, 0) shares no point with them.
    EXPECT_EQ(app->drawingPanels.growSelection(0), 2u);
    std::vector<std::uint32_t> got = selected();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::uint32_t>{std::min(loose, joined), std::max(loose, joined)}));
    EXPECT_EQ(app->commands.cadView.selectedPointIds(), std::vector<std::uint32_t>{end}) << "the Point stays selected";
}

}  // namespace
}  // namespace zelt
