// The project machinery of every frame: its steps in their fixed order, the job progress list, the request
// flags that become actions, and the steps that have no window file of their own.
#include "app/app.h"
#include "app/analysis/part.h"
#include "ui/file_dialog.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/clouds/recap/export_part.h"
#include "app/common/panel_service.h"
#include "app/geofeat/part.h"
#include "app/project/flow.h"
#include "app/registration/guided/guided.h"
#include "app/registration/part.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "ui/skin.h"
#include "app/project/machinery.h"
#include "app/surfaces/jobs_pump.h"
#include "platform/utf8_path.h"
#include "cloud/pack/pack_reader.h"
#include "project/pack_save.h"
#include "project/project_file.h"
#include "project/project_load.h"
#include "ui/file_dialog_kinds.h"
#include "ui/file_locations.h"
#include "ui/recent_list.h"

#include <imgui.h>

namespace zelt {

// Drives the project work of one frame as a fixed series of steps, followed by the join and
// save-before-open questions. Windows and menus mostly don't act directly: they set a flag or a
// path, which a step clears and carries out. The order therefore decides whether a request is
// served in the same frame or the next. An open, for example, passes from openRequest through
// openProjectFile to pendingOpenAndJoin within one frame if nothing is unsaved. With unsaved
// changes it goes through the question, a save and openWhenSaved first.
void runProjectMachinery(ProjectMachinerySteps& s)
{
    s.reloadChangedRecentLists();
    s.createLoadHolder();
    s.landProject();
    s.packSavePump();
    s.takeJoinAnswer();
    s.saveChangedScales();
    s.registrationPairJob();
    s.batchRegistrationPump();
    s.globalSearchEnd();
    s.pendingCloudLinks();
    s.alignmentQueue();
    s.subsystemPumps();
    s.rebuildJobProgress();
    s.loadingProjectWindow();
    s.savedCloudHandOver();
    s.saveAsRequest();
    s.saveRequest();
    s.openRequest();
    s.pendingOpenAndJoin();
    s.projectSavedWindow();
    s.openAfterSave();
    s.saveFirstAndNewCloud();
    s.dxfImportWindow();
    s.saveAsDefaultAndStartupOpens();
    s.unloadCloudQuestion();
    s.globalShiftQuestions();
    s.alignmentResultWindow();
    s.colourScalesWindow();
    s.recapWriterChoice();
    s.cloudSavedWindows();
    s.octreeRebuildEnd();
    s.cloudMergeResult();
    s.buildOctreeQuestion();
}

namespace {

// The program's steps: each acts only when its flag, queue or job says so.
class AppMachinery final : public ProjectMachinerySteps {
public:
    explicit AppMachinery(App& app) : app_(app), p_(app.project) {}
    void reloadChangedRecentLists() override { p_.reloadChangedRecentLists(); }
    void createLoadHolder() override
    {
        // Made only when absent, so a job already running is never replaced. It comes before the
        // steps that land or start a load.
        if (!p_.projectLoad) p_.projectLoad = std::make_shared<ProjectLoadJob>();
    }
    void landProject() override { p_.landProject(); }
    void packSavePump() override
    {
        p_.reloadSavedClouds();  // the clouds whose stored points the last save rewrote, one at a time
        p_.drawSaveProgress();
        p_.drawSaveThumbnail();
        p_.landPackSave();
        p_.retryReadBack();
    }
    void takeJoinAnswer() override
    {
        if (!p_.joinAnswered) return;
        // Cleared before the call, so one answer leads to one join.
        p_.joinAnswered = false;
        p_.joinProject(p_.joinShift);
    }
    void saveChangedScales() override { app_.panelService->saveChangedScales(); }
    void registrationPairJob() override { app_.registrationPart.pairJobPump(); }
    void batchRegistrationPump() override { app_.registrationPart.batchPump(); }
    void globalSearchEnd() override { app_.registrationPart.globalSearchEnd(); }
    void pendingCloudLinks() override { app_.registrationPart.pendingCloudLinks(); }
    void alignmentQueue() override { app_.registrationPart.alignmentQueuePump(); }
    void subsystemPumps() override
    {
        app_.guided.guidedPump();
        app_.guided.guidedRestore();
        app_.registrationPart.pumpResidualColour();
        app_.registrationPart.pumpRefineBundle();
        app_.geoFeatures.pumpGeometricFeatures();
    }
    void rebuildJobProgress() override { p_.rebuildJobProgress(); }
    void loadingProjectWindow() override { p_.drawLoadingProjectWindow(); }
    void savedCloudHandOver() override { app_.cloudFiles.savedCloudHandOver(); }
    void saveAsRequest() override
    {
        if (!p_.saveAsRequested) return;
        // The flag goes down before the action, so a request made while it runs is kept for the
        // next frame.
        p_.saveAsRequested = false;
        p_.saveProjectAs();
    }
    void saveRequest() override
    {
        if (!p_.saveRequested) return;
        p_.saveRequested = false;
        // A project that is already a pack is saved to its own path, and quitAfterSave picks the
        // mode. Any other project has no pack to write to, so the user is asked for a place as in
        // a save-as.
        if (p_.projectIsPack())
            p_.packSaveStart(p_.projectPath, p_.quitAfterSave ? int(PackSaveMode::SaveAndQuit) : int(PackSaveMode::Quiet));
        else
            p_.saveProjectAs();
    }
    void openRequest() override
    {
        if (!p_.openRequested) return;
        p_.openRequested = false;
        // When this function is set, it supplies the path in place of the file dialog. An empty
        // path means nothing was chosen.
        if (p_.pickOpenProject) {
            const std::string path = p_.pickOpenProject();
            if (!path.empty()) p_.openProjectFile(path);
            return;
        }
        app_.panelService->pickFile(ui::openProjectRequest(), [this](const std::string& path) {
            if (!path.empty()) app_.project.openProjectFile(path);
        });
    }
    void pendingOpenAndJoin() override
    {
        if (!p_.pendingOpenPath.empty()) {
            const std::string path = std::move(p_.pendingOpenPath);
            // A moved-from string has no guaranteed content, so it is cleared explicitly.
            // Otherwise the same open could start again next frame.
            p_.pendingOpenPath.clear();
            p_.startProjectLoad(path, true, false, false);
        }
        // A join asked for in the same frame as an open waits until the open has landed.
        const bool loadBusy = p_.projectLoad && p_.projectLoad->running.load();
        // While a load is running the path stays where it is and is tried again each frame.
        if (!p_.pendingJoinPath.empty() && !loadBusy) {
            const std::string path = std::move(p_.pendingJoinPath);
            p_.pendingJoinPath.clear();
            p_.startProjectLoad(path, false, false, true);
        }
    }
    void projectSavedWindow() override
    {
        p_.drawProjectSavedWindow();
        p_.drawOpenNotice();
        // Drawn last of the three, because the notes open only when no other popup is showing. A
        // save report or open notice thus comes first.
        p_.drawKeptNotes();
    }
    void openAfterSave() override { p_.openWhenSaved(); }
    void saveFirstAndNewCloud() override
    {
        p_.drawSaveFirstModal();
        p_.saveNewCloudIntoProject();
    }
    void dxfImportWindow() override { p_.drawDxfImportWindow(); }
    void saveAsDefaultAndStartupOpens() override
    {
        p_.saveAsDefaultProject();
        p_.takeStartupOpens();
    }
    void unloadCloudQuestion() override { app_.cloudFiles.drawUnloadQuestion(); }
    void globalShiftQuestions() override { app_.cloudFiles.drawGlobalShiftQuestions(); }
    void alignmentResultWindow() override { app_.registrationPart.drawAlignmentResult(); }
    void colourScalesWindow() override { app_.cloudFiles.drawColourScales(); }
    void recapWriterChoice() override
    {
        app_.recapExport.recapExportPump();
        app_.recapExport.drawRecapWriterChoice();
    }
    void cloudSavedWindows() override { app_.cloudFiles.drawCloudSavedWindows(); }
    void octreeRebuildEnd() override { app_.cloudFiles.landOctreeRebuild(); }
    void cloudMergeResult() override { app_.cloudList.cloudMergePump(); }
    void buildOctreeQuestion() override { app_.cloudFiles.drawBuildOctreeQuestion(); }

private:
    App& app_;
    ProjectFlow& p_;
};

}  // namespace

// Called once per frame, inside an ImGui frame, since most steps draw windows.
void ProjectFlow::projectMachinery()
{
    AppMachinery steps(app);
    runProjectMachinery(steps);
    // The join question opens after the machinery, like the other questions of the frame.
    drawJoinShiftQuestion();
    // Its buttons only set flags and paths, which the steps take in the next frame.
    drawSaveBeforeOpenQuestion();
}

// Picks up changes made to the recent lists on disk, for instance by another running copy of the
// program, by comparing file stamps.
void ProjectFlow::reloadChangedRecentLists()
{
    // ImGui's clock can't be read without a context, so there is nothing to time the check by.
    if (!ImGui::GetCurrentContext()) return;
    const double now = ImGui::GetTime();
    // Looks at the files at most once a second instead of every frame.
    if (now - recentListsCheckedAt < 1.0) return;
    recentListsCheckedAt = now;
    const long long clouds = ui::recentFileStamp(app.cloudList.recentCloudsPath);
    const long long projects = ui::recentFileStamp(recentProjectsPath);
    // The first look only takes the stamps: the lists were read at start-up.
    if (recentCloudsStamp != 0 && clouds != recentCloudsStamp)
        app.cloudList.recentClouds = ui::loadRecentList(app.cloudList.recentCloudsPath, ui::kRecentCloudsMax);
    if (recentProjectsStamp != 0 && projects != recentProjectsStamp)
        recentProjects = ui::loadRecentList(recentProjectsPath, std::size_t(recentProjectsMax));
    // Stored after both comparisons, so each change causes one reload.
    recentCloudsStamp = clouds;
    recentProjectsStamp = projects;
}

// Adds an entry of name, fraction and text for each job running now. Jobs on other threads are
// read through atomics, so the figures may be a moment old.
void ProjectFlow::rebuildJobProgress()
{
    if (projectLoad && projectLoad->running.load())
        jobProgress.push_back({"Loading project", projectLoad->progress.load(), projectLoad->statusText()});
    if (app.loader.running.load()) jobProgress.push_back({"Loading cloud", app.loader.progress.load(), app.loader.text()});
    // No fraction is at hand for the upload, so the bar stays at 0 and the text explains what is
    // seen.
    if (app.document.picture.landingBusy()) jobProgress.push_back({"Uploading to GPU", 0.0f, "Points appear coarse-to-fine as they arrive"});
    if (const OctreeRebuildState& rebuild = app.cloudFiles.octreeRebuild; rebuild.running.load())
        jobProgress.push_back({"Rebuilding octree", rebuild.progress.load(), rebuild.statusText()});
    // The job's existence alone marks an import as running; there is no separate flag to test.
    if (dxfJob) jobProgress.push_back({dxfJobAppend ? "Appending DXF" : "Importing DXF", dxfJob->progress(), dxfJob->stepName()});
    app.recapExport.listProgress(jobProgress);
    listSurfaceProgress(app, jobProgress);
    app.registrationPart.listProgress(jobProgress);
    // A null name means no such job is running, and no entry is added.
    if (const char* geo = app.geoFeatures.runningJobName())
        jobProgress.push_back({geo, app.geoFeatures.job.control.progress.load(), app.shared.statusText()});
}

// Keeps a modal window up for as long as a project load runs and closes it by itself afterwards.
// It has no buttons, so the user can't dismiss it from inside.
void ProjectFlow::drawLoadingProjectWindow()
{
    const char* id = "Loading project";
    const bool running = projectLoad && projectLoad->running.load();
    // Opened only when not already open, since opening a popup anew every frame would keep
    // restarting it.
    if (running && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    // When idle, goes on only if the window is still open and has to be closed.
    if (!running && !ImGui::IsPopupOpen(id)) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (!running) {
        // ImGui closes the current popup only between its begin and end, so the window is begun
        // once more after the load just to close it.
        ImGui::CloseCurrentPopup();
    } else {
        ImGui::Text("%s", pathFromUtf8(projectLoad->path).filename().string().c_str());
        ImGui::ProgressBar(projectLoad->progress.load(), ImVec2(360, 0));
        ImGui::TextUnformatted(projectLoad->statusText().c_str());
    }
    ImGui::EndPopup();
}

// Doesn't load anything itself. With nothing unsaved the path is left for pendingOpenAndJoin;
// otherwise it is held until the user answers the question. A later call replaces a path still
// waiting.
void ProjectFlow::openProjectFile(const std::string& path)
{
    if (!hasUnsavedChanges()) {
        pendingOpenPath = path;
        return;
    }
    saveBeforeOpenPath = path;
    saveBeforeOpenRequested = true;
}

// Asks what to do with unsaved changes before another project replaces them: save first, discard
// them, or stay.
void ProjectFlow::drawSaveBeforeOpenQuestion()
{
    const char* id = "Save the current project?##openask";
    // The request is turned into an open popup once; after that ImGui keeps the window's state.
    if (saveBeforeOpenRequested) {
        saveBeforeOpenRequested = false;
        ImGui::OpenPopup(id);
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("%s has changes that are not saved.", projectName.empty() ? "The open project" : projectName.c_str());
    ImGui::Text("Opening %s replaces it.", pathFromUtf8(saveBeforeOpenPath).filename().string().c_str());
    ImGui::Spacing();
    if (ui::accentButton("Save, then open", ui::paletteColour(ui::Palette::Green), ImVec2(170, 0))) {
        // The path is kept apart from pendingOpenPath, because that one would be loaded at once,
        // before the save had finished. openWhenSaved hands it over later.
        openAfterSave = true;
        openAfterSavePath = saveBeforeOpenPath;
        saveRequested = true;
        app.cloudList.openPicked.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Open without saving", ImVec2(170, 0))) {
        // Goes straight to the pending path, past the check for unsaved changes in
        // openProjectFile, which would only ask again.
        pendingOpenPath = saveBeforeOpenPath;
        app.cloudList.openPicked.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // The picked files stay for another try.
    if (ImGui::Button("Cancel", ImVec2(110, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        saveBeforeOpenPath.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// True when no save, cloud load or octree rebuild is under way, no cloud waits to open and no
// popup is showing. It must be called with an ImGui context.
bool ProjectFlow::machineryIdle() const
{
    const CloudFiles& files = app.cloudFiles;
    // A rebuild counts as busy beyond its thread: a nonzero result or a remaining rebuiltLasPath
    // still blocks after running has gone false.
    return !saveRunning() && !files.octreeRebuild.running.load() && !app.loader.running.load() &&
           files.octreeRebuild.result.load() == 0 && files.rebuiltLasPath.empty() && app.cloudList.queuedOpens.empty() &&
           !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// Finishes the "Save, then open" choice. It is tried each frame until the save and its windows are
// done, then either opens the project or tells why not.
void ProjectFlow::openWhenSaved()
{
    // saveRequested covers a save asked for but not started, and saveReportReady a report whose
    // window isn't open yet. Neither shows in machineryIdle, so without them the open could come
    // too early.
    if (!openAfterSave || !machineryIdle() || saveRequested || saveReportReady) return;
    openAfterSave = false;
    // Changes still unsaved mean the save failed or was called off, and opening would lose them.
    // The path set here is loaded in the next frame, as pendingOpenAndJoin has already run in this
    // one.
    if (!stateChangedSinceSaved())
        pendingOpenPath = openAfterSavePath;
    else
        app.shared.setStatus("Not opened: the current project was not saved, so " +
                             pathFromUtf8(openAfterSavePath).filename().string() + " was not opened over it.");
    // Cleared on both outcomes, so a refused open isn't tried again later.
    openAfterSavePath.clear();
}

// Shows the save report until OK is pressed. While it is open machineryIdle is false, so a project
// waiting to open after the save waits for that click too.
void ProjectFlow::drawProjectSavedWindow()
{
    const char* id = "Project saved##saveok";
    if (saveReportReady) {
        saveReportReady = false;
        ImGui::OpenPopup(id);
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(saveReportText.c_str());
    ImGui::Spacing();
    if (ImGui::Button("OK", ImVec2(160, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Writes the present layout, clouds and settings as the project the program starts with. The open
// project's own path is left alone.
void ProjectFlow::saveAsDefaultProject()
{
    if (!saveAsDefaultRequested) return;
    saveAsDefaultRequested = false;
    size_t layoutSize = 0;
    // The text belongs to ImGui and lasts only until its settings are next written out, so it is
    // copied with its length below.
    const char* layout = ImGui::SaveIniSettingsToMemory(&layoutSize);
    const zelt::ProjectInfo info = documentInfo();
    std::vector<std::string> paths, states;
    for (const CloudSlot& slot : app.cloudList.clouds) {
        // Both lists get one entry per cloud, so a path and its state share the same index.
        paths.push_back(slot.sourcePath);
        states.push_back(app.cloudList.cloudStateLine(slot, slot.style.visible));
    }
    ProjectSaveInputs in;
    in.layout.assign(layout, layoutSize);
    in.cloudPath = app.cloudList.currentCloudPath;
    // The inputs hold pointers to these locals, which must stay alive and unchanged until the save
    // call returns.
    in.info = &info;
    in.cloudPaths = &paths;
    in.cloudStates = &states;
    in.packPath = projectPack ? projectPack->path : std::string();
    // The analysis settings go in as they do before every project save.
    app.analysis.storeSettings();
    {
        // The lock covers only the copy, so other users of the settings don't wait for the file to
        // be written.
        std::lock_guard lock(app.analysis.storedMutex);
        in.analysisSettings = app.analysis.stored;
    }
    std::string error;
    if (saveProjectJsonFile(defaultProjectPath.string(), app.shared, in, error))
        projectMessage = "Saved as the default starting project.";
    else
        projectMessage = "Save failed: " + error;
    app.shared.setStatus(projectMessage);
}

}  // namespace zelt
