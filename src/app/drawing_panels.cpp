// Draw / Edit's DXF card and the Properties panel, bound to the App's scene, view and file dialog.
#include "app/drawing_panels.h"

#include "app/app.h"
#include "cad/dxf_export_data.h"
#include "cad/dxf_placement.h"
#include "cad/dxf_writer.h"
#include "ui/file_dialog_kinds.h"

#include <imgui.h>

#include <filesystem>

namespace zelt {

DrawingPanels::DrawingPanels(App& owner) : app(owner)
{
    // The callbacks capture this, so the panels must stay alive for as long as the host can call
    // them.
    app.panelHost.panelContents["Draw / Edit"] = [this] { drawDrawEdit(); };
    app.panelHost.panelContents["Properties"] = [this] { drawProperties(); };
}

ui::PropertyEditContext DrawingPanels::editContext()
{
    // Needs commandView() to return a view, as its selected dimension is read straight away.
    return {app.shared, app.undoStacks(), app.commands.commandView()->selectedDimension};
}

// Assembles the drawing, moves it by the placement and only then writes it, so the file holds
// placed coordinates while the drawing's own are left to the scene. importDxf applies the inverse.
void DrawingPanels::exportDxf(const std::string& path)
{
    std::size_t dimensions = 0;
    DxfExportData data = assembleDrawingDxf(app.shared, dxfIncludeDimensions, dxfTextHeight, &dimensions);
    const DxfPlacement placement = makeDxfPlacement(app.shared);
    data.applyPlacement(placement);
    std::string error;
    if (!writeDxf(path, data, &error)) {
        fileMessage = "Export failed: " + error;
        return;
    }
    fileMessage = "Exported " + std::to_string(data.lines.size()) + " lines";
    if (dimensions) fileMessage += " + " + std::to_string(dimensions) + " dimension(s)";
    // shiftOnly is tested first because both cases have placement.on set. A full message reads
    // "Exported 120 lines + 3 dimension(s), placed for AutoCAD".
    if (placement.on && placement.shiftOnly)
        fileMessage += ", in survey coordinates (global shift taken off)";
    else if (placement.on)
        fileMessage += ", placed for AutoCAD";
}

void DrawingPanels::importDxf(const std::string& path)
{
    // Reading into a local keeps a failed read from disturbing an import that already waits in the
    // project's window.
    DxfImport data;
    std::string error;
    if (!readDxf(path, data, &error, dxfTextAsPoints)) {
        fileMessage = "Import failed: " + error;
        return;
    }
    const DxfPlacement placement = makeDxfPlacement(app.shared);
    // The inverse has to run before the hand-over, since the window appends or replaces with the
    // coordinates as it gets them.
    data.applyPlacementInverse(placement);
    fileMessage = "Read " + std::filesystem::path(path).filename().string() + ": " + std::to_string(data.lines.size()) +
                  " lines, " + std::to_string(data.polylines.size()) + " polylines, " + std::to_string(data.texts.size()) +
                  " texts";
    // The project's import window takes it from here: the counts, then append or replace.
    app.project.dxfImport = std::move(data);
    // The window shows the file name from this path and clears it when the import ends or is
    // dropped.
    app.project.dxfImportPath = path;
    // 0 is no placement, 1 the full one and 2 the global shift alone; the window picks its
    // coloured note by this number.
    app.project.dxfPlacementMode = !placement.on ? 0 : placement.shiftOnly ? 2 : 1;
}

void DrawingPanels::drawDrawEdit()
{
    if (ImGui::CollapsingHeader("Draw and Snap", ImGuiTreeNodeFlags_DefaultOpen)) app.viewTools.draw.drawPanelRows();
    // A collapsed card also hides the file message at the foot.
    if (!ImGui::CollapsingHeader("DXF interchange", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::Checkbox("Include dimensions", &dxfIncludeDimensions);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Dimensions go out as plain geometry on layer DIM: the line, two end ticks and the value as "
                          "TEXT rotated along it. Every export also writes a LAYER table, so layer colours arrive in "
                          "the CAD program.");
    if (dxfIncludeDimensions) ImGui::DragFloat("Text height##dxf", &dxfTextHeight, 0.05f, 0.05f, 20.0f, "%.2f m");
    ImGui::TextDisabled("DXF files");
    // One item spacing is taken off before halving so both buttons fit the row: 308 wide with a
    // spacing of 8 gives 150 each.
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    if (ImGui::Button("Export DXF...", ImVec2(half, 0)))
        app.panelHost.pickFile(ui::saveDxfRequest("drawing.dxf"), [this](const std::string& path) {
            // An empty path does nothing, so the previous message stays.
            if (!path.empty()) exportDxf(path);
        });
    ImGui::SameLine();
    if (ImGui::Button("Import DXF...", ImVec2(half, 0)))
        app.panelHost.pickFile(ui::openDxfRequest(), [this](const std::string& path) {
            if (!path.empty()) importDxf(path);
        });
    // importDxf reads this setting when the path arrives, so it affects the next read and not an
    // import already waiting.
    ImGui::Checkbox("TEXT comes in as named Points##dxftp", &dxfTextAsPoints);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Off: a DXF's TEXT and MTEXT come in as notes (Text / MText), as they look in AutoCAD.\n"
                          "On: each becomes a Point named by its text -- the survey way, a level written beside its "
                          "point.");
    if (!fileMessage.empty()) ImGui::TextWrapped("%s", fileMessage.c_str());
}

void DrawingPanels::drawProperties()
{
    ui::ViewSelection selection;
    CadView* view = app.commands.commandView();
    selection.pointIds = view->selectedPointIds();
    selection.dimension = view->selectedDimension;
    // The 3D surfaces are picked in the Layers panel.
    selection.surfaces = app.deskPanels.layersHost.surfaceSelection;
    // The selection must be complete before this call, because the panel draws from the snapshot
    // while its edits go through editContext().
    const ui::PropertiesSnapshot snap = ui::takePropertiesSnapshot(app.shared, selection);
    properties.draw(editContext(), snap);
}

}  // namespace zelt
