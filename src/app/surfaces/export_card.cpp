// The Surfaces panel's Export card (mesh, DXF points, the push into a connected CAD program, LandXML, the
// vertices as a LAS cloud), with the exports it runs.
#include "app/common/panel_service.h"
#include "app/surfaces/part.h"

#include <imgui.h>

#include <cstdio>

#include "app/app.h"
#include "app/common/command_service.h"
#include "app/common/object_tool_service.h"
#include "app/common/project_service.h"
#include "scene/vr_shared.h"
#include "app/clouds/global_shift.h"
#include "app/clouds/list.h"
#include "app/surfaces/cards.h"
#include "model/surface_exports.h"
#include "cad/cad_link.h"
#include "cad/dxf_export_data.h"
#include "cad/dxf_placement.h"
#include "cad/dxf_system_note.h"
#include "cloud/formats/las_export.h"
#include "cloud/loaded_octree.h"
#include "render/surface_pick.h"
#include "ui/file_dialog.h"
#include "ui/file_dialog_kinds.h"
#include "ui/skin.h"

namespace zelt {

void SurfacesPanel::drawExportCard()
{
    const LengthText lengths = app.shared.lengthText();
    const std::vector<int>& surfaces = selectedSurfaces();
    const std::size_t faces = app.objectToolService->faceSelection().size();
    ImGui::Checkbox("Shift to local origin##meshorg", &shiftToLocalOrigin);
    surfaces_ui::helpAfter("A round local origin is subtracted from every exported coordinate and recorded in the file; "
                           "the global shift is taken off first.");
    char label[96];
    std::snprintf(label, sizeof label, "Export mesh (%zu)...##meshexp", surfaces.size() + faces);
    ImGui::BeginDisabled(surfaces.empty() && faces == 0);
    if (ui::accentButton(label, surfaces_ui::kBlue, ImVec2(-1, 0)))
        app.panelService->pickFile(ui::saveSurfaceMeshRequest("surface.obj"), [this](const std::string& path) {
            if (!path.empty()) exportMesh(path);
        });
    ImGui::EndDisabled();

    ImGui::BeginDisabled(surfaces.empty());
    ImGui::Checkbox("Elevation labels##ptdxf", &pointLabels);
    if (pointLabels) ui::propDragFloat("Label height##ptdxf", &pointLabelHeight, 0.05f, 0.05f, 20.0f, lengths("%.2f m").c_str());
    std::snprintf(label, sizeof label, "Surface points to DXF (%zu)...##ptdxf", surfaces.size());
    if (ui::accentButton(label, surfaces_ui::kTeal, ImVec2(-1, 0)))
        app.panelService->pickFile(ui::saveDxfRequest("surface_points.dxf"), [this](const std::string& path) {
            if (!path.empty()) exportPointsDxf(path);
        });
    ImGui::EndDisabled();
    drawCadSendRow(surfaces.size());
    ImGui::BeginDisabled(surfaces.empty());
    if (ui::accentButton("LandXML (TIN + break lines)...", surfaces_ui::kTeal, ImVec2(ui::helpMarkerReserve(), 0)))
        app.panelService->pickFile(ui::saveLandXmlRequest("surface.xml"), [this](const std::string& path) {
            if (!path.empty()) exportLandXml(path);
        });
    surfaces_ui::helpAfter("LandXML 1.2 TIN with break lines, full precision, in survey coordinates; faces are not "
                           "included; points are written Northing Easting Elevation.");
    ImGui::EndDisabled();

    const std::vector<int> listed = lasSurfaces();
    std::size_t total = 0;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        for (int i : listed) total += app.shared.surfaces[std::size_t(i)].vertices.size();
    }
    std::snprintf(label, sizeof label,
                  surfaces.empty() ? "Export ALL surface points as LAS... (%zu pts)" : "Export surface points as LAS... (%zu pts)",
                  total);
    ImGui::BeginDisabled(total == 0);
    if (ui::accentButton(label, surfaces_ui::kGreen, ImVec2(-1, 0)))
        app.panelService->pickFile(ui::FileDialogRequest{"Export Surface Points", {{"LAS point cloud (*.las)", "*.las"}}, true,
                                             "las", "surface_points.las", {}},
                        [this](const std::string& path) {
            if (!path.empty()) exportPointsLas(path);
        });
    ImGui::EndDisabled();
}

std::string cadSendLabel(const std::string& connectedName, std::size_t surfaces)
{
    char label[200];
    std::snprintf(label, sizeof label, "Send surface points to %s (%zu)##ptsend",
                  connectedName.empty() ? "CAD" : connectedName.c_str(), surfaces);
    return label;
}

void SurfacesPanel::drawCadSendRow(std::size_t surfaces)
{
    CadLink* link = app.commandService->liveCadLink();
    const bool connected = link && link->connected();
    const std::string name = connected ? link->connectedName() : std::string();
    ImGui::BeginDisabled(!connected);
    if (ui::accentButton(cadSendLabel(name, surfaces).c_str(), surfaces_ui::kBlue, ImVec2(ui::helpMarkerReserve(), 0)))
        sendPointsToCad();
    ImGui::EndDisabled();
    surfaces_ui::helpAfter("The pushed points live on layers whose names begin with \"ZELTAPTS-\"; sending again "
                           "replaces the previous send and wipes nothing else.");
}

bool SurfacesPanel::sendPointsToCad()
{
    CadLink* link = app.commandService->liveCadLink();
    if (!link || !link->connected()) return false;
    DxfExportData data;
    std::string error;
    const std::size_t n = surfacePointsToDxf(app.shared, selectedSurfaces(), pointLabels, pointLabelHeight, data, error);
    if (n < 1) {
        app.shared.setStatus("Send surface points: " + error);
        return false;
    }
    data.applyPlacement(makeDxfPlacement(app.shared));
    link->requestPush(std::move(data), "ZELTAPTS-");
    const std::string name = link->connectedName();
    app.shared.setStatus("Sending " + std::to_string(n) + " surface point(s) to " + (name.empty() ? "the CAD" : name) +
                         " -- progress on Draw / Edit > DXF interchange.");
    return true;
}

std::vector<int> SurfacesPanel::lasSurfaces() const
{
    std::vector<int> listed;
    std::lock_guard lock(app.shared.surfacesMutex);
    const std::size_t count = app.shared.surfaces.size();
    if (selectedSurfaces().empty()) {
        for (std::size_t i = 0; i < count; ++i)
            if (!app.shared.surfaces[i].preview) listed.push_back(int(i));
    } else {
        for (int i : selectedSurfaces())
            if (i >= 0 && std::size_t(i) < count) listed.push_back(i);
    }
    return listed;
}

ResultSystem SurfacesPanel::systemOfSurfaces(const std::vector<int>& surfaces) const
{
    std::uint64_t source = 0;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        for (int i : surfaces)
            if (i >= 0 && std::size_t(i) < app.shared.surfaces.size()) {
                source = app.shared.surfaces[std::size_t(i)].sourceCloud;
                break;
            }
    }
    return app.cloudList.systemOfSource(source);
}

std::size_t SurfacesPanel::exportPointsLas(const std::string& path)
{
    LoadedOctree cloud;
    const std::vector<int> listed = lasSurfaces();
    // The points keep the system of the cloud they came from: the writer puts it in NAME.prj, and removes a
    // stale one when that cloud states none.
    cloud.coordinateSystem = systemOfSurfaces(listed).system;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        // A vertex that is not a number (a failed smooth, a damaged file) has no place in a LAS file: it is
        // left out of the corner and of the points, as the DXF point export does.
        auto finite = [](const glm::dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
        glm::dvec3 low(1e300);
        for (int i : listed)
            for (const glm::dvec3& v : app.shared.surfaces[std::size_t(i)].vertices)
                if (finite(v)) low = glm::min(low, v);
        for (int i : listed) {
            const Surface3d& s = app.shared.surfaces[std::size_t(i)];
            const std::vector<std::uint8_t> interpolated = interpolatedVertexMask(s);
            for (std::size_t k = 0; k < s.vertices.size(); ++k) {
                const glm::dvec3& v = s.vertices[k];
                if (!finite(v)) continue;
                OctPoint p{};
                p.x = float(v.x - low.x);
                p.y = float(v.y - low.y);
                p.z = float(v.z - low.z);
                const bool magenta = k < interpolated.size() && interpolated[k];
                p.r = magenta ? 255 : s.rgba[0];
                p.g = magenta ? 0 : s.rgba[1];
                p.b = magenta ? 255 : s.rgba[2];
                p.a = 255;
                cloud.points.push_back(p);
            }
        }
        if (!cloud.points.empty())
            for (int a = 0; a < 3; ++a) cloud.cloudMin[a] = low[a];
    }
    double shift[3] = {0, 0, 0};
    const bool shifted = app.shared.publishedShiftSet.load() != 0;
    if (shifted)
        for (int a = 0; a < 3; ++a) shift[a] = app.shared.publishedShift[std::size_t(a)].load();
    std::string error;
    if (!writeLoadedCloudToLas(path, cloud, &error, nullptr, {}, shifted ? shift : nullptr)) {
        app.shared.setStatus("Surface LAS export failed: " + error);
        return 0;
    }
    app.shared.setStatus("Exported " + std::to_string(cloud.points.size()) + " surface points to " + path);
    return cloud.points.size();
}

void SurfacesPanel::exportMesh(const std::string& path)
{
    MeshExportReport report;
    std::string error;
    publishGlobalShift(app);
    const ResultSystem source = systemOfSurfaces(selectedSurfaces());
    const std::size_t n = exportSurfaceMesh(app.shared, selectedSurfaces(), selectedFaceIndices(), path, shiftToLocalOrigin,
                                            report, error, source.system);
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
    status += source.noSystemNote();
    if (!report.warning.empty()) status += "  WARNING: " + report.warning;
    app.shared.setStatus(status);
}

void SurfacesPanel::exportPointsDxf(const std::string& path)
{
    std::string error;
    const std::size_t n = surfacePointsToDxfFile(app.shared, selectedSurfaces(), path, pointLabels, pointLabelHeight, error);
    const ResultSystem source = systemOfSurfaces(selectedSurfaces());
    if (n < 1) app.shared.setStatus("Surface points to DXF: " + error);
    else
        app.shared.setStatus(std::to_string(n) + " surface point(s) exported to " + path +
                             dxfSystemNote(makeDxfPlacement(app.shared), source.system, source.statesNone));
}

void SurfacesPanel::exportLandXml(const std::string& path)
{
    double shift[3] = {0, 0, 0};
    std::optional<std::array<double, 3>> origin;
    if (globalShift(app, shift)) origin = std::array<double, 3>{shift[0], shift[1], shift[2]};
    LandXmlStats stats;
    std::string error;
    const std::size_t n = exportSurfaceLandXml(app.shared, selectedSurfaces(), path, app.projectService->name(), stats, error,
                                               origin, systemOfSurfaces(selectedSurfaces()).system);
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
