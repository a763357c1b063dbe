// Opening a project: the load job's start, the landing of a finished load (the drawing came with the reader;
// here the clouds, the layout, the project's name and the texts that say what happened), the pack's cloud
// sources and the openings asked for at start-up.
#include "app/app.h"
#include "app/analysis/part.h"
#include "analysis/analysis_settings.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/clouds/files/state_line.h"
#include "app/common/panel_service.h"
#include "app/document/document.h"
#include "app/gpu/gpu_context.h"
#include "app/project/flow.h"
#include "app/registration/guided/guided.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/common/text.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"
#include "platform/utf8_path.h"
#include "core/thread_start.h"
#include "platform/notes.h"
#include "project/project_load.h"
#include "ui/panel_window.h"
#include "ui/property_rows.h"
#include "ui/recent_list.h"
#include "ui/section_cards.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace zelt {
namespace {

void renameIniWindow(std::string& ini, const std::string& from, const std::string& to)
{
    const std::string a = "[Window][" + from + "]", b = "[Window][" + to + "]";
    for (std::size_t at = ini.find(a); at != std::string::npos; at = ini.find(a, at + b.size())) ini.replace(at, a.size(), b);
}

// Window sections of older layouts keep their places under today's panel names.
void modernizeLayout(std::string& ini)
{
    renameIniWindow(ini, "View 2D", "View 3D");
    renameIniWindow(ini, "File & VR", "Open/Save");
    renameIniWindow(ini, "Open V2", "Open");
    if (ini.size() < 14 || ini.find("[Window][Open]") == std::string::npos) renameIniWindow(ini, "Open/Save", "Open");
}

}  // namespace

void ProjectFlow::startProjectLoad(const std::string& path, bool adoptPath, bool restoreWindow, bool join)
{
    if (projectLoad && projectLoad->running.load()) return;
    if (projectLoadThread.joinable()) projectLoadThread.join();  // the last job has ended: only its exit is left
    auto job = std::make_shared<ProjectLoadJob>();
    projectLoad = job;
    if (!join) openNotes.clear();
    prepareProjectLoad(*job, path, adoptPath, restoreWindow, join);
    projectOpening = true;
    VrShared& scene = app.shared;
    const bool wake = app.gpu.glfwUp;  // a frame loop sleeping between events lands the result at once
    try {
        refuseThreadStartIfArmed();
        projectLoadThread = std::jthread([job, &scene, wake] {
            runProjectLoad(*job, scene);
            if (wake) glfwPostEmptyEvent();
        });
    } catch (const std::exception& e) {
        // Nothing was read: the open project stays as it is.
        projectLoad.reset();
        projectOpening = false;
        projectMessage = "Load failed: " + path + " could not be read (" + e.what() + ").";
        ++projectLoadRefusals;
        app.shared.setStatus(projectMessage);
        std::fprintf(stderr, "[project] %s\n", projectMessage.c_str());
    }
}

void ProjectFlow::adoptPackSources(const std::shared_ptr<pack::PackFile>& pack, bool replaceAll)
{
    if (replaceAll) {
        cloudSources.clear();
        projectPack = pack;
    }
    if (!pack) return;
    for (const pack::CloudEntry& entry : pack->toc.clouds) {
        if (!replaceAll && cloudSources.count(entry.name)) continue;
        cloudSources[entry.name] = OctreeSource::forPack(pack, entry);
    }
}

std::shared_ptr<OctreeSource> ProjectFlow::cloudSourceFor(const std::string& path) const
{
    auto it = cloudSources.find(path);
    return it == cloudSources.end() ? nullptr : it->second;
}

void ProjectFlow::holdCloudSource(const std::string& path, std::shared_ptr<OctreeSource> source)
{
    cloudSources[path] = std::move(source);
}

void ProjectFlow::landProject()
{
    const std::shared_ptr<ProjectLoadJob> job = projectLoad;
    if (job && job->landingFrames.counting()) {
        // The landing's own frame and the two after it, where the faces and the drawing are taken up.
        FrameGaps& g = job->landingFrames;
        g.frame(steadySeconds());
        if (g.frames == 3) {
            std::fprintf(stderr, "[project] landing: %d frames (%.0f ms), longest frame gap %.0f ms\n", g.frames,
                         g.seconds() * 1000.0, g.longest * 1000.0);
            g = FrameGaps{};
        }
    }
    if (!job || !job->done.load(std::memory_order_acquire)) return;
    job->done.store(0);
    job->running.store(0);
    const bool ok = job->ok.load() != 0;
    if (ok && job->join) {
        landJoin(*job);
    } else if (!ok) {
        projectMessage = "Load failed: " + job->error;
        ++projectLoadRefusals;
        app.shared.setStatus(projectMessage);
        std::fprintf(stderr, "[project] %s\n", projectMessage.c_str());
    } else {
        job->landingFrames.begin(steadySeconds());
        landLoadedProject(*job);
    }
    projectOpening = false;
}

void ProjectFlow::landLoadedProject(ProjectLoadJob& job)
{
    setProjectInfo(job.info.project, job.info.client, job.info.site, job.info.job, job.info.surveyor, job.info.notes);
    if (!job.layout.empty()) {
        modernizeLayout(job.layout);
        app.panelService->applyLayoutText(job.layout);
    }
    if (!job.sections.empty()) ui::parseCardStates(job.sections);
    {
        std::lock_guard lock(app.analysis.storedMutex);
        app.analysis.stored = job.analysisSettings;
    }
    if (!job.analysisSettings.empty()) app.analysis.loadSettings(job.analysisSettings);
    note("project lands: layout %zu bytes, panels \"%s\"", job.layout.size(), job.panels.c_str());
    if (!job.panels.empty()) app.panelService->applyPanelFlags(job.panels, job.restoreWindow);

    std::vector<std::string> list = job.cloudList;
    if (list.empty() && !job.cloud.empty()) list.push_back(job.cloud);
    const bool vrRunning = app.shared.vrRunning.load() != 0;
    // While VR runs the open clouds stay; the file cannot become the project then, or its next save would
    // write the clouds that are open into it and leave out its own.
    const bool adoptPath = job.adoptPath && !(vrRunning && !list.empty());
    CloudList& cl = app.cloudList;
    if (!list.empty() && !vrRunning) {
        // A guided run of the clouds that close ends, and only this project's guided tokens may restore one.
        if (app.guided.state.active) app.guided.endGuided(false);
        cl.stateLineTables.guidedCloudTexts.clear();
        cl.selectCloud(-1);
        cl.clouds.clear();
        cl.takeProjectLengthUnit();
        cl.multiSelectedClouds.clear();
        cl.queuedOpens.clear();
        adoptPackSources(job.pack, true);
        cl.queuedOpens = list;
        note("project lands: %zu clouds queued", list.size());
        cl.currentCloudPath = job.cloud.empty() ? list.front() : job.cloud;
        cl.pendingStateLines.clear();
        for (std::size_t i = 0; i < list.size() && i < job.cloudStates.size(); ++i)
            if (!list[i].empty()) cl.pendingStateLines[list[i]] = job.cloudStates[i];
        cl.renumberSavedSources(list, job.cloudStates);
        projectClouds = std::set<std::string>(list.begin(), list.end());
        unopenedClouds.clear();
        // Once the clouds are in, the view takes the project's place and class colouring instead of framing them.
        cl.recolourAfterLanding = app.shared.classView.load() != 0;
        cl.frameAfterQueue = app.shared.specCamAbsSet.load() != 0;
        if (cl.frameAfterQueue) {
            cl.frameTarget = {app.shared.specCamAbsX.load(), app.shared.specCamAbsY.load(), app.shared.specCamAbsZ.load()};
            cl.frameDistance = app.shared.specCamDist.load();
        }
    }
    else {
        cl.renumberSavedSources({}, {});  // the open clouds are not the ones its results were made from
    }
    app.applyViewSettings();
    std::string landed;  // what the landing says in the status line
    projectRecovered = false;
    if (adoptPath) {
        projectPath = job.path;
        projectName = pathFromUtf8(job.path).stem().string();
        app.document.history.undoStack.clear();
        app.document.history.redoStack.clear();
        // An autosave opens as the project it copies, so Save project writes it over that project.
        std::string copied;
        // The job's pack is the file's own unless a drawing-only copy sent the clouds to its project's pack.
        const bool ownPack = job.pack && job.pack->path == job.path;
        projectRecovered = isAutosaveFile(job.path, copied, ownPack ? job.pack.get() : nullptr);
        if (projectRecovered) {
            projectPath = copied;
            projectName = copied.empty() ? "Untitled" : pathFromUtf8(copied).stem().string();
            if (app.window) glfwSetWindowTitle(app.window, (windowTitle(projectName) + " (recovered from autosave)").c_str());
            landed = "Recovered from the autosave " + pathFromUtf8(job.path).filename().string() +
                     (copied.empty() ? std::string(" -- Save project to keep it.")
                                     : " -- Save project (Ctrl+S) writes it over " +
                                           pathFromUtf8(copied).filename().string() + ".");
        } else {
            if (app.window) glfwSetWindowTitle(app.window, windowTitle(projectName).c_str());
            recentProjects = ui::pushRecentEntry(recentProjectsPath, job.path, std::size_t(recentProjectsMax));
        }
        app.fullDetail.projectLanded(projectRecovered);
    }
    projectMessage = projectRecovered ? "Project recovered from its autosave." : "Project loaded.";
    if (vrRunning && !list.empty())
        landed = "Opened " + pathFromUtf8(job.path).filename().string() +
                 " while VR runs: its drawing is in, the open clouds stay and the project stays untitled.";
    // A file that was not read as written says so until the user has seen it, and counts as changed.
    sayReadNotes(job.path, job.report, landed);
    projectReadMended = job.report.changed;
    if (!landed.empty()) app.shared.setStatus(landed);
    // The frame loop takes the saved state and says what opened once the queued clouds are in.
    noteSavedState = true;
    cl.announceOpened = adoptPath;
    ++projectLoadCount;
    savedStateHasClouds = false;
    takeSavedState(readMark());
    std::fprintf(stderr, "[project] %s: landed, %zu clouds queued\n", job.path.c_str(), cl.queuedOpens.size());
}

void ProjectFlow::sayReadNotes(const std::string& path, const ProjectLoadReport& report, std::string& landed)
{
    openNotes = report.notes;
    openNotesFile = pathFromUtf8(path).filename().string();
    if (openNotes.empty()) return;
    landed += (landed.empty() ? "" : "\n") + openNotesLine();
    openNoticeReady = true;
}

std::string ProjectFlow::openNotesLine() const
{
    if (openNotes.empty()) return {};
    std::string line = openNotesFile + ":";
    for (const std::string& n : openNotes) line += " " + n;
    return line;
}

void ProjectFlow::drawOpenNotice()
{
    const char* id = "Damaged project##opennotes";
    if (openNoticeReady) {
        openNoticeReady = false;
        ImGui::OpenPopup(id);
    }
    ui::centerNextWindow(false);
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("%s was not read as it was written:", openNotesFile.c_str());
    for (const std::string& n : openNotes) {
        ImGui::Bullet();
        ImGui::TextUnformatted(n.c_str());
        ui::reportLastText(n.c_str());  // each sentence an item, so the UI automation reads the notice like any label
    }
    ImGui::Spacing();
    ImGui::TextDisabled("The project counts as changed. Save project as... keeps this file as it is.");
    if (ImGui::Button("OK##opennotes", ImVec2(160, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void ProjectFlow::cloudNotOpened(const std::string& path, const std::string& reason)
{
    // A reload after a save that failed leaves the cloud as it was; the report still comes.
    if (reloadStates.erase(path) && reportingSave && reloadQueue.empty() && reloadStates.empty()) showSaveReport();
    if (!projectClouds.count(path)) return;  // a cloud opened by hand reports itself
    CloudList& cl = app.cloudList;
    for (const CloudSlot& slot : cl.clouds)
        if (slot.sourcePath == path && slot.octree) return;
    std::error_code ec;
    UnopenedCloud entry{path, {}, reason.substr(0, reason.find('\n'))};
    if (!std::filesystem::exists(pathFromUtf8(path), ec) && !cloudSourceFor(path)) entry.reason = "its file is missing: " + path;
    const auto line = cl.pendingStateLines.find(path);
    if (line != cl.pendingStateLines.end()) entry.stateLine = line->second;
    // Its results name it by the id it was given at the open: the next save keeps that link.
    if (const auto id = cl.reservedIds.find(path); id != cl.reservedIds.end() && !entry.stateLine.empty())
        entry.stateLine = withSavedSlotId(entry.stateLine, id->second);
    auto same = std::find_if(unopenedClouds.begin(), unopenedClouds.end(), [&](const UnopenedCloud& u) { return u.path == path; });
    if (same != unopenedClouds.end()) *same = entry;
    else unopenedClouds.push_back(entry);
    note("project cloud not opened: %s -- %s", path.c_str(), entry.reason.c_str());
}

std::string ProjectFlow::unopenedCloudsReport() const
{
    std::string text;
    for (const UnopenedCloud& u : unopenedClouds) {
        const bool open = std::any_of(app.cloudList.clouds.begin(), app.cloudList.clouds.end(),
                                      [&](const CloudSlot& s) { return s.sourcePath == u.path && s.octree; });
        if (open) continue;
        text += (text.empty() ? "" : "\n") + std::string("Not opened: ") + pathFromUtf8(u.path).filename().string() +
                " -- " + u.reason + ". It stays in the project; put the file back and open the project again.";
    }
    return text;
}

void ProjectFlow::takeStartupOpens()
{
    if (openDefaultProject) {
        openDefaultProject = false;
        startProjectLoad(defaultProjectPath.string(), false, true, false);
    }
    if (!startupProjectPath.empty()) {
        const std::string path = std::move(startupProjectPath);
        startupProjectPath.clear();
        startProjectLoad(path, true, true, false);
    }
}

}  // namespace zelt
