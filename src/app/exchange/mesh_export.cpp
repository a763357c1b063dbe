// The Export mesh window, its Export... action and the export of the drawing's objects into one mesh file.
#include <imgui.h>

#include <cstdio>

#include "app/app.h"
#include "scene/vr_shared.h"
#include "app/clouds/list.h"
#include "app/common/panel_service.h"
#include "app/exchange/mesh_exchange.h"
#include "model/mesh_exchange.h"
#include "scene/polygon.h"
#include "ui/file_dialog.h"
#include "ui/property_rows.h"
#include "ui/skin.h"
#include "ui/imgui_glue/window_appearing.h"

namespace zelt {

namespace {

const char* noObjectsText(bool onlySelected)
{
    return onlySelected ? "Export mesh: select an object with faces or lines"
                        : "Export mesh: no shown object has faces or lines";
}

// Copies one object into the writer's form, with each face held twice: cut into triangles and
// whole, as its ring of corners. Face indices must lie within the object's vertices, as they are
// used unchecked. An object of lines alone comes out with neither triangles nor faces.
ExportMesh exportMeshOf(const ObjectMesh& object)
{
    ExportMesh m;
    m.name = object.name;
    m.layer = object.layer;
    m.rgba = object.rgba;
    // Coordinates are stored flat, three numbers to a vertex: 8 vertices make 24 entries.
    m.vertices.reserve(object.mesh.vertices.size() * 3);
    for (const glm::dvec3& v : object.mesh.vertices) m.vertices.insert(m.vertices.end(), {v.x, v.y, v.z});
    std::vector<glm::dvec3> corners;
    for (const auto& face : object.mesh.faces) {
        corners.clear();
        for (std::int32_t i : face) corners.push_back(object.mesh.vertices[std::size_t(i)]);
        // The triangulation answers with positions in the corner list, not with vertex indices, so
        // each goes back through the face. For the face {7, 3, 9, 4}, the corners 0, 1, 2 become
        // the vertices 7, 3, 9.
        for (std::uint32_t corner : triangulatePolygon3d(corners, newellNormal(corners)))
            m.triangles.push_back(std::uint32_t(face[corner]));
        m.faces.push_back(face);
    }
    return m;
}

ui::FileDialogRequest saveObjectsMeshRequest(const std::string& initialName)
{
    return {"Export mesh",
            {{"Mesh files (*.obj, *.glb, *.stl, *.ply)", "*.obj;*.glb;*.stl;*.ply"},
             {"Wavefront OBJ (*.obj)", "*.obj"},
             {"glTF binary (*.glb)", "*.glb"},
             {"STL (*.stl)", "*.stl"},
             {"PLY (*.ply)", "*.ply"}},
            true, "obj", initialName, {}};
}

}  // namespace

bool MeshExchange::exportMeshes(const std::string& path, bool onlySelected, std::string& message)
{
    std::vector<ObjectMesh> objects;
    objectsToMeshes(onlySelected, objects);
    if (objects.empty()) {
        message = noObjectsText(onlySelected);
        return false;
    }
    std::vector<ExportMesh> meshes;
    for (const ObjectMesh& o : objects) {
        ExportMesh m = exportMeshOf(o);
        // Objects of lines alone drop out here. Of three objects, one of them only lines, two
        // meshes are written; if none is left, the message differs from the one for finding no
        // objects at all.
        if (!m.triangles.empty() || !m.faces.empty()) meshes.push_back(std::move(m));
    }
    if (meshes.empty()) {
        message = "Export mesh: the objects have no faces (lines alone are not written)";
        return false;
    }
    MeshExportOptions options;
    options.shiftToLocalOrigin = meshExportLocalOrigin;
    options.writeMaterials = true;
    std::vector<std::uint32_t> ids;
    // The ids come from all the gathered objects, including those that gave no mesh, so they too
    // count in finding the coordinate system.
    for (const ObjectMesh& o : objects) ids.push_back(std::uint32_t(o.id));
    const ResultSystem source = app_.cloudList.systemOfObjects(ids);
    options.system = source.system;
    // The shift is read only once it has been published; before that the offset keeps its default.
    if (app_.shared.publishedShiftSet.load())
        for (int c = 0; c < 3; ++c) options.offset[std::size_t(c)] = app_.shared.publishedShift[std::size_t(c)].load();
    MeshExportReport report;
    std::string error;
    if (!writeMeshFile(path, meshes, options, &report, &error)) {
        message = "Export mesh: " + error;
        return false;
    }
    char text[512];
    // snprintf cuts a very long path to fit the buffer. The text is copied into message before the
    // same buffer is used again for the origin.
    std::snprintf(text, sizeof text, "Exported %d object(s), %d vertices, %d triangles -> %s", int(report.meshes),
                  report.vertices, report.triangles, path.c_str());
    message = text;
    message += source.noSystemNote();
    if (meshExportLocalOrigin) {
        std::snprintf(text, sizeof text, "  [local origin %.3f %.3f %.3f, recorded in the file]", report.origin[0],
                      report.origin[1], report.origin[2]);
        message += text;
    }
    // A warning does not make the export fail: the file is written, and the warning is added to
    // the success message.
    if (!report.warning.empty()) message += "  WARNING: " + report.warning;
    return true;
}

void MeshExchange::runMeshExport()
{
    // This first gathering only checks that there is something to export, so that no file dialog
    // opens for nothing. Its meshes are not passed on: exportMeshes gathers them afresh once a
    // path is chosen.
    std::vector<ObjectMesh> objects;
    objectsToMeshes(meshExportSelectedOnly, objects);
    if (objects.empty()) {
        app_.shared.setStatus(noObjectsText(meshExportSelectedOnly));
        return;
    }
    // The choice is copied for the callback, as the checkbox may have changed by the time a path
    // comes back. The suggested file name and the export thus follow the same choice.
    const bool onlySelected = meshExportSelectedOnly;
    app_.panelService->pickFile(saveObjectsMeshRequest(onlySelected ? "objects.obj" : "drawing.obj"),
                    [this, onlySelected](const std::string& path) {
                        if (path.empty()) return;
                        std::string message;
                        exportMeshes(path, onlySelected, message);
                        app_.shared.setStatus(message);
                    });
}

void MeshExchange::drawMeshExport()
{
    if (!meshExportOpen || !ui::windowMayAppear("Export mesh##5it")) return;
    ImGui::SetNextWindowSize(ImVec2(430, 0), ImGuiCond_Appearing);
    if (ImGui::Begin("Export mesh##5it", &meshExportOpen, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextWrapped("The objects as meshes: one per object, n-gon faces kept (OBJ), materials by layer in the "
                           "layer's or the faces' colour. OBJ (+ .mtl), glTF binary (.glb), STL or PLY -- the file's "
                           "type picks it.");
        ImGui::Checkbox("Only the selected objects", &meshExportSelectedOnly);
        ImGui::Checkbox("Shift to a local origin (recorded in the file)", &meshExportLocalOrigin);
        ui::helpMarker("Survey coordinates are too large for STL and glTF (float32): leave this on. ZELTA's own "
                       "Import mesh reads the recorded origin back and puts the mesh where it was.");
        if (ui::accentButton("Export...", ui::paletteColour(ui::Palette::Blue), ImVec2(-1, 0))) {
            // The window closes before the export begins, so cancelling the file dialog does not
            // bring it back; the outcome is told in the status.
            meshExportOpen = false;
            runMeshExport();
        }
    }
    // ImGui wants End after every Begin, even one that returned false for a collapsed or hidden
    // window.
    ImGui::End();
}

}  // namespace zelt
