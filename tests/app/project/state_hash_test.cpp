// The project state hash and the quit flow that compares it: an untouched session quits at once, a drawn line
// or any stored change makes the quit question open.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/project/flow.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "platform/paths.h"
#include "support/headless_imgui.h"
#include "support/test_paths.h"
#include "ui/property_edits.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

namespace zelt {
namespace {

// Runs an App without a window, against a temporary settings directory and a headless ImGui
// context. The tests share one order: build the scene, take the baseline with
// noteSavedStateWhenSettled, make a change, then ask hasUnsavedChanges or push a close request
// through closeAsks. Whatever is done before the baseline belongs to the saved state, so set-up
// moved below it would itself count as a change. Both table-driven tests build a new App for each
// row, which keeps one row's change out of the next row's baseline.
class ProjectStateHash : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Redirected before a test body constructs its App, so that settings are looked up in the
        // temporary directory from the start.
        platform::overrideSettingsDir(dir.path());
        ctx = test::createHeadlessImGui();
    }
    void TearDown() override
    {
        // The App objects are locals of the test bodies, so they are already gone when the context
        // is destroyed.
        ImGui::DestroyContext(ctx);
        platform::overrideSettingsDir({});
    }
    // One close request through the quit flow: true when the question opened instead of the program closing.
    static bool closeAsks(App& app)
    {
        // The request is only a flag; drawModalDialogs acts on it, and it needs an open ImGui
        // frame to put up a popup.
        app.project.quitRequested = true;
        ImGui::NewFrame();
        app.project.drawModalDialogs();
        // Asked before Render ends the frame. The part after ## is not displayed but belongs to
        // the popup's ID, so the whole string has to match the one the dialog uses.
        const bool asked = ImGui::IsPopupOpen("Exit ZELTA?##exit");
        ImGui::Render();
        // Exactly one of the two must hold. Both true would close the program behind its own
        // question; both false would mean the close request was lost.
        EXPECT_NE(asked, app.closeFlag);
        return asked;
    }
    test::TempDir dir;
    ImGuiContext* ctx = nullptr;
};

TEST_F(ProjectStateHash, AnUntouchedSessionQuitsAtOnceAndADrawnLineAsks)
{
    {
        App app;
        app.project.noteSavedStateWhenSettled();
        EXPECT_FALSE(closeAsks(app)) << "nothing changed since start-up";
    }
    // A second App, because the first has already set its closeFlag.
    App app;
    app.project.noteSavedStateWhenSettled();
    CadCtx cad = app.commands.commandContext();
    // Each entry is submitted and then updated before the next, so the command sees them in order:
    // LINE, then the points (0,0) and (4,0), which give the single entity counted below.
    for (const char* line : {"LINE", "0,0", "4,0", ""}) {
        app.document.console.line = line;
        app.document.console.submit(cad);
        app.document.console.update(cad);
    }
    {
        std::lock_guard lock(app.shared.stateMutex);
        ASSERT_EQ(app.shared.drawing.entities.size(), 1u);
    }
    // Checked apart from the quit flow, so a failure shows whether the comparison or the dialog is
    // wrong.
    EXPECT_TRUE(app.project.hasUnsavedChanges());
    EXPECT_TRUE(closeAsks(app)) << "closing after drawing must not lose the line";
}

TEST_F(ProjectStateHash, EveryStoredChangeMovesItAndNothingElseDoes)
{
    // The first three rows bump a revision counter and edit no content, so they pass only if the
    // hash takes in those counters. Most later rows change a stored value directly and need the
    // hash to see the value itself.
    struct Case {
        const char* what;
        std::function<void(App&)> change;
        // The expected answer of hasUnsavedChanges after the change. Tolerance differs by field:
        // adding 1e-6 to a pose entry must count, while adding 0.0004 to a shift must not.
        bool moves;
    } cases[] = {
        {"the drawing", [](App& a) { std::lock_guard l(a.shared.stateMutex); ++a.shared.drawingGeneration; }, true},
        {"the layer table", [](App& a) { std::lock_guard l(a.shared.layersMutex); ++a.shared.layerRevision; }, true},
        {"a bookmark", [](App& a) { a.shared.bookmarksRevision.fetch_add(1); }, true},
        {"the active plane", [](App& a) { std::lock_guard l(a.shared.workPlanesMutex); a.shared.activePlane = -1; }, true},
        {"a saved plane's slab",
         [](App& a) { std::lock_guard l(a.shared.workPlanesMutex); a.shared.workPlanes[0].slabThick += 0.01f; }, true},
        {"a control point",
         [](App& a) { std::lock_guard l(a.shared.controlPointsMutex); a.shared.controlPoints.push_back({}); }, true},
        {"a cloud's pose by a micrometre", [](App& a) { a.cloudList.clouds[0].pose[12] += 1e-6; }, true},
        {"a cloud's layer", [](App& a) { a.cloudList.clouds[0].layer = 2; }, true},
        {"a cloud's eye", [](App& a) { a.cloudList.clouds[1].style.visible = false; }, true},
        {"a cloud's pivot", [](App& a) { a.cloudList.clouds[0].pivots.push_back({"P1", 1, 2, 3}); }, true},
        {"a new cloud", [](App& a) { a.cloudList.clouds.emplace_back(); }, true},
        {"the linetype scale", [](App& a) { a.shared.ltScale.store(2.5f); }, true},
        {"the section move step", [](App& a) { a.shared.sectionStep.store(0.25f); }, true},
        {"the CAD link's insertion point", [](App& a) { a.shared.acInsY.store(12.0); }, true},
        {"the CAD link's rotation", [](App& a) { a.shared.acRotDeg.store(90.0); }, true},
        {"the CAD link switched on", [](App& a) { a.shared.acSyncOn.store(1); }, true},
        {"a cloud's shift by less than half a millimetre", [](App& a) { a.cloudList.clouds[0].shift[0] += 0.0004; }, false},
        {"the status line", [](App& a) { a.shared.setStatus("hello"); }, false},
    };
    for (const Case& c : cases) {
        App app;
        {
            // The rows need this scene: workPlanes[0] has to exist, and activePlane has to start
            // at 0 so that setting it to -1 is a change.
            std::lock_guard l(app.shared.workPlanesMutex);
            app.shared.workPlanes.push_back({});
            app.shared.activePlane = 0;
        }
        // Two clouds, since the rows index both clouds[0] and clouds[1].
        app.cloudList.clouds.resize(2);
        app.cloudList.clouds[0].sourcePath = "a.las";
        app.cloudList.clouds[1].sourcePath = "b.las";
        app.cloudList.selectedCloud = 0;
        app.project.noteSavedStateWhenSettled();
        // Without this check a row expecting true could pass on a difference left by the set-up.
        ASSERT_FALSE(app.project.hasUnsavedChanges()) << c.what;
        c.change(app);
        EXPECT_EQ(app.project.hasUnsavedChanges(), c.moves) << c.what;
    }
}

// The edits of the panels that change what a save stores, each made the way the panel makes it: every one
// must make the quit question ask.
TEST_F(ProjectStateHash, EveryPanelEditOfSavedWorkMakesQuittingAsk)
{
    struct Case {
        const char* what;
        // Returns void, which the ASSERT macros inside the lambdas require. A failed one leaves
        // only its lambda, so closeAsks still runs for that row.
        std::function<void(App&, const ui::PropertyEditContext&)> edit;
    } cases[] = {
        {"a face's fill", [](App&, const ui::PropertyEditContext& ctx) {
             // The assertion tells an edit that was refused from one that was made but went
             // unnoticed by the quit flow.
             ASSERT_TRUE(ui::faceEdit(ctx, {{0, ctx.shared.faces[0]}}, [](Face& f) { f.fill = 0; }));
         }},
        {"a 3D surface's wireframe", [](App&, const ui::PropertyEditContext& ctx) {
             ASSERT_TRUE(ui::setSurfaceShowWireframe(ctx, 0, ctx.shared.surfaces[0], true));
         }},
        {"a dimension's text", [](App& a, const ui::PropertyEditContext& ctx) {
             ASSERT_TRUE(ui::setDimensionName(ctx, a.shared.copyDimensions().front(), "door"));
         }},
        {"a work plane's slab switched on",
         [](App& a, const ui::PropertyEditContext&) {
             // The row writes the flag without bumping a counter, so the comparison has to read
             // the plane's own values.
             std::lock_guard l(a.shared.workPlanesMutex);
             a.shared.workPlanes[0].slabOn = true;
         }},
        {"the section move step", [](App& a, const ui::PropertyEditContext&) { a.shared.sectionStep.store(0.5f); }},
        {"the CAD placement's scale", [](App& a, const ui::PropertyEditContext&) { a.shared.acScale.store(0.001); }},
        {"the CAD placement's base point", [](App& a, const ui::PropertyEditContext&) { a.shared.acBaseX.store(5.0); }},
        {"the linetype scale", [](App& a, const ui::PropertyEditContext&) { a.shared.ltScale.store(0.5f); }},
        {"the prefix of new Points",
         [](App& a, const ui::PropertyEditContext&) {
             // No entity is added and drawingGeneration is left alone here; the prefix itself has
             // to count as saved work. The next two rows do the same for the number and the code.
             std::lock_guard l(a.shared.stateMutex);
             ui::copyFixedText(a.shared.drawing.drawPtPrefix, "PT");
         }},
        {"the next Point number",
         [](App& a, const ui::PropertyEditContext&) {
             std::lock_guard l(a.shared.stateMutex);
             a.shared.drawing.drawPtNo = 40;
         }},
        {"the code of new Points",
         [](App& a, const ui::PropertyEditContext&) {
             std::lock_guard l(a.shared.stateMutex);
             ui::copyFixedText(a.shared.drawing.drawPtCode, "KERB");
         }},
    };
    for (const Case& c : cases) {
        // Names the row in failures raised inside the edit lambdas and closeAsks, which do not
        // know which case is running.
        SCOPED_TRACE(c.what);
        App app;
        {
            // Each list is filled in its own block, so only one mutex is held at a time and none
            // is held when the edit runs.
            std::lock_guard l(app.shared.facesMutex);
            Face f;
            f.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
            app.shared.faces.push_back(f);
        }
        {
            std::lock_guard l(app.shared.surfacesMutex);
            app.shared.surfaces.emplace_back();
        }
        {
            std::lock_guard l(app.shared.dimensionsMutex);
            app.shared.dimensions.emplace_back();
        }
        {
            std::lock_guard l(app.shared.workPlanesMutex);
            app.shared.workPlanes.push_back({});
        }
        app.project.noteSavedStateWhenSettled();
        ASSERT_FALSE(app.project.hasUnsavedChanges());
        // Hides the fixture's ImGui pointer of the same name. That is harmless to closeAsks, which
        // is static and works on the current ImGui context.
        const ui::PropertyEditContext ctx{app.shared, app.document.history, 0};
        c.edit(app, ctx);
        EXPECT_TRUE(closeAsks(app));
    }
}

}  // namespace
}  // namespace zelt
