// The view's surface part in the running program's callers, without a window: the 3D view's frame lands a
// finished surface job, the frame loop counts the workers as busy, the project save takes the preview mesh
// out, the context menu selects a surface's lines, drawing edits that move points carry the surfaces along,
// "Resample selected" replaces the selected points, and framing takes what is selected in its order.
#include <cmath>
#include <thread>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/panels/docked/desk_panels.h"
#include "app/project/flow.h"
#include "app/shell/frame_loop.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "app/view/tools/transform_tool.h"
#include "app/view/windows.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/view/grid_surface.h"
#include "cloud/scans/work_folders.h"
#include "platform/paths.h"
#include "project/pack_save.h"
#include "support/headless_imgui.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

struct ViewSurfacesTest : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    ImGuiContext* imgui = nullptr;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir / "settings");
        workFolderHooks().dataDir = dir / "ZELTA";
        app = std::make_unique<App>();
        imgui = test::createHeadlessImGui();
        ImGui::NewFrame();
    }
    void TearDown() override
    {
        ImGui::EndFrame();
        ImGui::DestroyContext(imgui);
        app.reset();
        workFolderHooks() = WorkFolderHooks{};
        platform::overrideSettingsDir({});
    }
    // A 9 x 9 grid of 1 m whose boundary lines are the drawing's four lines round it.
    void surfaceAgainstFourLines() { test::addSurfaceAgainstFourLines(app->shared, 0, 0); }
    std::string status() { return app->shared.statusText(); }
};

TEST_F(ViewSurfacesTest, TheViewsFrameLandsAFinishedJobAndTheLoopWaitsForTheWorkers)
{
    std::vector<ResPoint> points;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
            ResPoint r;
            r.x = float(i), r.y = float(j), r.cellI = i, r.cellJ = j;
            points.push_back(r);
        }
    SurfaceJob& job = app->viewSurfaces.job;
    job.running = true;
    EXPECT_TRUE(app->frame.hardBusy());
    runMeshOnlyJob(job, points, app->viewSurfaces.buildInputs(app->viewSurfaces.resampleParams()));
    app->viewWindows.drawSpectatorPanel();
    ASSERT_EQ(app->shared.surfaces.size(), 1u);
    EXPECT_EQ(status(), "3D surface created: 20 points, 24 triangles.");
    EXPECT_EQ(app->document.history.undoStack.size(), 1u);
    EXPECT_FALSE(app->frame.hardBusy());
}

TEST_F(ViewSurfacesTest, ASavedProjectHoldsNoPreviewMesh)
{
    surfaceAgainstFourLines();
    Surface3d preview = app->shared.surfaces[0];
    preview.preview = true;
    app->shared.surfaces.push_back(preview);
    app->view.surfaceSelection = {1};
    const std::string target = (dir / "site.zelta").string();
    ASSERT_TRUE(app->project.startPackSave(target, int(PackSaveMode::Report))) << status();
    EXPECT_EQ(app->shared.surfaces.size(), 1u);
    EXPECT_FALSE(app->shared.surfaces[0].preview);
    EXPECT_TRUE(app->view.surfaceSelection.empty());
    for (int i = 0; i < 500 && app->project.packSave; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // One turn of the project machinery in a frame of its own, as the frame loop runs it.
        ImGui::EndFrame();
        ImGui::NewFrame();
        app->project.projectMachinery();
    }
    EXPECT_FALSE(app->project.packSave);
}

TEST_F(ViewSurfacesTest, TheContextMenuSelectsTheSurfacesLines)
{
    surfaceAgainstFourLines();
    app->view.surfaceSelection = {0};
    app->viewTools.runMenuAction(MenuEntry("Select surface boundary (Shift adds)", MenuAction::SurfaceBoundary));
    EXPECT_EQ(status(), "Selected 4 boundary line(s) of the surface");
    EXPECT_EQ(app->shared.selectedLines.size(), 4u);
    app->viewTools.runMenuAction(MenuEntry("Select surface break lines (Shift adds)", MenuAction::SurfaceBreakLines));
    EXPECT_EQ(status(), "Surface break lines: this surface has no break lines");
}

TEST_F(ViewSurfacesTest, MovedDrawingPointsCarryTheSurfaceInOneUndoStep)
{
    surfaceAgainstFourLines();
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {0};  // the bottom line
    }
    ASSERT_TRUE(app->viewTransform.moveSelectionBy({0, -0.5, 0}));
    const Surface3d& s = app->shared.surfaces[0];
    EXPECT_EQ(s.boundaryLines[0][0], glm::dvec3(0, -0.5, 0));
    EXPECT_EQ(std::count_if(s.baseVertices.begin(), s.baseVertices.end(), [](const glm::dvec3& v) { return v.y == -0.5; }), 9);
    ASSERT_EQ(app->document.history.undoStack.size(), 1u);
    EXPECT_TRUE(app->document.history.undoStack.back().hasSurfaces);
    app->document.history.undo([&](const UndoStep& st, bool undo) { applyUndoStep(app->shared, app->document.history, st, undo); });
    EXPECT_EQ(app->shared.surfaces[0].boundaryLines[0][0], glm::dvec3(0, 0, 0));
}

TEST_F(ViewSurfacesTest, ResampleSelectedReplacesTheSelectedPoints)
{
    auto cloud = std::make_shared<LoadedOctree>();
    for (int i = 0; i < 1000; ++i) cloud->points.push_back(OctPoint{float(i % 50) * 0.1f, float(i / 50) * 0.1f, 0, 9, 9, 9, 255});
    cloud->filePoints = cloud->points.size();
    app->cloudList.current = cloud;
    app->shared.pointSelectionMask.assign(1000, 1);
    app->shared.selectedPointCount = 1000;
    app->viewSurfaces.settings.spacing = 1.0f;  // 5 x 2 cells of 1 m... and a 4 x 2 block more
    app->viewSurfaces.settings.rejectOutliers = false;
    const std::size_t changed = app->viewSurfaces.applyResample();
    EXPECT_EQ(changed, 1000u);
    const auto nan = std::count_if(cloud->points.begin(), cloud->points.end(), [](const OctPoint& p) { return std::isnan(p.x); });
    EXPECT_EQ(nan, 1000 - 10);
    EXPECT_EQ(app->viewSurfaces.resampleHistory.batches, std::vector<std::uint64_t>{1000});
    EXPECT_EQ(app->shared.selectedPointCount, 0);
    EXPECT_TRUE(app->view.pointEdits.current.pointsEdited);
}

TEST_F(ViewSurfacesTest, FramingTakesCloudPointsThenLinesThenSurfacePointsThenSurfaces)
{
    CameraSettings& cam = app->view.camera;
    EXPECT_FALSE(app->view.frameSelection());
    surfaceAgainstFourLines();
    app->view.surfaceSelection = {0};
    cam.flySpeed = 7.0f;
    ASSERT_TRUE(app->view.frameSelection());
    EXPECT_NEAR(cam.orbitDistance, 2.4f * std::sqrt(32.0f), 1e-3f);  // the surface's half-diagonal
    EXPECT_EQ(cam.flySpeed, 7.0f);
    // Selected surface points are framed rather than their whole surface.
    const glm::dvec3 a = app->shared.surfaces[0].vertices[0], b = app->shared.surfaces[0].vertices[1];
    app->viewSurfaces.selectedSurfacePoints = {{0, 0}, {0, 1}, {0, 9999}};  // an index past the vertices is passed over
    ASSERT_TRUE(app->view.frameSelection());
    EXPECT_NEAR(cam.orbitDistance, std::max(0.3, 2.4 * 0.5 * glm::distance(a, b)), 1e-3);
    app->viewSurfaces.selectedSurfacePoints.clear();
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {0};  // a selected line wins over the surface
    }
    ASSERT_TRUE(app->view.frameSelection());
    EXPECT_NEAR(cam.orbitDistance, 2.4f * 4.0f, 1e-3f);
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = {};
    }
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->points = {OctPoint{1, 1, 1, 0, 0, 0, 0}, OctPoint{NAN, 0, 0, 0, 0, 0, 0}};
    app->cloudList.current = cloud;
    app->shared.pointSelectionMask = {1, 1};
    app->shared.selectedPointCount = 2;
    ASSERT_TRUE(app->view.frameSelection());  // one point: r stays 0.05, the distance 0.3
    EXPECT_NEAR(cam.orbitDistance, 0.3f, 1e-6f);
}

}  // namespace
}  // namespace zelt
