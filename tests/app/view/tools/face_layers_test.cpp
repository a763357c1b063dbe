// "Assign selection" of the Layers panel in an App without a window: the selected lines, the faces they cover
// and the selected 3D surfaces go onto the active layer with its colour, one undo step each; nothing to move,
// or a locked active layer, leaves no step behind.
#include <cstring>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/docked/desk_panels.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/view/shell.h"

namespace zelt {
namespace {

// Builds one small scene, presses "Assign selection" on it and reads back where everything lies.
// SetUp leaves four lines, their face and a 3D surface selected on layer 0 while layer 1 is
// active, so a press has something of each kind to move. The tests drive the app through
// pressAssign and undoRedo, then compare snapshots from where() with the undo stack and the status
// text. The scene is shared state behind several mutexes, which the helpers take for themselves,
// so a test holds none of them when calling a helper.
struct FaceLayers : test::AppFixture {
    void SetUp() override
    {
        AppFixture::SetUp();
        Layer zero, walls, locked;
        std::strcpy(zero.name, "0");
        zero.r = 40, zero.g = 200, zero.b = 90;
        std::strcpy(walls.name, "Walls");
        walls.r = 10, walls.g = 20, walls.b = 30;
        std::strcpy(locked.name, "Locked");
        locked.locked = 1;
        {
            std::lock_guard lock(app->shared.layersMutex);
            // The order matters: activeLayer and a surface's layer are indices into this list, so
            // 0, 1 and 2 in the tests mean "0", "Walls" and "Locked".
            app->shared.layers = {zero, walls, locked};
        }
        // A square of four lines on layer 0, the face they bound, and one 3D surface beside them, all selected.
        app->shared.activeLayer.store(0);
        app->shared.editDrawing([&](draw::Drawing& d) {
            const glm::dvec3 c[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            // The modulo closes the ring: for i = 3 the line runs from c[3] back to c[0]. Each
            // corner is asked for twice, with the same coordinates.
            for (int i = 0; i < 4; ++i) d.addLine(d.weldPoint(c[i], 1e-9, "0"), d.weldPoint(c[(i + 1) % 4], 1e-9, "0"), "0");
            return true;
        });
        // createFace works from the selected lines, so they must be selected first. Layer 0 is
        // still active here, and the face takes its name and colour from it.
        selectAllLines();
        app->viewObjects.createFace();
        Surface3d s;
        s.vertices = {{3, 0, 0}, {4, 0, 0}, {4, 1, 0}};
        s.triangles = {{0, 1, 2}};
        // An alpha other than 255 lets the tests tell a kept alpha from one overwritten with an
        // opaque colour.
        s.rgba = {1, 2, 3, 128};
        {
            std::lock_guard lock(app->shared.surfacesMutex);
            app->shared.surfaces = {s};
        }
        app->view.surfaceSelection = {0};
        // Switched only now, after the face exists; earlier, the face would already start on
        // "Walls" and there would be nothing to move.
        app->shared.activeLayer.store(1);
        app->viewObjects.refreshSelectedFaces();
        ASSERT_EQ(app->viewObjects.selectedFaces, std::vector<std::int32_t>{0});
    }
    void selectAllLines()
    {
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        // Cleared first, so a repeated call doesn't list a line twice.
        app->shared.selectedLines.clear();
        for (std::size_t i = 0; i < app->shared.lines.size(); ++i) app->shared.selectedLines.push_back(std::int32_t(i));
    }
    void pressAssign()
    {
        // Hands the panel the request directly, so no window or click is needed.
        ui::LayersPanelRequests r;
        r.assignSelection = true;
        app->deskPanels.layers.carryOut(r);
    }
    // Where everything lies: the layer of every entity (one text if they agree, else "mixed"), of the face and
    // of the surface (by name).
    struct Where {
        std::string lines, face, surface;
        std::array<std::uint8_t, 4> faceColour{}, surfaceColour{};
    };
    // Returns copies, so a snapshot taken before a press stays comparable afterwards. The first
    // two locks end with their blocks, so no two are held together. at(0) throws if the face or
    // surface is gone.
    Where where()
    {
        Where w;
        {
            std::lock_guard lock(app->shared.stateMutex);
            for (const draw::Entity& e : app->shared.drawing.entities) {
                const std::string li(e.li);
                // Once layers differ the text stays "mixed", since no layer here has that name:
                // "0", "Walls", "Walls" gives "0", "mixed", "mixed".
                w.lines = w.lines.empty() || w.lines == li ? li : "mixed";
            }
        }
        {
            std::lock_guard lock(app->shared.facesMutex);
            w.face = app->shared.faces.at(0).layer;
            w.faceColour = app->shared.faces.at(0).colour;
        }
        std::lock_guard lock(app->shared.surfacesMutex);
        const Surface3d& s = app->shared.surfaces.at(0);
        w.surface = s.layer == 0 ? "0" : s.layer == 1 ? "Walls" : "?";
        w.surfaceColour = s.rgba;
        return w;
    }
};

TEST_F(FaceLayers, AssignSelectionMovesLinesFacesAndSurfacesAsThreeUndoSteps)
{
    // Counted after SetUp, so steps left by building the scene don't matter.
    const std::size_t steps = app->document.history.undoStack.size();
    pressAssign();
    const Where moved = where();
    EXPECT_EQ(moved.lines, "Walls");
    EXPECT_EQ(moved.face, "Walls");
    EXPECT_EQ(moved.surface, "Walls");
    EXPECT_EQ(moved.faceColour, (std::array<std::uint8_t, 4>{10, 20, 30, 255})) << "the face keeps its alpha";
    EXPECT_EQ(moved.surfaceColour, (std::array<std::uint8_t, 4>{10, 20, 30, 128})) << "the surface keeps its alpha";
    EXPECT_EQ(app->shared.statusText(), "Moved 1 3D surface(s) to layer Walls") << "the last of the three messages";
    // Fatal on a mismatch, because the lines below index up to steps + 2.
    ASSERT_EQ(app->document.history.undoStack.size(), steps + 3);
    const auto& stack = app->document.history.undoStack;
    EXPECT_EQ(stack[steps].kind, UndoDrawing);
    EXPECT_EQ(stack[steps + 1].kind, UndoFaces);
    EXPECT_EQ(stack[steps + 2].kind, UndoSurfaces);
    // The lines are still selected, so the face still counts as selected.
    app->viewObjects.refreshSelectedFaces();
    EXPECT_EQ(app->viewObjects.selectedFaces, std::vector<std::int32_t>{0});

    // Each undo takes back one of them, the surface first.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(where().surface, "0");
    EXPECT_EQ(where().face, "Walls");
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(where().face, "0");
    // Undo restores the colour along with the layer: 40, 200, 90 is layer 0's.
    EXPECT_EQ(where().faceColour, (std::array<std::uint8_t, 4>{40, 200, 90, 255}));
    EXPECT_EQ(where().lines, "Walls");
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(where().lines, "0");
    // And redo puts them back.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app->commands.undoRedo(false));
    EXPECT_EQ(where().lines, "Walls");
    EXPECT_EQ(where().face, "Walls");
    EXPECT_EQ(where().surface, "Walls");
}

TEST_F(FaceLayers, NothingToMoveOrALockedActiveLayerLeavesNoUndoStep)
{
    // prepare is a plain function pointer, so the lambdas capture nothing and get the fixture as
    // an argument.
    struct Case {
        const char* name;
        void (*prepare)(FaceLayers&);
        const char* status;  // null: whatever the status line said before
        const char* lines;
    };
    const std::vector<Case> cases = {
        {"the active layer locked",
         [](FaceLayers& t) { t.app->shared.activeLayer.store(2); },
         "The active layer 'Locked' is locked -- nothing can be moved onto it; unlock it first", "0"},
        {"nothing selected",
         [](FaceLayers& t) {
             t.app->commands.cadView.clearSelection();
             t.app->viewObjects.refreshSelectedFaces();
             t.app->view.surfaceSelection.clear();
         },
         nullptr, "0"},
        {"everything already there",
         [](FaceLayers& t) {
             // This first press does move everything; the loop counts steps only after prepare, so
             // just the second press is judged.
             t.pressAssign();
             t.app->viewObjects.refreshSelectedFaces();
         },
         nullptr, "Walls"},
        {"the selected surface locked, nothing else selected",
         [](FaceLayers& t) {
             t.app->commands.cadView.clearSelection();
             t.app->viewObjects.refreshSelectedFaces();
             std::lock_guard lock(t.app->shared.surfacesMutex);
             t.app->shared.surfaces[0].locked = true;
         },
         nullptr, "0"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh scene, as some move or lock things. The calls still pair up: the
        // first TearDown ends GoogleTest's own SetUp, and its final TearDown ends the last SetUp
        // here.
        TearDown();
        SetUp();
        c.prepare(*this);
        // Set after prepare, whose own press may have written a message; "before" surviving shows
        // that the judged press wrote none.
        app->shared.setStatus("before");
        const std::size_t steps = app->document.history.undoStack.size();
        const Where before = where();
        pressAssign();
        EXPECT_EQ(app->document.history.undoStack.size(), steps) << c.name;
        EXPECT_EQ(app->shared.statusText(), c.status ? c.status : "before") << c.name;
        const Where after = where();
        EXPECT_EQ(after.lines, c.lines) << c.name;
        EXPECT_EQ(after.face, before.face) << c.name;
        EXPECT_EQ(after.surface, before.surface) << c.name;
    }
}

}  // namespace
}  // namespace zelt
