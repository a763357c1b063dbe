// The "Import DXF" window: what the DXF reader read, counted by kind (with what it left out), and the choice
// to append it to the drawing, replace the drawing with it, or drop it; and the import carried out.
#include "app/app.h"
#include "app/common/command_service.h"
#include "app/document/document.h"
#include "app/project/flow.h"
#include "app/common/view_actions.h"
#include "core/release_on_thread.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "project/dxf_import_apply.h"
#include "ui/property_rows.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace zelt {

bool ProjectFlow::startDxfRead(const std::string& path, bool textsAsPoints, const DxfPlacement& placement,
                               std::function<void(const DxfReadJob&)> landed, std::string& why)
{
    if (dxfRead || dxfJob) {
        why = "a DXF import is under way";
        return false;
    }
    auto job = std::make_unique<DxfReadJob>();
    job->path = path;
    job->textsAsPoints = textsAsPoints;
    job->placement = placement;
    if (!job->start(why)) return false;
    dxfRead = std::move(job);
    dxfReadLanded = std::move(landed);
    dxfImportPath = path;
    dxfPlacementMode = !placement.on ? 0 : placement.shiftOnly ? 2 : 1;
    return true;
}

void ProjectFlow::landDxfRead()
{
    if (!dxfRead) return;
    // A read made for the project as it was is dropped when it closes.
    if (projectOpening || !pendingOpenPath.empty() || quitConfirmed()) {
        releaseOnThread(std::move(dxfRead));
        dxfImportPath.clear();
        return;
    }
    if (!dxfRead->finished()) return;
    std::unique_ptr<DxfReadJob> job = std::move(dxfRead);
    job->join();
    if (dxfReadLanded) dxfReadLanded(*job);
    dxfReadLanded = nullptr;
    if (job->read) dxfImport = std::move(job->import);
    else dxfImportPath.clear();
    releaseOnThread(std::move(job));
}

void ProjectFlow::applyDxfImport(bool append)
{
    if (dxfJob || dxfRead) return;
    dxfJobImport = std::make_shared<const DxfImport>(std::move(dxfImport));
    dxfImport = DxfImport{};
    dxfJobAppend = append;
    startDxfImportJob();
}

void ProjectFlow::startDxfImportJob()
{
    auto job = std::make_unique<DxfImportJob>();
    {
        // The drawing and its object fields as the edit transaction would hand them to the edit.
        std::lock_guard editLock(app.shared.editMutex);
        std::lock_guard stateLock(app.shared.stateMutex);
        job->before = app.shared.snapshotDrawingLocked();
        dxfJobGeneration = app.shared.drawingGeneration;
        job->openObject = std::uint32_t(app.shared.openObjectId.load());
        job->selectedObject = std::uint32_t(app.shared.selectedObjectId.load());
        job->hiddenIds = app.shared.hiddenIds;
        job->dashScale = std::max(app.shared.ltScale.load(), 0.001f);
        job->linesBefore = app.shared.lines.size();
    }
    job->import = dxfJobImport;
    job->replace = !dxfJobAppend;
    job->beforeStep = dxfJobBeforeStep;
    std::string why;
    if (!job->start(why)) {
        projectMessage = why;
        app.shared.setStatus(projectMessage);
        dxfJobImport.reset();
        dxfImportPath.clear();
        return;
    }
    dxfJob = std::move(job);
}

void ProjectFlow::cancelDxfImport(const std::string& why)
{
    if (!dxfJob) return;
    dxfJob->cancel();
    dxfJob.reset();  // waits for the worker's next step
    dxfJobImport.reset();
    dxfImportPath.clear();
    // Appended piece by piece: g++ 12 wrongly warns (-Warray-bounds) on a chain of + begun from a literal.
    projectMessage = dxfJobAppend ? "DXF append" : "DXF import";
    projectMessage += " cancelled";
    projectMessage += why;
    projectMessage += ": the drawing is as it was.";
    app.shared.setStatus(projectMessage);
    std::fprintf(stderr, "[project] %s\n", projectMessage.c_str());
}

void ProjectFlow::landDxfImport()
{
    if (!dxfJob) return;
    if (projectOpening || !pendingOpenPath.empty() || quitConfirmed())
        return cancelDxfImport(" (the project closes)");
    if (!dxfJob->finished()) return;
    std::unique_ptr<DxfImportJob> job = std::move(dxfJob);
    job->join();
    if (!job->stopped.empty() || !job->after) {
        projectMessage = job->stopped.empty() ? "The DXF import made nothing: the drawing is as it was." : job->stopped;
        app.shared.setStatus(projectMessage);
        std::fprintf(stderr, "[project] %s\n", projectMessage.c_str());
        dxfJobImport.reset();
        dxfImportPath.clear();
        return;
    }
    const bool append = dxfJobAppend;
    bool asMade = false;
    {
        std::lock_guard editLock(app.shared.editMutex);
        std::lock_guard stateLock(app.shared.stateMutex);
        app.shared.absorbLineEdits();
        asMade = dxfJobGeneration == app.shared.drawingGeneration && app.shared.isSnapshotLocked(job->before.get()) &&
                 job->openObject == std::uint32_t(app.shared.openObjectId.load()) &&
                 job->selectedObject == std::uint32_t(app.shared.selectedObjectId.load()) &&
                 job->hiddenIds == app.shared.hiddenIds;
        // The one edit: the drawing the job made comes in, and only the records it brings are drawn.
        if (asMade) {
            app.shared.putMadeDrawingLocked(job->after, job->live, *job->change, &job->lines, std::move(job->weldIndex));
            if (CadView* view = job->snapIndex && app.commandService.bound() ? app.commandService->commandView() : nullptr)
                view->adoptSnapIndex(std::move(job->snapIndex));
        }
    }
    if (!asMade) {
        // The drawing changed while the job ran (an edit, the headset's lines): made again from it as it is now.
        std::fprintf(stderr, "[project] the drawing changed while the DXF import was made: made again\n");
        releaseOnThread(std::move(job));
        return startDxfImportJob();
    }
    const DxfImport& import = *dxfJobImport;
    int layersAdded = 0;
    {
        std::lock_guard lock(app.shared.layersMutex);
        layersAdded = addMissingDxfLayers(app.shared.layers, import);
        if (layersAdded > 0) ++app.shared.layerRevision;
    }
    if (!append) {
        {
            std::lock_guard lock(app.shared.editMutex);
            app.shared.selectedLines.clear();
            app.shared.editCounter.fetch_add(1);
        }
        app.document.viewActions.clearViewSelection();
        std::lock_guard lock(app.shared.stateMutex);
        ++app.shared.drawingGeneration;
    }
    recordMadeDrawingUndo(app.shared, app.document.history, job->before, job->after, job->change);
    projectMessage = dxfImportMessage(append, dxfObjectCount(import), layersAdded, dxfPlacementMode);
    app.shared.setStatus(projectMessage);
    // The drawing as it was (the job's second copy now holds it; the undo step keeps its own snapshot) and the
    // read import are let go off this thread.
    releaseOnThread(std::make_pair(std::move(job), std::move(dxfJobImport)));
    dxfImportPath.clear();  // the window closes itself once the import is empty
}

void ProjectFlow::drawDxfImportWindow()
{
    const char* id = "Import DXF##dxfimp";
    landDxfRead();
    landDxfImport();
    const bool waiting = dxfObjectCount(dxfImport) != 0 || dxfJob || dxfRead;
    if (!waiting && !ImGui::IsPopupOpen(id)) return;
    if (waiting && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (!waiting) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    if (dxfRead) {
        // The file still being read: Cancel drops what it reads.
        ImGui::TextDisabled("%s", pathFromUtf8(dxfImportPath).filename().string().c_str());
        ImGui::TextUnformatted("Reading the DXF...");
        ui::reportLastText("Reading the DXF...");
        if (ImGui::Button("Cancel##dxfread", ImVec2(100, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
            releaseOnThread(std::move(dxfRead));
            dxfReadLanded = nullptr;
            dxfImportPath.clear();
        }
        ImGui::EndPopup();
        return;
    }
    if (dxfJob) {
        // The job on its way: its step, and the Cancel that leaves the drawing as it was.
        ImGui::TextDisabled("%s", pathFromUtf8(dxfImportPath).filename().string().c_str());
        ImGui::Text("%s: %s", dxfJobAppend ? "Appending" : "Importing", dxfJob->stepName().c_str());
        ImGui::ProgressBar(dxfJob->progress(), ImVec2(360, 0));
        if (ImGui::Button("Cancel##dxfjob", ImVec2(100, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
            cancelDxfImport("");
        ImGui::EndPopup();
        return;
    }
    std::size_t linePieces = 0;
    {
        std::lock_guard lock(app.shared.stateMutex);
        linePieces = app.shared.lines.size();
    }
    ImGui::TextDisabled("%s", pathFromUtf8(dxfImportPath).filename().string().c_str());
    const std::vector<std::string> summary = dxfImportSummary(dxfImport);
    for (std::size_t i = 0; i < summary.size(); ++i) {
        if (summary[i].rfind("Left out: ", 0) == 0) ImGui::TextDisabled("%s", summary[i].c_str());
        else ImGui::TextUnformatted(summary[i].c_str());
        ui::reportLastText(summary[i].c_str());  // the counts read from outside as the user reads them
    }
    ImGui::Text("the drawing has %zu line piece(s).", linePieces);
    const ImVec4 note(0.45f, 0.9f, 0.65f, 1.0f);
    if (dxfPlacementMode == 1)
        ImGui::TextColored(note, "AutoCAD placement sync is ON -- coordinates were\nconverted into the ZELTA frame.");
    else if (dxfPlacementMode == 2)
        ImGui::TextColored(note, "Read as survey coordinates -- the project's global\nshift was added, as on the point cloud.");
    ImGui::Spacing();
    if (ImGui::Button("Append", ImVec2(120, 0))) {
        applyDxfImport(true);
    } else {
        ImGui::SameLine();
        if (ImGui::Button("Replace drawing", ImVec2(150, 0))) {
            applyDxfImport(false);
        } else {
            ImGui::SameLine();
            if (ImGui::Button("Cancel", ImVec2(100, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
                dxfImport = DxfImport{};
                dxfImportPath.clear();
                ImGui::CloseCurrentPopup();
            }
        }
    }
    ImGui::EndPopup();
}

}  // namespace zelt
