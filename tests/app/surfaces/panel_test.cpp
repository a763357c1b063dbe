// The Surfaces panel's state without a window: the resample settings travel through the project's "spec2d*"
// keys both ways, and "Undo resample" puts back the points of the cloud it was made on, and no other's.
#include "app/analysis/part.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/analysis/terrain_tools.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "app/panels/docked/desk_panels.h"
#include "app/project/flow.h"
#include "app/surfaces/part.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include <imgui_internal.h>
#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "app/surfaces/jobs_pump.h"
#include "core/thread_start.h"
#include "model/surface_quantities.h"
#include "scene/contour_lines.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "platform/process_cpus.h"

#include <cmath>
#include <cstdio>
#include <chrono>
#include <thread>

#include <glm/geometric.hpp>

namespace zelt {
namespace {

using SurfacesPanelState = test::AppFixture;

// Builds side x side points row by row, 0.1 apart in x and y, with z rising 0.01 per column, so
// the sheet slopes 1 in 10 along x. gridCloud(30) gives 900 points over a square of 2.9 by 2.9.
std::shared_ptr<LoadedOctree> gridCloud(int side)
{
    auto cloud = std::make_shared<LoadedOctree>();
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) cloud->points.push_back({i * 0.1f, j * 0.1f, 0.01f * float(i), 100, 110, 120, 255});
    return cloud;
}

// Selects by writing the shared selection state directly: one mask byte per point, the count, and
// a step of the generation, all under the selection's mutex so no reader sees a mask and a count
// that disagree. A current cloud must be set first. The mask fits the points as they are now, so
// the tests call this again after a resample has changed them.
void selectAll(App& app)
{
    std::lock_guard lock(app.shared.pointSelectionMutex);
    app.shared.pointSelectionMask.assign(app.cloudList.current->points.size(), 1);
    app.shared.selectedPointCount = std::int32_t(app.cloudList.current->points.size());
    ++app.shared.selectionGeneration;
}

TEST_F(SurfacesPanelState, TheResampleSettingsRoundTripThroughTheProjectKeys)
{
    // A reference into the view's own settings: the values set below are the view's, and they
    // reach the shared state only through syncSettingsMirror.
    ResParams& s = app->viewSurfaces.settings;
    s.spacing = 0.4f;
    s.placeAt = kPlaceEdgesRobust;
    s.maxFillDistance = 0;
    s.detectWater = true;
    s.levelTolerance = 0.7f;
    app->surfacesPanel.livePreview = true;
    app->surfacesPanel.previewMesh = true;
    // Copies the settings into the shared atomics. It has to come before the save, which is handed
    // app->shared and not the view's settings.
    app->surfacesPanel.syncSettingsMirror();
    EXPECT_EQ(app->shared.spec2dResPlace.load(), kPlaceEdgesRobust);
    EXPECT_FLOAT_EQ(app->shared.spec2dResSpacing.load(), 0.4f);

    const std::string path = (dir / "p.json").string();
    std::string error;
    ASSERT_TRUE(saveProjectJsonFile(path, app->shared, ProjectSaveInputs{}, error)) << error;
    // A second App starts from its own defaults, so any value that matches below must have come
    // through the file.
    App other;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    ASSERT_TRUE(loadProjectJson(path, other.shared, request, error)) << error;
    // The same call works the other way here: the load changed the shared values, and the sync
    // brings them into the settings and the panel's switches.
    other.surfacesPanel.syncSettingsMirror();
    EXPECT_TRUE(other.viewSurfaces.settings == s);
    EXPECT_TRUE(other.surfacesPanel.livePreview);
    EXPECT_TRUE(other.surfacesPanel.previewMesh);

    // A change made through the mirror (the headset) is taken by the view.
    other.shared.spec2dResKeep = 1;
    other.surfacesPanel.syncSettingsMirror();
    EXPECT_EQ(other.viewSurfaces.settings.keep, 1);
}

TEST_F(SurfacesPanelState, TwoResamplesUndoInReverseOrderAndAnotherCloudIsNeverWritten)
{
    app->cloudList.current = gridCloud(20);
    // A copy, because resampleSelected changes the points of the current cloud in place.
    const std::vector<OctPoint> original = app->cloudList.current->points;
    app->viewSurfaces.settings.spacing = 0.5f;
    selectAll(*app);
    ASSERT_GT(app->surfacesPanel.resampleSelected(), 0u);
    const std::vector<OctPoint> once = app->cloudList.current->points;
    app->viewSurfaces.settings.spacing = 1.0f;
    // The first resample changed the cloud's points, so the mask is built anew for the points as
    // they now stand before the second one runs.
    selectAll(*app);
    ASSERT_GT(app->surfacesPanel.resampleSelected(), 0u);
    EXPECT_EQ(app->surfacesPanel.resamplesRecorded(), 2u);
    // Compares positions only, in order, and leaves colours out. Two NaN coordinates count as
    // equal, because NaN == NaN is false and a cloud holding such a point would otherwise differ
    // from its own copy.
    auto same = [](const std::vector<OctPoint>& a, const std::vector<OctPoint>& b) {
        auto eq = [](float u, float v) { return u == v || (std::isnan(u) && std::isnan(v)); };
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!eq(a[k].x, b[k].x) || !eq(a[k].y, b[k].y) || !eq(a[k].z, b[k].z)) return false;
        return true;
    };
    // The latest resample goes first: this undo returns to the points as the 0.5 spacing left
    // them, the next one to the 400 points of the grid.
    app->surfacesPanel.undoResample();
    EXPECT_TRUE(same(app->cloudList.current->points, once));
    app->surfacesPanel.undoResample();
    EXPECT_TRUE(same(app->cloudList.current->points, original));
    EXPECT_EQ(app->surfacesPanel.resamplesRecorded(), 0u);

    // A resample, then another cloud of as many points: its history is not that cloud's.
    selectAll(*app);
    ASSERT_GT(app->surfacesPanel.resampleSelected(), 0u);
    app->cloudList.current = gridCloud(20);
    const std::vector<OctPoint> fresh = app->cloudList.current->points;
    // The count is given for the current cloud, so it drops to 0 on the swap although a resample
    // was recorded just before.
    EXPECT_EQ(app->surfacesPanel.resamplesRecorded(), 0u);
    app->surfacesPanel.undoResample();
    EXPECT_TRUE(same(app->cloudList.current->points, fresh));
}

// Frames of the 3D view's surface steps until `done` holds (the workers run on their own threads; however busy
// the machine, ctest's timeout stops a hang).
template <class Done>
bool pumpUntil(App& app, Done&& done)
{
    // Each round does the frame's work on the test's thread: finishSurfaceJob takes in what the
    // surface worker has finished, then the preview pump starts or collects a pass. The condition
    // is looked at only after both, so at least one round runs even if it already holds. The loop
    // ends in no other way than by the condition holding.
    for (;;) {
        app.viewSurfaces.finishSurfaceJob();
        app.surfacesPanel.resamplePreviewPump();
        if (done()) return true;
        std::this_thread::yield();
    }
}

// Counts the preview mesh along with the landed surfaces. It takes surfacesMutex itself, so a
// caller that holds that lock for its own reading must release it first, which is why the tests
// put such reads in a scope of their own.
std::size_t surfaceCount(App& app)
{
    std::lock_guard lock(app.shared.surfacesMutex);
    return app.shared.surfaces.size();
}

TEST_F(SurfacesPanelState, ThePreviewMeshComesAndGoesWithItsSwitchesAndNeverEntersTheUndoHistory)
{
    app->cloudList.current = gridCloud(30);
    selectAll(*app);
    SurfacesPanel& panel = app->surfacesPanel;
    panel.livePreview = true;
    // The pass runs on a worker, so its points turn up some rounds after the switch is set;
    // previewTotal above 0 shows that a pass has been taken in.
    ASSERT_TRUE(pumpUntil(*app, [&] { return panel.previewTotal > 0; }));
    EXPECT_EQ(panel.previewVertices.size(), panel.previewTotal);
    EXPECT_EQ(surfaceCount(*app), 0u) << "no mesh without Preview mesh";

    // A change of a setting starts a new pass; with Preview mesh on, that pass is meshed into the marked surface.
    panel.previewMesh = true;
    // The switch alone is not relied on here: the pass already shown was made without a mesh, and
    // the new spacing makes the pump start another.
    app->viewSurfaces.settings.spacing = 0.3f;
    ASSERT_TRUE(pumpUntil(*app, [&] { return surfaceCount(*app) == 1; }));
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        EXPECT_TRUE(app->shared.surfaces[0].preview);
    }
    // Only the mesh switch goes off while the live preview stays on, so the marked surface has to
    // be removed without the preview itself ending.
    panel.previewMesh = false;
    ASSERT_TRUE(pumpUntil(*app, [&] { return surfaceCount(*app) == 0; }));
    // A surface has come and gone by now, yet Ctrl+Z must not find a step for either.
    EXPECT_TRUE(app->document.history.undoStack.empty());

    // Off: the pass stops and the preview empties.
    panel.livePreview = false;
    ASSERT_TRUE(pumpUntil(*app, [&] { return panel.previewTotal == 0; }));
    EXPECT_TRUE(panel.previewVertices.empty());
}

TEST_F(SurfacesPanelState, AWorkerTheSystemRefusesSaysWhyLeavesTheSelectionAndTheNextStartRuns)
{
    app->cloudList.current = gridCloud(30);
    selectAll(*app);
    SurfacesPanel& panel = app->surfacesPanel;
    SurfaceJob& job = app->viewSurfaces.job;
    ResamplePreviewJob& preview = app->viewSurfaces.preview;
    // The tail that the panel's sentences share. It holds the text Linux gives for EAGAIN, the
    // error of a thread start refused for want of resources, and it ends in a full stop.
    const std::string refusal = "the system could not start another thread: Resource temporarily unavailable.";

    // The live preview's pass: refused, it says so under the preview; a change of a setting starts it again.
    {
        // The argument picks which thread start is refused, counted from here: 1 is the very next.
        // The braces end the refusal, so the starts after them succeed again.
        ThreadStartFailureScope refused(1);
        panel.livePreview = true;
        // One pump is enough, because the refusal is known at the moment of the start and no
        // worker has to be waited for.
        panel.resamplePreviewPump();
    }
    // The flag must be down after a start that failed; left up, it would stand for a pass that no
    // thread is running.
    EXPECT_FALSE(preview.running.load());
    EXPECT_EQ(panel.previewStatus, std::string("The preview could not start: ") + refusal);
    app->viewSurfaces.settings.spacing = 0.3f;
    ASSERT_TRUE(pumpUntil(*app, [&] { return panel.previewTotal > 0; }));

    // The preview mesh, the start after the pass's: refused, no temporary surface and the job is free.
    {
        // Start 1 is the pass's worker and must succeed, since its points are what gets meshed;
        // start 2 is the mesh's worker and is the one refused.
        ThreadStartFailureScope refused(2);
        panel.previewMesh = true;
        app->viewSurfaces.settings.spacing = 0.2f;
        // Waiting for the call count as well as the idle flag matters: before the new pass has
        // started the flag is down too, and the wait would end before the mesh was even tried.
        ASSERT_TRUE(pumpUntil(*app, [&] { return threadStartCalls() >= 2 && !preview.running.load(); }));
    }
    EXPECT_EQ(panel.previewStatus, std::string("The preview mesh could not start: ") + refusal);
    // The preview mesh and Transform share this one job, so a refused mesh has to leave it free
    // for the press further down.
    EXPECT_FALSE(job.running.load());
    EXPECT_EQ(surfaceCount(*app), 0u);
    // Switched off so that the surface counted at the end can only be the one Transform makes.
    panel.previewMesh = false;

    // "Transform to 3D surface": refused, its sentence names the reason and the selection stays for the next press.
    {
        ThreadStartFailureScope refused(1);
        // A refused worker shows in the return value at once; the reason goes into job.message and
        // not to the preview's status.
        EXPECT_FALSE(panel.startSurfaceJob(app->cloudList.current, false));
    }
    EXPECT_FALSE(job.running.load());
    EXPECT_EQ(job.message,
              std::string("Transform: nothing could be meshed from the selection. The surface worker could not start: ") +
                  refusal);
    // The selection is emptied only for a job that really runs, so after a refusal the same press
    // can be repeated without selecting again.
    EXPECT_EQ(app->shared.selectedPointCount, std::int32_t(app->cloudList.current->points.size()));
    EXPECT_EQ(surfaceCount(*app), 0u);
    EXPECT_TRUE(app->document.history.undoStack.empty());
    ASSERT_TRUE(panel.startSurfaceJob(app->cloudList.current, false));
    ASSERT_TRUE(pumpUntil(*app, [&] { return surfaceCount(*app) == 1; }));
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with that text; the counts after it are left open.
    EXPECT_EQ(job.message.rfind("3D surface created: ", 0), 0u) << job.message;
}

TEST_F(SurfacesPanelState, AResampleThreadTheSystemRefusesEndsTransformWithItsReasonAndTheNextPressMeshes)
{
    // With one processor the resample does its work on the surface worker itself, so there would
    // be no second thread start to refuse.
    if (zelt::platform::cpusThisProcessMayRunOn() < 2)
        GTEST_SKIP() << "one hardware thread: the resample starts no workers";
    // Enough samples for the resample's plane fits to run on several threads.
    app->cloudList.current = gridCloud(120);
    // The grid is 120 x 120, that is 14400 points over 11.9 by 11.9, and a spacing equal to the
    // points' own 0.1 keeps about as many samples.
    app->viewSurfaces.settings.spacing = 0.1f;
    app->viewSurfaces.settings.placeAt = kPlaceEigen;
    selectAll(*app);
    SurfacesPanel& panel = app->surfacesPanel;
    SurfaceJob& job = app->viewSurfaces.job;
    {
        // The worker starts; every thread its resample asks for is refused.
        ThreadStartFailureScope refused(2, 0);
        // True this time, unlike a refusal of the worker itself: the job has started, and the
        // failure inside it can be reported only through its message.
        ASSERT_TRUE(panel.startSurfaceJob(app->cloudList.current, false));
        // The wait is for the job to end and not for a surface, because none will come.
        ASSERT_TRUE(pumpUntil(*app, [&] { return !job.running.load(); }));
        EXPECT_GE(threadStartCalls(), 2u);
    }
    // The reason is passed on as the system error words it, without the full stop that the refused
    // worker's sentence has.
    EXPECT_EQ(job.message, "Transform: nothing could be meshed from the selection. The system could not start another "
                           "thread: Resource temporarily unavailable")
        << job.message;
    EXPECT_EQ(surfaceCount(*app), 0u);
    EXPECT_TRUE(app->document.history.undoStack.empty());
    // The job ran and failed, and still the selection is whole, so the second press below meshes
    // the same points.
    EXPECT_EQ(app->shared.selectedPointCount, std::int32_t(app->cloudList.current->points.size()));
    ASSERT_TRUE(panel.startSurfaceJob(app->cloudList.current, false));
    ASSERT_TRUE(pumpUntil(*app, [&] { return surfaceCount(*app) == 1; }));
    EXPECT_EQ(job.message.rfind("3D surface created: ", 0), 0u) << job.message;
}

// Surfaces are named by their index in the list, so removing one moves every later index down by
// one, and both selections have to be rewritten along with it.
TEST_F(SurfacesPanelState, ALayersRowDeletesItsSurfaceAndTheSelectionsFollow)
{
    for (int i = 0; i < 4; ++i) {
        Surface3d s;
        s.name = "S" + std::to_string(i);
        s.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        s.triangles = {{0, 1, 2}};
        app->shared.surfaces.push_back(s);
    }
    // With S1 removed, S3 moves from index 3 to 2. The selected point {1, 0} belonged to the
    // deleted surface and is dropped, while {3, 2} becomes {2, 2}: the surface index shifts and
    // the vertex index stays.
    app->view.surfaceSelection = {3};
    app->viewSurfaces.selectedSurfacePoints = {{1, 0}, {3, 2}};
    ASSERT_TRUE(app->deskPanels.layersHost.deleteSurfaceAt(1));
    EXPECT_EQ(app->shared.statusText(), "Deleted 3D surface 'S1' (Ctrl+Z undoes)");
    EXPECT_EQ(app->view.surfaceSelection, std::vector<int>{2});
    EXPECT_EQ(app->viewSurfaces.selectedSurfacePoints, (std::vector<SurfacePointRef>{{2, 2}}));
    EXPECT_EQ(app->document.history.undoStack.size(), 1u);
    // Three surfaces are left, so index 7 names none; the call answers false and leaves the single
    // undo step as it is.
    EXPECT_FALSE(app->deskPanels.layersHost.deleteSurfaceAt(7));

    // Delete over the view with surface points selected deletes them at once, and says so when it cannot.
    app->viewSurfaces.selectedSurfacePoints = {{0, 1}};
    // True means the key was used, even though nothing could be deleted: taking one vertex from a
    // three-vertex surface leaves two. Were it false, the same key press would go on to delete
    // whole surfaces.
    EXPECT_TRUE(app->surfacesPanel.deleteSurfacePointsKey());
    EXPECT_EQ(app->shared.statusText(),
              "Could not delete those points -- too few would remain, or one is on a self-touching outline");
    app->viewSurfaces.selectedSurfacePoints.clear();
    EXPECT_FALSE(app->surfacesPanel.deleteSurfacePointsKey()) << "without points the key goes on to the surfaces";
}

// A square at z 0 from (x0, 0) to (x0 + size, size), its corners counter-clockwise seen from
// above. flatSquare(0, 2) and flatSquare(2, 2) share the edge at x = 2 and together cover 4 by 2.
Face flatSquare(double x0, double size)
{
    Face f;
    f.vertices = {{x0, 0, 0}, {x0 + size, 0, 0}, {x0 + size, size, 0}, {x0, size, 0}};
    return f;
}

TEST_F(SurfacesPanelState, FacesBecomeOneSurfaceAndOneUndoBringsThemBack)
{
    SurfacesPanel& panel = app->surfacesPanel;
    app->shared.faces = {flatSquare(0, 2), flatSquare(2, 2)};
    app->viewObjects.selectedFaces = {0, 1};
    EXPECT_FALSE(panel.facesToSurfaceStart()) << "several faces need an active work plane";
    EXPECT_EQ(app->shared.statusText(), "Face -> surface: several faces need an ACTIVE work plane to grid on");
    // Only the switch is set; the plane keeps its default origin and normal.
    app->shared.workPlaneOn = 1;
    ASSERT_TRUE(panel.facesToSurfaceStart());
    // Set after the start, because the start chooses a spacing of its own from the face's size and
    // would overwrite an earlier value.
    panel.faceToSurfaceSpacing = 0.5f;
    panel.faceToSurfacePump();
    // The two squares measure 4 by 2, so a 0.5 grid has 8 x 4 = 32 cells, comfortably above the
    // bound whether or not the samples on the rim are counted.
    EXPECT_GT(panel.faceToSurfacePreviewCount, 20u);
    EXPECT_EQ(panel.faceToSurfacePreview.size(), panel.faceToSurfacePreviewCount);
    // The arguments are Esc and Enter, in that order. With neither pressed the key is not used and
    // the mode goes on.
    EXPECT_FALSE(panel.faceToSurfaceKey(false, false));
    EXPECT_TRUE(panel.faceToSurfaceKey(false, true)) << "Enter accepts";
    EXPECT_EQ(app->shared.statusText().rfind("Face converted to a 3D surface (", 0), 0u) << app->shared.statusText();
    EXPECT_FALSE(panel.faceToSurfaceActive);
    EXPECT_TRUE(app->shared.faces.empty());
    ASSERT_EQ(app->shared.surfaces.size(), 1u);
    // Taking the faces away and adding the surface is one step, so a single undo can never leave
    // both or neither in the project.
    ASSERT_EQ(app->document.history.undoStack.size(), 1u);
    EXPECT_EQ(app->document.history.undoStack[0].kind, UndoFacesAndSurfaces);
    // The history only picks the step; the callback applies it to the shared state, with undo true
    // for going back.
    ASSERT_TRUE(app->document.history.undo([&](const UndoStep& step, bool undo) { applyUndoStep(app->shared, app->document.history, step, undo); }));
    EXPECT_EQ(app->shared.faces.size(), 2u);
    EXPECT_TRUE(app->shared.surfaces.empty());
}

TEST_F(SurfacesPanelState, WhileFacesBecomeASurfaceTheirOutlinesAndTheModesLineAreOverTheView)
{
    SurfacesPanel& panel = app->surfacesPanel;
    app->cloudList.current = std::make_shared<LoadedOctree>();
    CameraSettings cam;
    cam.orbitDistance = 20.0f;
    cam.pitch = 0.0f;  // from above
    cam.framed = true;
    app->view.camera = cam;
    // The aspect ratio is that of the 800 x 600 size passed to faceToSurfaceOutlines below; the
    // two have to agree for the corners to land where the view would show them.
    app->view.frame = buildCameraFrame(cam, app->cloudList.current.get(), false, VrPoses{}, 800.0f / 600.0f);
    // The third square lies apart, from x 6 to 7, and is not selected, so an outline for it would
    // show that the mode draws every face and not its own.
    app->shared.faces = {flatSquare(0, 2), flatSquare(2, 2), flatSquare(6, 1)};
    app->viewObjects.selectedFaces = {0, 1};
    app->shared.workPlaneOn = 1;
    EXPECT_TRUE(panel.faceToSurfaceOutlines(ImVec2(800, 600)).empty()) << "no mode, nothing drawn";
    ASSERT_TRUE(panel.facesToSurfaceStart());
    panel.faceToSurfaceSpacing = 0.5f;
    panel.faceToSurfacePump();
    const std::vector<std::vector<ImVec2>> outlines = panel.faceToSurfaceOutlines(ImVec2(800, 600));
    ASSERT_EQ(outlines.size(), 2u) << "the mode's two faces, not the third";
    for (const std::vector<ImVec2>& o : outlines) {
        ASSERT_EQ(o.size(), 4u);
        // Strictly inside the view: the outlines are in pixels, and a corner that failed to
        // project would fall on or beyond the border.
        for (const ImVec2& p : o) EXPECT_TRUE(p.x > 0 && p.x < 800 && p.y > 0 && p.y < 600);
    }
    EXPECT_NE(outlines[0][0].x, outlines[1][0].x) << "each face where it lies";
    char expected[120];
    std::snprintf(expected, sizeof expected, "FACE -> SURFACE  0.50 m grid  %u pts   Enter: accept   Esc: cancel",
                  panel.faceToSurfacePreviewCount);
    EXPECT_EQ(panel.faceToSurfaceBanner(), expected);
    // Only the unit's name changes. The 0.50 is in project units and is not converted.
    app->shared.lengthUnit.store(LengthUnit::usSurveyFoot);
    std::snprintf(expected, sizeof expected, "FACE -> SURFACE  0.50 ft grid  %u pts   Enter: accept   Esc: cancel",
                  panel.faceToSurfacePreviewCount);
    EXPECT_EQ(panel.faceToSurfaceBanner(), expected) << "in a project in feet";
    app->shared.lengthUnit.store(LengthUnit::unstated);
    EXPECT_TRUE(panel.faceToSurfaceKey(true, false)) << "Esc ends the mode";
    EXPECT_TRUE(panel.faceToSurfaceOutlines(ImVec2(800, 600)).empty());
}

TEST_F(SurfacesPanelState, ThePreviewPointsGoToTheViewsPointBufferInTheirColoursAndLeaveItWithTheirMode)
{
    SurfacesPanel& panel = app->surfacesPanel;
    app->cloudList.current = std::make_shared<LoadedOctree>();
    app->shared.faces = {flatSquare(0, 2)};
    app->viewObjects.selectedFaces = {0};
    // Drawn as the frame's scene overlays are, into an interface frame of its own.
    ImGuiContext* before = ImGui::GetCurrentContext();
    // A context of its own, so the fonts, input and draw lists of this test do not touch those of
    // the context that was current; that one is put back at the end.
    ImGuiContext* imgui = test::createHeadlessImGui();
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const PointPreview& view = app->view.surfacePreview;
    // The first call runs with no mode and no preview, and fixes the revision that the later steps
    // are measured against.
    panel.drawPreviewOverlay(list, ImVec2(0, 0), ImVec2(800, 600));
    EXPECT_TRUE(view.points.empty());
    const std::uint64_t start = view.revision;

    ASSERT_TRUE(panel.facesToSurfaceStart());
    panel.faceToSurfaceSpacing = 0.5f;
    panel.faceToSurfacePump();
    ASSERT_GT(panel.faceToSurfacePreview.size(), 4u);
    panel.drawPreviewOverlay(list, ImVec2(0, 0), ImVec2(800, 600));
    ASSERT_EQ(view.points.size(), panel.faceToSurfacePreview.size());
    EXPECT_GT(view.revision, start);
    const OctPoint& p = view.points.back();
    // The colour is packed with red in the lowest byte: 0x3c is 60, 0xff is 255, 0x8c is 140, and
    // the top 0xff is the alpha.
    EXPECT_EQ(std::vector<int>({p.r, p.g, p.b, p.a}), (std::vector<int>{60, 255, 140, 255})) << "0xff8cff3c";
    EXPECT_EQ(p.x, panel.faceToSurfacePreview.back().x);
    const std::uint64_t shown = view.revision;
    panel.drawPreviewOverlay(list, ImVec2(0, 0), ImVec2(800, 600));
    EXPECT_EQ(view.revision, shown) << "nothing changed, nothing handed over again";

    // The live resample preview's points join while it is on.
    panel.livePreview = true;
    panel.previewVertices = {PreviewVertex{1, 2, 3, {255, 40, 30, 255}}};
    // Vertices written by hand need this step as well: the overlay goes by revisions to tell
    // whether its points are still current, and hands nothing over while they stand still.
    ++panel.previewPointsRevision;
    panel.drawPreviewOverlay(list, ImVec2(0, 0), ImVec2(800, 600));
    EXPECT_EQ(view.points.size(), panel.faceToSurfacePreview.size() + 1);
    // The resample preview's point comes first and the face mode's points follow, which is why the
    // face colour was read from the back of the list.
    EXPECT_EQ(view.points.front().r, 255);

    EXPECT_TRUE(panel.faceToSurfaceKey(true, false)) << "Esc ends the face mode";
    panel.livePreview = false;
    // Ending the modes does not clear the buffer by itself; the next overlay call does, when it
    // finds nothing to show.
    panel.drawPreviewOverlay(list, ImVec2(0, 0), ImVec2(800, 600));
    EXPECT_TRUE(view.points.empty());
    // The frame opened above is closed before its context is destroyed, and the draw list taken
    // from it is not used after this.
    ImGui::EndFrame();
    ImGui::DestroyContext(imgui);
    ImGui::SetCurrentContext(before);
}

TEST_F(SurfacesPanelState, ATiltedFaceSetsTheWorkPlaneAndItsDeletionEndsTheMode)
{
    SurfacesPanel& panel = app->surfacesPanel;
    Face tilted;
    tilted.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 3, 3}, {0, 3, 3}};
    // The direction agrees with the corners: (4, 0, 0) x (0, 3, 3) = (0, -12, 12), which
    // normalises to about (0, -0.707, 0.707).
    tilted.normal = glm::normalize(glm::dvec3(0, -1, 1));
    app->shared.faces = {tilted};
    app->viewObjects.selectedFaces = {0};
    // A single face needs no active work plane: the start lays the plane through it and switches
    // it on, where several faces are refused.
    ASSERT_TRUE(panel.facesToSurfaceStart());
    EXPECT_TRUE(app->shared.workPlaneOn.load());
    EXPECT_NEAR(app->shared.workPlaneNormal[1], -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(app->shared.workPlaneOrigin[2], 1.5f, 1e-6) << "through the face's centre";
    // The diagonal from (0, 0, 0) to (4, 3, 3) is sqrt(34) = 5.83; a twelfth of it is 0.486,
    // rounded to 0.49.
    EXPECT_FLOAT_EQ(panel.faceToSurfaceSpacing, 0.49f) << "a twelfth of the diagonal";
    panel.faceToSurfacePump();
    EXPECT_GT(panel.faceToSurfacePreviewCount, 3u);
    {
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces.clear();
    }
    // The list was changed directly, so the revision is stepped by hand to announce it; the next
    // pump then finds its face missing and ends the mode.
    app->shared.facesRevision.fetch_add(1);
    panel.faceToSurfacePump();
    EXPECT_FALSE(panel.faceToSurfaceActive);
    EXPECT_EQ(app->shared.statusText(), "Face -> surface: the face is gone -- cancelled");
    EXPECT_FALSE(panel.faceToSurfaceKey(true, false)) << "Esc goes on to the view once the mode has ended";
}

// A new look of the contours (labels, thickness, colours) redraws them without recomputing the levels, and still
// counts as an unsaved change of the project; a new step recomputes them. Out-of-range values are held in range.
TEST_F(SurfacesPanelState, AGridFinerThanThePointsSaysSoWhenTransformMeshesNothing)
{
    // A 110 x 80 box of ground points 2 apart, gently sloped.
    auto cloud = std::make_shared<LoadedOctree>();
    // 56 points in each of 41 rows make 2296 points. At a spacing of 0.25 there is one point to
    // every 8 cells along a row, at 0.5 one to every 4, so cells that hold a point have empty
    // neighbours.
    for (int j = 0; j <= 40; ++j)
        for (int i = 0; i <= 55; ++i) cloud->points.push_back({i * 2.0f, j * 2.0f, 0.01f * float(i), 100, 110, 120, 255});
    app->cloudList.current = cloud;
    SurfacesPanel& panel = app->surfacesPanel;
    SurfaceJob& job = app->viewSurfaces.job;
    for (const float spacing : {0.25f, 0.5f}) {
        SCOPED_TRACE(spacing);
        app->viewSurfaces.settings.spacing = spacing;
        selectAll(*app);
        ASSERT_TRUE(panel.startSurfaceJob(app->cloudList.current, false));
        ASSERT_TRUE(pumpUntil(*app, [&] { return !job.running.load(); }));
        const std::string expected = "Transform: nothing could be meshed from the selection. The grid spacing of " +
                                     std::string(spacing == 0.25f ? "0.25" : "0.5") +
                                     " m is finer than the points' typical spacing of 2 m, so neighbouring cells "
                                     "seldom both hold a point: try a grid spacing of at least 2 m.";
        EXPECT_EQ(job.message, expected);
        EXPECT_EQ(surfaceCount(*app), 0u);
    }
    // In a project in feet the same sentence names feet.
    app->shared.lengthUnit.store(LengthUnit::foot);
    // The spacing is still 0.5 from the loop's last round, and the sentence repeats 0.5 and 2 as
    // they are with the new unit beside them.
    selectAll(*app);
    ASSERT_TRUE(panel.startSurfaceJob(app->cloudList.current, false));
    ASSERT_TRUE(pumpUntil(*app, [&] { return !job.running.load(); }));
    EXPECT_EQ(job.message, "Transform: nothing could be meshed from the selection. The grid spacing of 0.5 ft is finer "
                           "than the points' typical spacing of 2 ft, so neighbouring cells seldom both hold a point: "
                           "try a grid spacing of at least 2 ft.");
    app->shared.lengthUnit.store(LengthUnit::unstated);
    // The grid now matches the points' own distance, as the sentence advised, so neighbouring
    // cells hold points and the same selection meshes.
    app->viewSurfaces.settings.spacing = 2;
    selectAll(*app);
    ASSERT_TRUE(panel.startSurfaceJob(app->cloudList.current, false));
    ASSERT_TRUE(pumpUntil(*app, [&] { return !job.running.load(); }));
    EXPECT_EQ(job.message.rfind("3D surface created: ", 0), 0u) << job.message;
    EXPECT_EQ(surfaceCount(*app), 1u);
}

TEST_F(SurfacesPanelState, AContourLookChangeRedrawsWithoutRecomputingAndAStepChangeRecomputes)
{
    SurfacesPanel& panel = app->surfacesPanel;
    app->shared.surfaces = {Surface3d{}, Surface3d{}};
    const std::uint64_t revision = app->shared.surfacesRevision.load();
    const std::int64_t style = app->view.contourStyleRevision;
    const std::uint64_t savedHash = app->project.projectStateHash();

    SurfaceContours look = app->shared.surfaces[0].contours;
    // Flipped from the default, so the untouched second surface differs from the first whatever
    // that default is.
    look.labels = !look.labels;
    look.majorThickness = 40.0f;
    // The arguments after the look are the smoothing and the shortest line kept; the last one says
    // whether the levels changed. With false, only the style revision moves.
    panel.applyContourSettings({0}, look, 0.25f, 0.0f, false);
    EXPECT_EQ(app->shared.surfacesRevision.load(), revision) << "the lines are not recomputed";
    EXPECT_EQ(app->view.contourStyleRevision, style + 1);
    EXPECT_EQ(app->shared.surfaces[0].contours.labels, look.labels);
    // 40 is above the range and is held at 12.
    EXPECT_EQ(app->shared.surfaces[0].contours.majorThickness, 12.0f);
    EXPECT_NE(app->shared.surfaces[1].contours.labels, look.labels) << "only the selected surface";
    EXPECT_NE(app->project.projectStateHash(), savedHash) << "the new look is saved with the project";

    SurfaceContours levels = app->shared.surfaces[0].contours;
    levels.majorStep = -2;
    levels.smoothPasses = 20;
    // No surface has index 7, so that entry is passed over and only surface 0 changes. The values
    // are out of range on purpose: step -2 becomes 0, 20 passes become 8, smoothing 0.9 becomes
    // 0.45 and length -1 becomes 0.
    panel.applyContourSettings({0, 7}, levels, 0.9f, -1.0f, true);
    EXPECT_EQ(app->shared.surfacesRevision.load(), revision + 1);
    // A change of levels moves the surfaces' revision alone; the style count still stands where
    // the first change left it.
    EXPECT_EQ(app->view.contourStyleRevision, style + 1);
    EXPECT_EQ(app->shared.surfaces[0].contours.majorStep, 0.0);
    EXPECT_EQ(app->shared.surfaces[0].contours.smoothPasses, 8);
    EXPECT_EQ(app->shared.surfaces[0].contourSmoothing, 0.45f);
    EXPECT_EQ(app->shared.surfaces[0].contourMinLength, 0.0f);
}

TEST_F(SurfacesPanelState, TheQuantitiesCardLeavesThePreviewMeshOutOfTheVolumeInputs)
{
    app->cloudList.current = gridCloud(30);
    selectAll(*app);
    SurfacesPanel& panel = app->surfacesPanel;
    panel.livePreview = panel.previewMesh = true;
    ASSERT_TRUE(pumpUntil(*app, [&] { return surfaceCount(*app) == 1; }));
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        // A whole copy, taken before the insert moves the elements. Afterwards the landed surface
        // has index 0 and the preview mesh index 1. The pump is not run again in this test, so the
        // pair stays as arranged.
        Surface3d real = app->shared.surfaces[0];
        real.preview = false;
        app->shared.surfaces.insert(app->shared.surfaces.begin(), real);  // a landed surface sits before the preview
    }
    EXPECT_EQ(volumeInputSurfaces(app->shared), std::vector<int>{0});

    ImGuiContext* ctx = test::createHeadlessImGui();
    {
        test::ImGuiItems items(ctx);
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 800));
            ImGui::Begin("Quantities", nullptr, ImGuiWindowFlags_NoSavedSettings);
            panel.drawQuantitiesCard();
            ImGui::End();
        };
        // A choice that names the preview mesh is dropped; the open list offers the landed surface alone.
        panel.existingSurface = 1;
        panel.proposedSurface = 1;
        for (int i = 0; i < 3; ++i) items.frame(draw);
        // The two sides fall back to different values: -1 on the proposed side is a choice the
        // volume accepts, as the last computation here shows, so a dropped choice there becomes
        // -2.
        EXPECT_EQ(panel.existingSurface, -1);
        EXPECT_EQ(panel.proposedSurface, -2);
        ASSERT_TRUE(items.has("##p_Existing (A)"));
        items.click("##p_Existing (A)", draw);
        // The list numbers surfaces from 1, so index 0 reads as Surface 1, and the preview mesh
        // would have been Surface 2.
        const std::string first = "Surface 1 (0, " + std::to_string(app->shared.surfaces[0].vertices.size()) + " pts)";
        EXPECT_TRUE(items.has(first));
        EXPECT_FALSE(items.has("Surface 2 (0, " + std::to_string(app->shared.surfaces[1].vertices.size()) + " pts)"));
    }
    ImGui::DestroyContext(ctx);

    // Asked for all the same, the volume refuses it with a sentence.
    panel.existingSurface = 1;
    panel.proposedSurface = -1;
    // Called without the card, which would have dropped the choice first, so the refusal here is
    // the computation's own.
    panel.computeVolume();
    EXPECT_FALSE(panel.volumeValid);
    EXPECT_NE(app->shared.statusText().find("Volume: the preview mesh is temporary"), std::string::npos)
        << app->shared.statusText();
    panel.existingSurface = 0;
    panel.computeVolume();
    EXPECT_TRUE(panel.volumeValid) << app->shared.statusText();
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// The status overlay's row of that title, rebuilt as a frame does; null when there is none.
const JobProgressEntry* overlayRow(App& app, const std::string& title)
{
    // The list is emptied and filled anew on each call, and the returned pointer leads into it. A
    // row must therefore be read before the next call.
    app.project.jobProgress.clear();
    app.project.rebuildJobProgress();
    for (const JobProgressEntry& row : app.project.jobProgress)
        if (title == row.title) return &row;
    return nullptr;
}

TEST_F(SurfacesPanelState, SurfaceJobsShowInTheOverlayLandWithoutTheViewAndTheirUndoSaysWhatWent)
{
    // The overlay's rows follow the workers' flags, whether or not any panel is drawn.
    SurfaceJob& job = app->viewSurfaces.job;
    ResamplePreviewJob& preview = app->viewSurfaces.preview;
    EXPECT_FALSE(overlayRow(*app, "Building surface"));
    EXPECT_FALSE(overlayRow(*app, "Resampling"));
    // The flags are raised by hand with no worker behind them, which shows that the rows depend on
    // nothing else.
    job.running = true;
    preview.running = true;
    // The row's detail text is chosen by how far the pass has come; 0.9 falls in the plane fitting
    // stage.
    preview.progress.progress = 0.9f;
    EXPECT_TRUE(overlayRow(*app, "Building surface"));
    const JobProgressEntry* resampling = overlayRow(*app, "Resampling");
    ASSERT_TRUE(resampling);
    EXPECT_EQ(resampling->detail, "Fitting planes / edges...");
    // Both flags are lowered before the real jobs below, which would otherwise find a pass and a
    // surface job already running.
    job.running = false;
    preview.running = false;

    // The frame's own pump lands the job and runs the live preview: the 3D view is not drawn here at all.
    app->cloudList.current = gridCloud(30);
    selectAll(*app);
    SurfacesPanel& panel = app->surfacesPanel;
    panel.livePreview = true;
    // Unlike pumpUntil, this goes through pumpSurfaceJobs alone. The comma makes the pump and the
    // yield one loop body, and the rounds are bounded, so a preview that never comes fails the
    // check after the loop.
    for (int i = 0; i < 100000 && panel.previewTotal == 0; ++i) pumpSurfaceJobs(*app), std::this_thread::yield();
    EXPECT_GT(panel.previewTotal, 0u) << "the preview ran";
    ASSERT_TRUE(panel.startSurfaceJob(app->cloudList.current, false));
    for (int i = 0; i < 100000 && surfaceCount(*app) == 0; ++i) pumpSurfaceJobs(*app), std::this_thread::yield();
    ASSERT_EQ(surfaceCount(*app), 1u);
    EXPECT_EQ(job.message.rfind("3D surface created: ", 0), 0u) << job.message;

    // Ctrl+Z and Ctrl+Y of the surface and of contours say on the status line what went and came back.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(surfaceCount(*app), 0u);
    EXPECT_EQ(app->shared.statusText(), "Undo: Transform to 3D surface");
    ASSERT_TRUE(app->commands.undoRedo(false));
    EXPECT_EQ(app->shared.statusText(), "Redo: Transform to 3D surface");
    // An empty set of lines is enough: replacing nothing with it records the undo step, with no
    // contours to compute.
    auto lines = std::make_shared<ContourLines>();
    app->analysis.terrain.replaceContourLines(nullptr, lines);
    // Overwrites the line left by the redo, so the text read next can only have been written by
    // the undo.
    app->shared.setStatus("Contours: 0 lines");
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.statusText(), "Undo: contours");
}

TEST_F(SurfacesPanelState, TheTooltipsFixedLengthsNameTheProjectsUnitAndKeepTheirNumbers)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    struct Case {
        const char* hovered;  // the item whose tooltip is read
        const char* metric;   // its tooltip in a metric or unstated project
        const char* feet;     // in a project in feet
        int meshPopup;        // the mesh menu's popup to open first (its number), or 0 for the Surfaces panel
    } cases[] = {
        {"Onto the cloud (nearest point)", "Each selected vertex to the nearest cloud point within 0.5 m.",
         "Each selected vertex to the nearest cloud point within 0.5 ft.", 6},
        {"Apply optimised settings",
         "The values that best reproduced a known synthetic reference surface: outlier rejection on, water detection "
         "on with a wide level tolerance, short fill reach without recovery of rejected cells, Average, 0.5 m, "
         "Adaptive.",
         "The values that best reproduced a known synthetic reference surface: outlier rejection on, water detection "
         "on with a wide level tolerance, short fill reach without recovery of rejected cells, Average, 0.5 ft, "
         "Adaptive.",
         0},
    };
    {
        test::ImGuiItems items(ctx);
        // Two tooltips in four units make eight rounds. Both kinds of foot expect the same ft
        // text, and an unstated unit reads as metres.
        for (const Case& c : cases)
            for (const LengthUnit unit :
                 {LengthUnit::unstated, LengthUnit::metre, LengthUnit::usSurveyFoot, LengthUnit::foot}) {
                SCOPED_TRACE(std::string(c.hovered) + (isFeet(unit) ? " in feet" : " in metres"));
                app->shared.lengthUnit.store(unit);
                const auto draw = [&] {
                    ImGui::SetNextWindowPos(ImVec2(0, 0));
                    ImGui::SetNextWindowSize(ImVec2(600, 900));
                    ImGui::Begin("Surfaces", nullptr, ImGuiWindowFlags_NoSavedSettings);
                    if (c.meshPopup) app->meshEdit.drawMenus();
                    else app->surfacesPanel.drawSurfaces();
                    ImGui::End();
                };
                // Items seen in the last round are dropped; a tooltip remembered from another unit
                // would otherwise satisfy or break the checks below.
                items.forget();
                app->meshEdit.pendingPopup = c.meshPopup;
                // Two frames, because a popup asked for in one frame may be laid out only in the
                // next, and the item's position is needed for the mouse.
                for (int i = 0; i < 2; ++i) items.frame(draw);
                ASSERT_TRUE(items.has(c.hovered));
                const ImVec2 over = items.centre(c.hovered);
                // The mouse now rests on the item for a few frames, as a tooltip appears only once
                // the item is known to be hovered.
                for (int i = 0; i < 3; ++i) items.frame(draw, over);
                EXPECT_TRUE(items.has(isFeet(unit) ? c.feet : c.metric));
                EXPECT_FALSE(items.has(isFeet(unit) ? c.metric : c.feet));
                // Closes the mesh menu's popup by emptying ImGui's internal stack, so the next
                // round starts with none open and pendingPopup decides afresh.
                ImGui::GetCurrentContext()->OpenPopupStack.clear();
            }
    }
    ImGui::DestroyContext(ctx);
    app->shared.lengthUnit.store(LengthUnit::unstated);
}

}  // namespace
}  // namespace zelt
