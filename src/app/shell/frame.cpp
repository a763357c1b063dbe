// The first half of every frame-loop turn: pacing, the close request, the swapchain, what the VR session changed,
// cloud landings, queued opens and the job pumps; then the UI frame and presentation.
#include "app/app.h"
#include "app/analysis/part.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/building_tools.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/water_tools.h"
#include "app/clouds/files/files.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/clouds/recap/export_part.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "cad/cad_link.h"
#include "app/geofeat/part.h"
#include "app/gpu/gpu_context.h"
#include "app/links/assistant_link.h"
#include "app/links/phone_link.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "app/panels/host.h"
#include "app/panels/studio/studio_shell.h"
#include "app/panels/docked/view3d_panel.h"
#include "app/project/flow.h"
#include "app/registration/part.h"
#include "app/shell/frame_loop.h"
#include "app/synth/synthetic_data.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/windows.h"
#include "app/vr/bridge.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/clouds/global_shift.h"
#include "ui/panel_window.h"
#include "cad/dxf_placement.h"
#include "links/automation_snapshot.h"

#include "app/shell/input_trickle.h"
#include "app/common/services.h"
#include "app/shell/ui_frame_guard.h"
#include "platform/stall_profiler.h"
#include "platform/notes.h"
#include "platform/window_shell.h"
#include "ui/draw_data_hash.h"
#include "ui/imgui_glue/test_engine_hooks.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zelt {
namespace {

// Steady clock, so a change of the system time cannot stretch or shrink an interval. Its zero
// point is arbitrary and differs from glfwGetTime(), so times from the two must not be subtracted
// from each other.
double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whether a text field held the keyboard at the end of the last frame. A field asks for text input while it is
// drawn active, and Enter lets go of it after that, in the same frame: it must still be the active item.
bool textFieldHeldTheKeys()
{
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g && g->WantTextInputNextFrame == 1 && g->ActiveId != 0 && g->ActiveId == g->InputTextState.ID;
}

// Called before NewFrame(), which works out MouseDelta, so movement polled in this turn counts in
// the next one. A button or key held down counts on every turn, not just when it goes down.
bool anyInputLastFrame()
{
    if (!ImGui::GetCurrentContext()) return false;
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseDelta.x != 0 || io.MouseDelta.y != 0) return true;
    if (io.MouseWheel != 0 || io.MouseWheelH != 0) return true;
    if (!io.InputQueueCharacters.empty()) return true;
    for (bool down : io.MouseDown)
        if (down) return true;
    for (bool down : io.KeysDown)
        if (down) return true;
    return false;
}

}  // namespace

// Called after the wait for events: the interval from start to start includes that wait, while the
// work time that frameTurn() measures from loop.frameStart does not. A negative frameStart marks
// the first turn, which has no interval. Starts at 10.000 and 10.016 record 16 ms.
void FrameLoop::recordFrameInterval()
{
    const double frameStart = glfwGetTime();
    if (loop.frameStart >= 0) frameIntervals.record((frameStart - loop.frameStart) * 1000.0);
    loop.frameStart = frameStart;
}

bool FrameLoop::loadingNow() const
{
    // The command-line cloud counts from the start: the saved state is taken once it has landed.
    const bool cloudPending = app.cloudList.openPendingCloud && !app.cloudList.pendingCloudOpen.empty();
    // A finished result counts until it is taken over, so there is no gap between the loader
    // stopping and the cloud landing in which the program would seem idle.
    return app.loader.running.load() || (app.loader.done.load() && app.loader.result) || !app.cloudList.queuedOpens.empty() ||
           cloudPending || app.view.busyUploading;
}

bool FrameLoop::hardBusy() const
{
    // The folder-open job converts the picked clouds and builds their octrees.
    const CloudList& clouds = app.cloudList;
    // A job listed here reaches both the frame pacing and the busy flag for automation; one in
    // softBusy() reaches only the flag.
    return app.loader.running.load() || app.shared.vrRunning.load() != 0 || app.view.busyUploading ||
           (app.commands.cadLink && app.commands.cadLink->busy()) || app.view3d.exportRunning() ||
           clouds.folderOpenRunning || clouds.cloudSaveJob.busy.load() || app.cloudFiles.octreeRebuild.running.load() != 0 ||
           app.fullDetail.moveBusy() || clouds.surfaceToCloudRunning() || app.viewSurfaces.busy() ||
           app.analysis.terrain.anyJob() || app.analysis.jobs.anyJob() || app.analysis.water.waterJobExists() ||
           app.analysis.water.waterSurfaceJobExists() || app.analysis.water.waterSelectJobExists() || app.analysis.buildings.anyJob() ||
           app.modifiers.rebuildRunning() || app.project.dxfImportRunning() || app.project.dxfReadRunning() ||
           app.view.buildingAhead();
}

bool FrameLoop::softBusy() const
{
    // Registration and residual colouring run on their own threads and land from their pumps: they mark the
    // program busy without keeping the loop polling.
    return app.view.noise.job.running.load() || app.syntheticData.jobsRunning() ||
           app.geoFeatures.running() || app.registrationPart.busy() || app.registrationPart.colouringBusy() ||
           app.recapExport.busy();
}

// Without a window only the first UI frame counts.
bool FrameLoop::windowSettling() const { return (app.window && !loop.windowShown) || loop.firstUiFrame; }

void FrameLoop::frameTimes(std::vector<float>& work, std::vector<float>& interval) const
{
    work = frameCpuTimes.ordered();
    interval = frameIntervals.ordered();
}

bool FrameLoop::animating() const
{
    if (app.view.turntableAnimating() || ui::panelFlashActive() || app.panelHost.settingsSearchBusy()) return true;
    if (app.studio.barsSettling()) return true;  // the panels are still settling beside the bars
    // The timed effects below need the ImGui clock, hence a context. A landing at 20.0 keeps this
    // true until 26.0.
    if (!ImGui::GetCurrentContext()) return false;
    // A snap chip's flash fades out over the next frames.
    return ImGui::GetTime() - app.cloudList.landingTime < 6.0 || snapFlashActive(app.commands.snaps.flash, ImGui::GetTime());
}

// `now` must come from glfwGetTime(), the clock loop.lastInputTime is stamped with.
PacingInput FrameLoop::pacingInput(double now) const
{
    PacingInput in;
    in.minimised = app.window && glfwGetWindowAttrib(app.window, GLFW_ICONIFIED) == GLFW_TRUE;
    in.hardBusy = hardBusy();
    in.animating = animating();
    in.windowShown = loop.windowShown;
    in.automationClient = links::automationClientConnected();
    in.assistantCallWaiting = app.assistantLink.callWaiting();
    in.now = now;
    in.lastInputTime = loop.lastInputTime;
    in.lastPhoneInput = app.phone.lastInput;
    return in;
}

void VrBridge::absorbVrChanges()
{
    app.shared.syncSelection();
    app.meshEdit.vrEditMode();
    app.shared.syncFacesToPoints();
    app.modifiers.modifiersPump();
    app.shared.refreshDimensionGeometry();
    // Goes before the undo and redo requests below, so they act on a history that already holds
    // the steps made in VR.
    app.document.history.absorbVrUndoSteps(app.shared);
    // The first turn only adopts the counters, so requests counted before it are not replayed.
    // After that, 3 seen against a counter of 5 gives two undo steps.
    if (!app.frame.loop.countersSeen) {
        app.frame.loop.undoSeen = app.shared.vrUndoRequests.load();
        app.frame.loop.redoSeen = app.shared.vrRedoRequests.load();
        app.frame.loop.countersSeen = true;
    }
    // Every VR request is one step, however many arrived since the last turn.
    while (app.shared.vrUndoRequests.load() != app.frame.loop.undoSeen) {
        ++app.frame.loop.undoSeen;
        app.commands.undoRedo(true);
    }
    while (app.shared.vrRedoRequests.load() != app.frame.loop.redoSeen) {
        ++app.frame.loop.redoSeen;
        app.commands.undoRedo(false);
    }
    // These come after undo and redo, so the selection and the attachments are matched to the
    // objects those steps left behind.
    app.objectEdits.dropLockedFromSelection();
    app.objectEdits.completeObjectSelection();
    app.objectEdits.followObjectAttachments();
}

void VrBridge::joinFinishedVrThread()
{
    app.shared.joinVrIfEnded();
}

// Runs once a turn, after the clouds have landed and before the UI frame, so what a job hands over
// here can be drawn in the same turn.
void FrameLoop::runJobPumps()
{
    app.fullDetail.publishRegionBox();
    app.fullDetail.keepSelectionsApart();
    app.fullDetail.regionLoadPump();
    app.fullDetail.regionMovePump();
    app.fullDetail.followViewPump();
    app.fullDetail.regionPump();
    app.analysis.water.finishWater();
    app.analysis.water.finishWaterSurface();
    app.analysis.water.finishWaterSelect();
    app.analysis.jobs.finishRoads();
    app.analysis.jobs.finishRoadPoints();
    app.analysis.jobs.finishVegetation();
    app.analysis.terrain.finishHeightGrid();
    app.analysis.terrain.finishContours();
    app.analysis.terrain.finishWaterLevel();
    app.analysis.buildings.finishBuildings();
    publishGlobalShift(app);
    app.cloudList.surfaceToCloudPump();
    app.cloudList.movPump();
    app.cloudList.classJobPump();
    app.cloudList.cloudSavePump();
    app.cloudList.streamPump();
    app.vr.joinFinishedVrThread();
    app.view3d.runOutputWork();
}

void CommandHost::pushToCadLinkWhenChanged(double nowSeconds)
{
    // cadPush is not updated while pushing is off or the link is down, so a change made meanwhile
    // is not used up and is still there to compare later.
    if (!cadAutoPush || !cadLink || !cadLink->connected()) return;
    DrawingRevisions rev;
    {
        // Each lock is held just long enough to copy one number, and the two are never held
        // together, so no lock order arises here.
        std::lock_guard lock(app.shared.layersMutex);
        rev.layers = app.shared.layerRevision;
    }
    {
        std::lock_guard lock(app.shared.dimensionsMutex);
        rev.dimensions = app.shared.dimensionRevision;
    }
    rev.lines = app.shared.lineGeneration.load();
    rev.faces = app.shared.facesRevision.load();
    rev.surfaces = app.shared.surfacesRevision.load();
    // The revisions are hashed on every turn, but the drawing is assembled only when update() asks
    // for a push, since that is the costly part.
    if (cadPush.update(cadPushHash(rev), nowSeconds)) {
        DxfExportData data = assembleDrawingDxf(app.shared, cadPushDimensions, cadPushTextHeight);
        data.applyPlacement(makeDxfPlacement(app.shared));
        pushToCad(*cadLink, std::move(data));
    }
}

// The data is moved into the request, so the caller must not use it afterwards.
void pushToCad(CadLink& link, DxfExportData&& data) { link.requestPush(std::move(data), "ZELTA-"); }

void FrameLoop::frameTurn()
{
    ++loop.frameCount;
    markFrameStart();
    double now = glfwGetTime();
    // Tried once, on the first turn more than five seconds after the start, and written only if
    // the cache's size has changed since then. With a start at 2.0 this is the first turn past
    // 7.0.
    if (!loop.pipelineSaved && app.gpu.hasPipelineCache() && now - loop.startTime > 5.0) {
        loop.pipelineSaved = true;
        if (app.gpu.pipelineCacheSizeDiffers(loop.pipelineInitialSize)) app.gpu.savePipelineCacheBehind();
    }
    app.panelHost.anythingLoading = loadingNow();
    app.project.noteSavedStateWhenSettled();

    // Decided before this turn's events are fetched, so it rests on the state the last turn left.
    PacingDecision pace = framePacing(pacingInput(now));
    // A text field that held the keys at the end of the last frame takes the characters held back for it.
    mainWindowInput().replayHeld(app.window, textFieldHeldTheKeys());
    if (const int slowMs = links::automationTakeSlowFrame(); slowMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
    if (pace.kind == PacingDecision::Kind::Wait) {
        // Marked on both sides of the wait, so that time asleep can be told apart from time the
        // main thread spends working. An event ends the wait before its timeout.
        markMainThreadWaiting(true);
        glfwWaitEventsTimeout(pace.timeout);
        markMainThreadWaiting(false);
        if (pace.idleWait) lastIdleWait = glfwGetTime();
    } else {
        glfwPollEvents();
    }
    // A close request from a signal sets the same flag as the window's close button, so both take
    // the one path below.
    if (platform::takeSignalledCloseRequest()) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    if (anyInputLastFrame()) {
        loop.lastInputTime = glfwGetTime();
        lastActivity = loop.lastInputTime;
    }
    recordFrameInterval();

    if (glfwWindowShouldClose(app.window)) {
        // The flag is taken back, so closing the window does not end the program by itself: it
        // becomes a quit request for the project flow, and a later close counts as a new one.
        glfwSetWindowShouldClose(app.window, GLFW_FALSE);
        app.project.quitRequested = true;
    }
    if (app.panelHost.layoutCountdown > 0) {
        // The layout is loaded on the turn that finds the countdown at 1: from 3, two turns only
        // count down and the third applies it. This happens between two UI frames, since settings
        // must not be swapped while windows are being built.
        if (app.panelHost.layoutCountdown == 1) {
            note("project layout applied (%zu bytes)", app.panelHost.pendingLayoutIni.size());
            ImGui::LoadIniSettingsFromMemory(app.panelHost.pendingLayoutIni.data(), app.panelHost.pendingLayoutIni.size());
            app.panelHost.parseDockingIni(app.panelHost.pendingLayoutIni);
            // The text is parsed before it is cleared below. Without dock lines there is nothing
            // to wait for, so that countdown stays at 0.
            app.panelHost.dockCountdown = app.panelHost.dockLines.empty() ? 0 : 12;
            app.panelHost.pendingLayoutIni.clear();
        }
        --app.panelHost.layoutCountdown;
    }
    app.gpu.rebuildSwapchainIfNeeded();
    reapStartedPrograms();
    app.vr.absorbVrChanges();
    // The order matters. A landing comes before the next queued open is started, so
    // afterQueueSteps() finds the queue settled only when nothing follows. That call may change
    // the selection, so the two steps that test the selected cloud come after it.
    app.cloudList.landLoadedCloud();
    app.cloudList.startQueuedOpen();
    app.cloudList.folderOpenPump();
    app.cloudList.afterQueueSteps();
    app.cloudList.pruneMultiSelection();
    app.cloudList.selectedCloudEditState();
    app.cloudList.queueCloudBoxes();
    runJobPumps();
    app.commands.pushToCadLinkWhenChanged(monotonicSeconds());

    if (app.gpu.uiRendererReady()) {
        ImGui_ImplGlfw_NewFrame();
        // The buttons and the pointer as the events handed to the UI say, not as the window holds them now; while
        // the window has neither the focus nor the pointer, the UI keeps seeing no pointer.
        ImGuiIO& io = ImGui::GetIO();
        // Has to sit between the GLFW backend's NewFrame, which may write the pointer position
        // itself, and ImGui::NewFrame(), which reads these values to work out clicks and movement.
        InputTrickle& input = mainWindowInput();
        for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b) io.MouseDown[b] = input.buttonDownForFrame(b);
        if (const auto at = input.pointerForFrame(); at && ImGui::IsMousePosValid(&io.MousePos))
            io.MousePos = ImVec2(float(at->x), float(at->y));
    }
    ImGui::NewFrame();
    runGuardedUiFrame([this] { app.panelHost.uiFrame(); }, app.shared);
    ImGui::Render();
    links::automationSetBusy(hardBusy() || softBusy());
    links::automationSetDockspace(app.panelHost.dock.id());
    const std::uint64_t points = app.cloudList.current ? app.cloudList.current->points.size() : 0;
    // Loading wins over a cloud already there: 1 while anything loads, else 2 with points in the
    // current cloud, else 0. The setters come before the publish call, so the snapshot carries
    // this turn's values.
    links::automationSetLoadState(loadingNow() ? 1 : points > 0 ? 2 : 0, points, std::int32_t(app.cloudList.clouds.size()));
    links::publishAutomationSnapshot();
    app.assistantLink.afterRender();
    // Taken before presentFrame(), so time spent presenting is not counted as work.
    frameCpuTimes.record((glfwGetTime() - loop.frameStart) * 1000.0);
    app.panelHost.uiSettings.saveIfWanted();
    presentFrame();
    showWindowWhenSettled();
}

void FrameLoop::presentFrame()
{
    ImDrawData* draw = ImGui::GetDrawData();
    // A swapchain waiting to be rebuilt is treated like a minimised window: nothing is presented
    // until a later turn has rebuilt it.
    bool minimised = !draw || draw->DisplaySize.x <= 0 || draw->DisplaySize.y <= 0 || app.gpu.swapchainRebuildPending();
    // Until the window is shown nobody sees what would be drawn into it.
    if (minimised || !loop.windowShown || !app.gpu.hasSwapchain()) return;
    std::uint64_t hash = ui::drawDataHash(draw);
    double now = glfwGetTime();
    PresentInput present;
    // Asked for only after the early return above, so a repaint request made while nothing can be
    // presented is not taken too soon.
    present.repaintAsked = takeRepaintRequest();
    present.viewImageChanged = app.viewWindows.viewImageChanged;
    present.firstPresented = loop.firstPresentReported;
    present.drawHash = hash;
    present.lastPresentedHash = lastPresentedHash;
    present.now = now;
    present.lastPresentTime = lastPresentTime;
    if (!presentWanted(present)) return;
    bool submitted = app.gpu.presentUiFrame(draw);
    // Only a submitted frame updates these. After a failed one the old hash and the changed mark
    // remain, so the next turn still sees something to present.
    if (submitted) {
        lastPresentedHash = hash;
        lastPresentTime = now;
        app.viewWindows.viewImageChanged = false;
    }
    if (submitted && loop.windowShown && !loop.firstPresentReported) {
        loop.firstPresentReported = true;
        std::fprintf(stderr, "[app] first frame presented\n");
        std::fflush(stderr);
    }
}

bool FrameLoop::readyToShowWindow() const
{
    // shownCheckTurns is raised just before this is asked, so the first turn sees 1 and the second
    // is the earliest that can show the window.
    return loop.shownCheckTurns >= 2 && !app.project.openDefaultProject && !app.project.projectOpening &&
           app.panelHost.layoutCountdown == 0;
}

void FrameLoop::showWindowWhenSettled()
{
    if (loop.windowShown || !app.window) return;
    ++loop.shownCheckTurns;
    // The eight-second limit shows the window even if a project is still opening, so a slow start
    // cannot keep it hidden. Presentation has already been passed for this turn, so the first
    // frame appears on the next one at the earliest.
    if (readyToShowWindow() || monotonicSeconds() - loop.startMonotonic > 8.0) {
        glfwShowWindow(app.window);
        glfwFocusWindow(app.window);
        loop.windowShown = true;
    }
}

}  // namespace zelt
