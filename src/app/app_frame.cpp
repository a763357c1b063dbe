// The first half of every frame-loop turn: pacing, the close request, the swapchain, what the VR session changed,
// cloud landings, queued opens and the job pumps; then the UI frame and presentation.
#include "app/app.h"
#include "cad/dxf_placement.h"
#include "links/automation_snapshot.h"

#include "app/shell_services.h"
#include "platform/stall_profiler.h"
#include "app/vulkan_device.h"
#include "platform/notes.h"
#include "platform/window_shell.h"
#include "ui/draw_data_hash.h"
#include "ui/imgui_glue/test_engine_hooks.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <atomic>
#include <chrono>

namespace zelt {
namespace {

// The steady clock does not jump when the system time is set, so differences between two readings
// hold.
double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads the state ImGui holds between two frames. A button or key that is merely held down counts
// too, so a long drag without movement still keeps the input time fresh.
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

void App::recordFrameInterval()
{
    const double frameStart = glfwGetTime();
    // A negative frameStart means there was no earlier turn, so the first one records no interval.
    // The times are in seconds and the record in milliseconds: 0.016 s is stored as 16.
    if (loop.frameStart >= 0) frameIntervals.record((frameStart - loop.frameStart) * 1000.0);
    loop.frameStart = frameStart;
}

bool App::loadingNow() const
{
    // A load that is done but whose result has not been taken still counts as loading. One that
    // ended without a result does not.
    return loader.running.load() || (loader.done.load() && loader.result) || !queuedOpens.empty() ||
           view.busyUploading;
}

// Pacing looks at this group alone, while the automation link is told busy for either this or
// softBusy.
bool App::hardBusy() const
{
    return loader.running.load() || shared.vrRunning.load() != 0 || view.busyUploading ||
           (cadLink && cadLink->busy()) || backgroundJobs.otherHardBusyJobs();
}

bool App::softBusy() const
{
    return backgroundJobs.softBusyJobs() || syntheticData.jobsRunning();
}

bool App::animating() const
{
    if (view.turntableAnimating() || uiFramework.panelFlashActive()) return true;
    // For six seconds after a landing the program counts as animating. The context is tested first
    // because GetTime needs one.
    return ImGui::GetCurrentContext() && ImGui::GetTime() - landingTime < 6.0;
}

PacingInput App::pacingInput(double now) const
{
    PacingInput in;
    in.minimised = window && glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
    in.hardBusy = hardBusy();
    in.animating = animating();
    in.windowShown = loop.windowShown;
    in.automationClient = links::automationClientConnected();
    in.assistantCallWaiting = remoteLinks.assistantCallWaiting();
    in.now = now;
    in.lastInputTime = loop.lastInputTime;
    in.lastPhoneInput = lastPhoneInput;
    return in;
}

void App::rebuildSwapchainIfNeeded()
{
    if (!mainWindowData.swapchainRebuild || !window) return;
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    // The rebuild flag is left set, so a later turn tries again once the window has a size.
    if (w <= 0 || h <= 0) return;  // minimised: stays pending
    std::string error;
    if (createOrResizeWindow(mainWindowData, w, h, minImageCount, error)) {
        mainWindowData.frameIndex = 0;
    } else {
        std::fprintf(stderr, "[vulkan] %s\n", error.c_str());
    }
}

// Brings in what the VR session changed before this turn's UI is drawn. VR edits go onto the undo
// stack before the undo requests are counted off, so an undo can reach an edit made just before
// it.
void App::absorbVrChanges()
{
    shared.syncSelection();
    view.vrEditMode();
    shared.syncFacesToPoints();
    objects.modifiersPump();
    shared.refreshDimensionGeometry();
    undoStacks().absorbVrUndoSteps(shared);
    // The first turn takes the counters as they stand, so requests counted before the loop began
    // are not replayed.
    if (!loop.countersSeen) {
        loop.undoSeen = shared.vrUndoRequests.load();
        loop.redoSeen = shared.vrRedoRequests.load();
        loop.countersSeen = true;
    }
    // Every VR request is one step, however many arrived since the last turn.
    while (shared.vrUndoRequests.load() != loop.undoSeen) {
        // With 3 seen and the counter at 5, two undos run. The seen count goes up before the call
        // and whatever it returns, so a refused undo is dropped and the loop still ends.
        ++loop.undoSeen;
        undoRedo(true);
    }
    while (shared.vrRedoRequests.load() != loop.redoSeen) {
        ++loop.redoSeen;
        undoRedo(false);
    }
    view.syncVrLineSelection();
    view.clickSelect();
}

void App::joinFinishedVrThread()
{
    // vrEnded is checked first so that the join does not hold the frame while the session is still
    // running.
    if (shared.vrEnded.load() && shared.vrThread.joinable()) shared.vrThread.join();
}

// Runs on each frame turn, after landings and queued opens and before the UI frame, so the panels
// draw results collected in the same turn.
void App::runJobPumps()
{
    regions.publishRegionBox();
    view.exclusiveSelections();
    regions.regionLoadPump();
    regions.regionMovePump();
    regions.regionFollowView();
    regions.regionDoubleClick();
    terrain.finishWater();
    terrain.finishWaterSurface();
    terrain.finishWaterSelect();
    roadsVegetation.finishRoads();
    roadsVegetation.finishRoadPoints();
    roadsVegetation.finishVegetation();
    terrain.finishHeightGrid();
    terrain.finishContours();
    terrain.finishWaterLevel();
    buildings.finishBuildings();
    cloudSets.publishGlobalShift();
    cloudSets.surfaceToCloudPump();
    cloudSets.classJobPump();
    streamPump();
    joinFinishedVrThread();
}

// Gathers the revision counters and lets cadPush decide from their hash and the time. The drawing
// is assembled only when it says so, which keeps an unchanged drawing cheap.
void App::pushToCadLinkWhenChanged(double nowSeconds)
{
    if (!cadAutoPush || !cadLink || !cadLink->connected()) return;
    DrawingRevisions rev;
    {
        // Each lock covers one read and is released before the next, so the two mutexes are never
        // held together here.
        std::lock_guard lock(shared.layersMutex);
        rev.layers = shared.layerRevision;
    }
    {
        std::lock_guard lock(shared.dimensionsMutex);
        rev.dimensions = shared.dimensionRevision;
    }
    rev.lines = shared.lineGeneration.load();
    rev.faces = shared.facesRevision.load();
    rev.surfaces = shared.surfacesRevision.load();
    if (cadPush.update(cadPushHash(rev), nowSeconds)) {
        DxfExportData data = assembleDrawingDxf(shared, cadPushDimensions, cadPushTextHeight);
        data.applyPlacement(makeDxfPlacement(shared));
        pushToCad(*cadLink, std::move(data));
    }
}

void pushToCad(CadLink& link, DxfExportData&& data) { link.requestPush(std::move(data), "ZELTA-"); }

// One turn of the loop: wait or poll for events, apply outside changes, run the pumps, then build
// and present the UI. Changes come before ImGui::NewFrame, so the frame shows the state they
// leave.
void App::frameTurn()
{
    ++loop.frameCount;
    markFrameStart();
    double now = glfwGetTime();
    // Tried once, more than five seconds after the start, and written only if the cache size
    // differs from the initial one.
    if (!loop.pipelineSaved && gpuContext().pipelineCache && now - loop.startTime > 5.0) {
        loop.pipelineSaved = true;
        std::size_t size = 0;
        if (vkGetPipelineCacheData(gpuContext().gpuDevice, gpuContext().pipelineCache, &size, nullptr) == VK_SUCCESS &&
            size != loop.pipelineInitialSize)
            savePipelineCache();
    }
    anythingLoading = loadingNow();
    noteSavedStateWhenSettled();

    PacingDecision pace = framePacing(pacingInput(now));
    if (pace.kind == PacingDecision::Kind::Wait) {
        markMainThreadWaiting(true);
        // An arriving event ends the wait early; otherwise it lasts no longer than the chosen
        // timeout. The markers around it tell waiting apart from work on the main thread.
        glfwWaitEventsTimeout(pace.timeout);
        markMainThreadWaiting(false);
        if (pace.idleWait) lastIdleWait = glfwGetTime();
    } else {
        glfwPollEvents();
    }
    if (platform::takeSignalledCloseRequest()) glfwSetWindowShouldClose(window, GLFW_TRUE);
    if (anyInputLastFrame()) {
        loop.lastInputTime = glfwGetTime();
        lastActivity = loop.lastInputTime;
    }
    recordFrameInterval();

    if (glfwWindowShouldClose(window)) {
        // The window's flag is cleared and the wish to quit lives on in quitRequested, so one
        // close click is not taken again on the next turn.
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        quitRequested = true;
    }
    // Counts turns, not time: a value of 3 applies the layout on the third turn. It is done here,
    // between two ImGui frames, as the settings must not change under a frame being built.
    if (layoutCountdown > 0) {
        if (layoutCountdown == 1) {
            note("project layout applied (%zu bytes)", pendingLayoutIni.size());
            ImGui::LoadIniSettingsFromMemory(pendingLayoutIni.data(), pendingLayoutIni.size());
            uiFramework.parseDockingIni(pendingLayoutIni);
            dockCountdown = dockLines.empty() ? 0 : 12;
            pendingLayoutIni.clear();
        }
        --layoutCountdown;
    }
    rebuildSwapchainIfNeeded();
    reapStartedPrograms();
    absorbVrChanges();
    landLoadedCloud();
    startQueuedOpen();
    afterQueueSteps();
    cloudSets.syncOtherClouds();
    pruneMultiSelection();
    selectedCloudEditState();
    queueCloudBoxes();
    runJobPumps();
    pushToCadLinkWhenChanged(monotonicSeconds());

    if (uiRenderer.ready()) ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    uiFrame();
    ImGui::Render();
    links::automationSetBusy(hardBusy() || softBusy());
    links::automationSetDockspace(dock.id());
    const std::uint64_t points = current ? current->points.size() : 0;
    // The state is 1 while anything loads, even if a cloud is already shown, 2 when the current
    // cloud has points, and 0 otherwise.
    links::automationSetLoadState(loadingNow() ? 1 : points > 0 ? 2 : 0, points, std::int32_t(clouds.size()));
    links::publishAutomationSnapshot();
    frameCpuTimes.record((glfwGetTime() - loop.frameStart) * 1000.0);
    uiSettings.saveIfWanted();
    presentFrame();
    showWindowWhenSettled();
}

void App::presentFrame()
{
    ImDrawData* draw = ImGui::GetDrawData();
    // A pending swapchain rebuild counts like a minimised window, so nothing is drawn into images
    // that are about to be replaced.
    bool minimised = !draw || draw->DisplaySize.x <= 0 || draw->DisplaySize.y <= 0 || mainWindowData.swapchainRebuild;
    if (minimised || !mainWindowData.swapchain) return;
    std::uint64_t hash = ui::drawDataHash(draw);
    double now = glfwGetTime();
    bool repaint = takeRepaintRequest();
    // An unchanged picture is skipped for up to a second, then shown again. A repaint request
    // overrides this, and no frame is skipped before the first present has been reported.
    if (!repaint && hash == lastPresentedHash && now - lastPresentTime < 1.0 && loop.firstPresentReported) return;
    mainWindowData.clearValue.color = {{0.06f, 0.07f, 0.09f, 1.0f}};
    frameRender(mainWindowData, [&](VkCommandBuffer cmd, std::uint32_t slot) { uiRenderer.render(draw, cmd, slot); });
    bool submitted = mainWindowData.submitted;
    framePresent(mainWindowData);
    // Remembered only when the frame was submitted, so a lost frame is drawn again on the next
    // turn even if its hash is the same.
    if (submitted) {
        lastPresentedHash = hash;
        lastPresentTime = now;
    }
    if (submitted && loop.windowShown && !loop.firstPresentReported) {
        loop.firstPresentReported = true;
        std::fprintf(stderr, "[app] first frame presented\n");
        std::fflush(stderr);
    }
}

void App::showWindowWhenSettled()
{
    if (loop.windowShown || !window) return;
    ++loop.shownCheckTurns;
    // Needs at least two turns, with no project waiting to open and no layout waiting to be
    // applied, so the window does not appear half arranged.
    bool settled = loop.shownCheckTurns >= 2 && !openDefaultProject && pendingProjectOpen.empty() &&
                   layoutCountdown == 0;
    // After eight seconds the window is shown anyway, so a slow project cannot keep it hidden.
    if (settled || monotonicSeconds() - loop.startMonotonic > 8.0) {
        glfwShowWindow(window);
        glfwFocusWindow(window);
        loop.windowShown = true;
    }
}

}  // namespace zelt
