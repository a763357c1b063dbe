// Opening a cloud from the shell: the load settings become the load job's request, queued opens start one at
// a time, and a finished load lands in the cloud list.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/panel_service.h"
#include "app/common/vr_session_service.h"
#include "app/gpu/gpu_context.h"
#include "app/common/project_service.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/cloud_loader.h"
#include "platform/utf8_path.h"
#include "platform/notes.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace zelt {

void CloudList::loadCloud(const std::string& path)
{
    LoadRequest r;
    r.path = path;
    r.level = detailLevelFromPercent(loadDetailPercent);
    r.cap = capFromMillions(loadBudgetMillions);
    r.guardMode = loadMemoryGuard;
    r.source = app.projectService->cloudSourceFor(path);  // a cloud kept in the project pack is read from there
    const int target = loadTargetSlotId ? slotIndexForId(loadTargetSlotId) : -1;
    // A reload takes the slot's full-detail region; every load takes the edits parked for the path.
    if (target >= 0) r.region = app.fullDetail.requestedRegionFor(clouds[std::size_t(target)].id);
    else r.region = app.fullDetail.regionFromStateLine(path);  // a project's cloud opens with the region it kept
    if (!app.loader.reuse.journal) app.loader.reuse.journal = app.fullDetail.editJournalFor(path);
    for (std::size_t i = 0; i < clouds.size(); ++i)
        if (int(i) != target && clouds[i].octree && (target >= 0 || clouds[i].sourcePath != path))
            r.residentPoints += clouds[i].octree->points.size();
    r.workingSet = workingSetPoints(loadStreamDetail, app.gpu.largestVramHeapBytes(), loadMemoryGuard);
    if (!app.loader.vramHeapBytes) app.loader.vramHeapBytes = [this] { return app.gpu.largestVramHeapBytes(); };
    // Without the wake the first frame after the job's end may sleep out the whole idle wait before landing.
    if (app.gpu.glfwUp) app.loader.setWake([] { glfwPostEmptyEvent(); });
    app.loader.start(std::move(r));
}

void CloudList::measureLoadFrameGap(double now)
{
    LoadFrameGaps& g = loadFrameGaps;
    if (!app.loader.running.load() && !app.loader.done.load()) {
        g = LoadFrameGaps{};
        return;
    }
    if (g.gaps.frame(now)) g.longestDuring = app.loader.text();
}

void CloudList::measureLandingFrameGap(double now)
{
    LandingFrameGaps& g = landingFrameGaps;
    if (!g.gaps.counting()) return;
    if (g.gaps.frame(now)) g.longestAt = g.gaps.frames - 1;
    // The view's upload state is the one the last frame left.
    // A capture drawn over frames (a save's thumbnail) holds the uploads back meanwhile.
    if (g.gaps.frames < 2 ||
        ((app.document.picture.busyUploading() || app.document.picture.capturingInSteps()) && g.gaps.seconds() < 60.0))
        return;
    char at[48] = "the landing frame";
    if (g.longestAt > 0) std::snprintf(at, sizeof at, "frame %d after the landing", g.longestAt);
    std::fprintf(stderr, "[cloud] landing: %d frames until the view held the cloud (%.1f s), longest frame gap %.0f ms (%s)\n",
                 g.gaps.frames, g.gaps.seconds(), g.gaps.longest * 1000.0, at);
    g = LandingFrameGaps{};
}

void CloudList::takeLandedSelectionMask(std::vector<std::uint8_t> mask)
{
    // The frame's own rule: the selection is cleared when the current cloud's point count changes.
    if (!app.cloudList.current || mask.size() != app.cloudList.current->points.size()) return;
    std::lock_guard lock(app.shared.pointSelectionMutex);
    if (app.shared.pointSelectionMask.size() == mask.size()) return;
    app.shared.pointSelectionMask.swap(mask);  // the old bytes are freed with `mask`, after the lock
    app.shared.selectedPointCount = 0;
    ++app.shared.selectionGeneration;
}

void CloudList::landLoadedCloud()
{
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    measureLandingFrameGap(now);
    measureLoadFrameGap(now);
    if (!app.loader.done.load()) return;
    const FrameGaps& loading = loadFrameGaps.gaps;
    if (loading.frames > 1)
        std::fprintf(stderr, "[cloud] %d frames while loading (%.1f s), longest frame gap %.0f ms (%s)\n",
                     loading.frames, loading.seconds(), loading.longest * 1000.0,
                     loadFrameGaps.longestDuring.substr(0, loadFrameGaps.longestDuring.find('\n')).c_str());
    loadFrameGaps = LoadFrameGaps{};
    std::shared_ptr<LoadedOctree> landed;
    std::vector<std::uint8_t> selectionMask;
    std::string outcome, cutShort, systemNote;
    {
        std::lock_guard lock(app.loader.statusMutex);
        landed = std::move(app.loader.result);
        selectionMask = std::move(app.loader.selectionMask);
        outcome = app.loader.statusText;
        // The sentence on a coordinate system record that could not be read, which the user must read whatever
        // the status line says next.
        if (landed) systemNote = landed->coordinateNote;
        if (landed && app.loader.sourcePointsRead < app.loader.sourcePointsPromised)
            cutShort = sourceEndedText(utf8Of(pathFromUtf8(app.loader.path).filename()), app.loader.sourcePointsRead,
                                       app.loader.sourcePointsPromised);
    }
    app.loader.done.store(false);
    // A file cut short opens with what it holds; the status line says so first.
    app.shared.setStatus(cutShort.empty() ? outcome : cutShort + "\n" + outcome);
    std::fprintf(stderr, "[cloud] %s: %s\n", app.loader.path.c_str(), outcome.substr(0, outcome.find('\n')).c_str());
    if (!cutShort.empty()) {
        std::fprintf(stderr, "[cloud] %s\n", cutShort.c_str());
        note("open: %s", cutShort.c_str());
    }
    const auto jobLine = pendingJobLines.find(app.loader.path);
    std::string keptLine;
    if (jobLine != pendingJobLines.end()) {
        keptLine = std::move(jobLine->second);
        pendingJobLines.erase(jobLine);
    }
    if (!landed) {
        loadTargetSlotId = 0;
        app.projectService->cloudNotOpened(app.loader.path, outcome);  // the project's report names it once all are in
        return;
    }
    // A cloud whose octree was built in a work folder is saved into the project once the App is idle.
    if (app.projectService->buildsInWorkFolder(app.loader.path)) app.projectService->saveNewCloudWhenIdle();
    // The report that follows the queued opens replaces the status line: a cut-short file's sentence goes with it.
    lastLoadOutcome = cutShort.empty() ? outcome : cutShort + "\n" + outcome;
    lastLoadInPart = landed->points.size() < landed->filePoints || !cutShort.empty();
    // The sentence on the file's coordinate system records is said when the cloud joins, not at its reloads:
    // kept in the notes, which the open report and a save that follow cannot hide; a project's own cloud says
    // it in the project's open report.
    const bool joining = loadTargetSlotId == 0 && std::none_of(clouds.begin(), clouds.end(), [&](const CloudSlot& s) {
                             return s.sourcePath == app.loader.path;
                         });
    const bool projectsOwn = pendingStateLines.count(app.loader.path) != 0;
    app.projectService->landCloud([&] { addLoadedCloud(std::move(landed), app.loader.path); });
    if (joining && !projectsOwn) app.projectService->keepNote(systemNote);
    else if (joining && !systemNote.empty()) otherSystemNotes += (otherSystemNotes.empty() ? "" : "\n") + systemNote;
    if (!keptLine.empty()) {
        // A cloud a job made: the job's line stays, not the open report.
        app.shared.setStatus(cutShort.empty() ? keptLine : keptLine + "\n" + cutShort);
        announceOpened = false;
    }
    app.projectService->restoreReloadedCloud(app.loader.path);  // a cloud the project save reloaded gets its view state back
    takeLandedSelectionMask(std::move(selectionMask));
    noteLandedInRecent(app.loader.path);
    app.panelService->focusPanel("Spectator 3D");  // the landed cloud shows in the 3D view
    landingPath = app.loader.path;
    landingTime = app.gpu.glfwUp ? glfwGetTime() : 0.0;
    landingFrameGaps = LandingFrameGaps{};
    landingFrameGaps.gaps.begin(now);
}

void CloudList::startQueuedOpen()
{
    // The cloud named on the command line opens first.
    if (openPendingCloud && !pendingCloudOpen.empty()) {
        openPendingCloud = false;
        queuedOpens.insert(queuedOpens.begin(), pendingCloudOpen);
    }
    while (!queuedOpens.empty() && !textImport.open && !app.loader.running.load() &&
           !(app.loader.done.load() && app.loader.result) && !app.vrSession->sessionRunning()) {
        queueStarted = true;
        const std::string next = queuedOpens.front();
        queuedOpens.erase(queuedOpens.begin());
        // A cloud that is open already is not opened twice.
        const bool open = std::any_of(clouds.begin(), clouds.end(), [&](const CloudSlot& s) { return s.sourcePath == next; });
        if (open) continue;
        if (textImportWanted(next)) break;  // the queue goes on once the dialog has opened or dropped it
        app.projectService->registerCloudSource(next, false);
        std::uint64_t resident = loadedPointTotal();
        note("open queued cloud (%zu more after it): %s -- level %d, budget %d M, guard %d, %zu points resident",
             queuedOpens.size(), next.c_str(), detailLevelFromPercent(loadDetailPercent), loadBudgetMillions,
             loadMemoryGuard, std::size_t(resident));
        loadCloud(next);
        break;
    }
    reportOpenedClouds();
}

}  // namespace zelt
