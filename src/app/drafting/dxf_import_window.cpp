// The "Import DXF" window: what the DXF reader read, counted by kind (with what it left out), and the choice
// to append it to the drawing, replace the drawing with it, or drop it; and the import carried out.
#include "app/app.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "project/dxf_import_apply.h"

#include <imgui.h>

#include <chrono>
#include <cstdio>


namespace zelt {

void ProjectFlow::applyDxfImport(bool append)
{
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    const Clock::time_point started = Clock::now();
    const std::shared_ptr<const draw::Drawing> before = app.shared.snapshotDrawing();
    const draw::Drawing plain = dxfPlainLinesDrawing(dxfImport);
    const DxfImport& import = dxfImport;
    const Clock::time_point planned = Clock::now();
    app.shared.editDrawing([&](draw::Drawing& d) { return dxfImportEdit(d, import, plain, !append); });
    const Clock::time_point edited = Clock::now();
    int layersAdded = 0;
    {
        std::lock_guard lock(app.shared.layersMutex);
        layersAdded = addMissingDxfLayers(app.shared.layers, dxfImport);
        if (layersAdded > 0) ++app.shared.layerRevision;
    }
    if (!append) {
        {
            std::lock_guard lock(app.shared.editMutex);
            app.shared.selectedLines.clear();
            app.shared.editCounter.fetch_add(1);
        }
        app.view.clearViewSelection();
        std::lock_guard lock(app.shared.stateMutex);
        ++app.shared.drawingGeneration;
    }
    const Clock::time_point undoFrom = Clock::now();
    recordDrawingUndo(app.shared, app.undoStacks(), before);
    const Clock::time_point ended = Clock::now();
    // The whole import runs in this one call on the UI thread: its parts, for the frame it holds.
    std::fprintf(stderr,
                 "[dxf] %s of %zu object(s) in %.0f ms: the plain lines' drawing %.0f ms, the drawing edit %.0f ms, "
                 "the undo step %.0f ms\n",
                 append ? "Append" : "Replace", dxfObjectCount(dxfImport), ms(started, ended), ms(started, planned),
                 ms(planned, edited), ms(undoFrom, ended));
    projectMessage = dxfImportMessage(append, dxfObjectCount(dxfImport), layersAdded, dxfPlacementMode);
    app.shared.setStatus(projectMessage);
    dxfImport = DxfImport{};
    dxfImportPath.clear();  // the window closes itself once the import is empty
}

void ProjectFlow::drawDxfImportWindow()
{
    const char* id = "Import DXF##dxfimp";
    const bool waiting = dxfObjectCount(dxfImport) != 0;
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
        ImGui::CloseCurrentPopup();
    } else {
        ImGui::SameLine();
        if (ImGui::Button("Replace drawing", ImVec2(150, 0))) {
            applyDxfImport(false);
            ImGui::CloseCurrentPopup();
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
