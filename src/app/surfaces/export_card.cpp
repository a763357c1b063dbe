// The Surfaces panel's Sculpt card (break lines of the selected surfaces) and Export card (mesh, DXF points,
// LandXML), with the exports they run.
#include "app/surfaces/part.h"

#include <imgui.h>

#include <cstdio>

#include "app/app.h"
#include "app/clouds/global_shift.h"
#include "app/surfaces/cards.h"
#include "model/surface_exports.h"
#include "model/surface_lines.h"
#include "ui/file_dialog_kinds.h"
#include "ui/skin.h"

namespace zelt {

void SurfacesPanel::drawSculptCard()
{
    const std::vector<int>& selected = selectedSurfaces();
    if (selected.empty()) {
        ImGui::TextDisabled("Select a 3D surface to edit its break lines.");
        return;
    }
    ImGui::Separator();
    ImGui::TextDisabled("3D surface");
    std::size_t lines = 0, breaks = 0;
    {
        std::lock_guard lock(app.shared.editMutex);
        lines = app.shared.selectedLines.size();
    }
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        for (int i : selected)
            if (i >= 0 && std::size_t(i) < app.shared.surfaces.size()) breaks += app.shared.surfaces[std::size_t(i)].breakLines.size();
    }
    char label[96];
    std::snprintf(label, sizeof label, "Set break lines (%zu)##setbreak", lines);
    ImGui::BeginDisabled(lines == 0);
    if (ui::accentButton(label, surfaces_ui::kTeal, ImVec2(ui::helpMarkerReserve(), 0))) {
        std::string message;
        const std::size_t n = remeshWithBreakLines(app.shared, app.undoStacks(), selected,
                                                   std::max(app.viewSurfaces.settings.spacing, 0.01f), &message);
        if (n >= 1) app.shared.setStatus(std::to_string(n) + " break line(s) added -- surface re-meshed");
        else app.shared.setStatus("Break lines: " + message);
    }
    ImGui::EndDisabled();
    ui::disabledTooltip("Select the drawing lines to add as break lines first.");
    surfaces_ui::helpAfter("Points are sampled along each selected line at the surface's grid spacing (ends included), "
                           "added to the surface, and the mesh follows the lines exactly; moving or deleting such a line "
                           "updates the surface.");
    if (breaks > 0) surfaces_ui::line("Break lines on this surface: %zu", breaks);
}

void SurfacesPanel::drawExportCard()
{
    const std::vector<int>& surfaces = selectedSurfaces();
    const std::size_t faces = app.viewObjects.selectedFaces.size();
    ImGui::Checkbox("Shift to local origin##meshorg", &shiftToLocalOrigin);
    surfaces_ui::helpAfter("A round local origin is subtracted from every exported coordinate and recorded in the file; "
                           "the global shift is taken off first.");
    char label[96];
    std::snprintf(label, sizeof label, "Export mesh (%zu)...##meshexp", surfaces.size() + faces);
    ImGui::BeginDisabled(surfaces.empty() && faces == 0);
    if (ui::accentButton(label, surfaces_ui::kBlue, ImVec2(-1, 0)))
        app.panelHost.pickFile(ui::saveSurfaceMeshRequest("surface.obj"), [this](const std::string& path) {
            if (!path.empty()) exportMesh(path);
        });
    ImGui::EndDisabled();

    ImGui::BeginDisabled(surfaces.empty());
    ImGui::Checkbox("Elevation labels##ptdxf", &pointLabels);
    if (pointLabels) ui::propDragFloat("Label height##ptdxf", &pointLabelHeight, 0.05f, 0.05f, 20.0f, "%.2f m");
    std::snprintf(label, sizeof label, "Surface points to DXF (%zu)...##ptdxf", surfaces.size());
    if (ui::accentButton(label, surfaces_ui::kTeal, ImVec2(-1, 0)))
        app.panelHost.pickFile(ui::saveDxfRequest("surface_points.dxf"), [this](const std::string& path) {
            if (!path.empty()) exportPointsDxf(path);
        });
    if (ui::accentButton("LandXML (TIN + break lines)...", surfaces_ui::kTeal, ImVec2(ui::helpMarkerReserve(), 0)))
        app.panelHost.pickFile(ui::saveLandXmlRequest("surface.xml"), [this](const std::string& path) {
            if (!path.empty()) exportLandXml(path);
        });
    surfaces_ui::helpAfter("LandXML 1.2 TIN with break lines, full precision, in survey coordinates; faces are not "
                           "included; points are written Northing Easting Elevation.");
    ImGui::EndDisabled();
}

void SurfacesPanel::exportMesh(const std::string& path)
{
    MeshExportReport report;
    std::string error;
    publishGlobalShift(app);
    const std::size_t n = exportSurfaceMesh(app.shared, selectedSurfaces(), selectedFaceIndices(), path, shiftToLocalOrigin,
                                            report, error);
    if (n < 1) {
        app.shared.setStatus("Export mesh: " + error);
        return;
    }
    char text[1200];
    std::snprintf(text, sizeof text, "%d mesh(es), %d verts, %d tris -> %s", int(report.meshes), report.vertices,
                  report.triangles, path.c_str());
    std::string status = text;
    if (shiftToLocalOrigin) {
        std::snprintf(text, sizeof text, "  [origin %.3f %.3f %.3f]", report.origin[0], report.origin[1], report.origin[2]);
        status += text;
    }
    if (!report.warning.empty()) status += "  WARNING: " + report.warning;
    app.shared.setStatus(status);
}

void SurfacesPanel::exportPointsDxf(const std::string& path)
{
    std::string error;
    const std::size_t n = surfacePointsToDxfFile(app.shared, selectedSurfaces(), path, pointLabels, pointLabelHeight, error);
    if (n < 1) app.shared.setStatus("Surface points to DXF: " + error);
    else app.shared.setStatus(std::to_string(n) + " surface point(s) exported to " + path);
}

void SurfacesPanel::exportLandXml(const std::string& path)
{
    double shift[3] = {0, 0, 0};
    std::optional<std::array<double, 3>> origin;
    if (globalShift(app, shift)) origin = std::array<double, 3>{shift[0], shift[1], shift[2]};
    LandXmlStats stats;
    std::string error;
    const std::size_t n = exportSurfaceLandXml(app.shared, selectedSurfaces(), path, app.project.projectName, stats, error, origin);
    if (n < 1) {
        app.shared.setStatus("LandXML: " + error);
        return;
    }
    char text[1200];
    std::snprintf(text, sizeof text, "%d surface(s), %d points, %d faces, %d break line(s) -> %s", int(stats.surfaces),
                  int(stats.points), int(stats.triangles), int(stats.breaklines), path.c_str());
    app.shared.setStatus(text);
}

}  // namespace zelt
