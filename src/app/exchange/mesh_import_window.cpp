// The Import mesh window: the chosen file's facts, the options the import reads, Import and Cancel.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "app/app.h"
#include "app/common/panel_service.h"
#include "app/document/document.h"
#include "scene/vr_shared.h"
#include "app/exchange/mesh_exchange.h"
#include "model/mesh_exchange.h"
#include "ui/file_dialog.h"
#include "ui/property_rows.h"
#include "ui/skin.h"
#include "ui/imgui_glue/window_appearing.h"

namespace zelt {

// Only the last part of the path is looked at, so a dot in a folder name does not count:
// "a.b/mesh" gives nothing. "scan.OBJ" gives "obj" and "a.tar.gz" gives "gz", while ".obj" and
// "mesh." give an empty text. Only A to Z are lowered, independent of the locale.
std::string pathExtensionLower(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (name == "." || name == ".." || dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

// The callback merely notes the path and asks for a reading; drawMeshImport does the reading when
// it next draws the window. Cancelling the dialog leaves an import window that is already open as
// it was.
void MeshExchange::importMeshPick()
{
    app_.panelService->pickFile({"Import a mesh", {{"Meshes (*.obj;*.gltf;*.glb;*.stl)", "*.obj;*.gltf;*.glb;*.stl"}}, false, {}, {}, {}},
                    [this](const std::string& path) {
                        if (path.empty()) return;
                        meshImportPath = path;
                        meshImportOpen = true;
                        meshImportReread = true;
                    });
}

void MeshExchange::readImportFacts()
{
    // The request is cleared before the reading, so a file that fails is not read again every
    // frame but only after the units, the axis or the file change. Facts and error are both
    // emptied, as the window shows the facts only while the error is empty.
    meshImportReread = false;
    meshImportFacts.clear();
    meshImportError.clear();
    MeshFileContents contents;
    std::string error;
    if (!readMeshFile(meshImportPath, meshReadOptions(), contents, error)) {
        meshImportError = error;
        // Leaving here keeps meshImportFirstRead set, so the defaults are still chosen at the
        // first reading that succeeds.
        return;
    }
    std::size_t faces = 0, vertices = 0, edges = 0, largest = 0;
    glm::dvec3 lo(std::numeric_limits<double>::max()), hi(std::numeric_limits<double>::lowest());
    for (const ImportedMesh& m : contents.meshes) {
        faces += m.mesh.faces.size();
        vertices += m.mesh.vertices.size();
        edges += m.mesh.edges.size();
        // The face limit holds for each mesh by itself, so the largest one counts, not the sum:
        // two meshes of 80000 faces stay under a limit of 100000.
        largest = std::max(largest, m.mesh.faces.size());
        for (const glm::dvec3& v : m.mesh.vertices) {
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
    }
    // Without a vertex the bounds would still be at their inside-out start values; zeroing them
    // makes the size read 0.
    if (vertices == 0) lo = hi = glm::dvec3(0.0);
    char edgeText[64] = "";
    if (edges) std::snprintf(edgeText, sizeof edgeText, ", %zu loose edges", edges);
    char text[640];
    std::snprintf(text, sizeof text, "%s%s: %zu mesh(es), %zu faces, %zu vertices%s, %zu material(s)\nSize %.3f x %.3f x %.3f m%s",
                  contents.formatName.c_str(), contents.writtenByZelta ? " (from ZELTA)" : "", contents.meshes.size(),
                  faces, vertices, edgeText, contents.materials.size(), hi.x - lo.x, hi.y - lo.y, hi.z - lo.z,
                  contents.hasOrigin ? "\nThe file records where it belongs (a ZELTA local origin)" : "");
    meshImportFacts = text;
    if (!contents.note.empty()) meshImportFacts += "\n" + contents.note;
    meshImportTooBig = largest > std::size_t(meshImportMaxFaces);
    meshImportNotObj = contents.formatName != "OBJ";
    // The same test as in importMeshes, on coordinates read with the same options, so the
    // placement suggested here fits what the import will do.
    const bool far = std::abs(lo.x) > 20000 || std::abs(lo.y) > 20000;
    // Defaults are set only at the first reading, so that a reading for new units or a new axis
    // does not undo the user's choices. A low x of 431000 suggests the file's own place; a small
    // mesh without a recorded origin goes to the cursor if one is placed, else to the middle of
    // the view.
    if (meshImportFirstRead) {
        if (contents.hasOrigin || far)
            meshImportPlacement = 0;
        else
            meshImportPlacement = app_.document.cursorPlaced ? 1 : 2;
        meshImportJoinFlat = contents.formatName != "OBJ";
        meshImportFirstRead = false;
    }
}

void MeshExchange::drawMeshImport()
{
    if (!meshImportOpen || !ui::windowMayAppear("Import mesh##5it")) return;
    // The reading comes before the drawing, so the facts shown belong to the present options. A
    // change in the lists below only sets the request, and its facts appear from the next frame.
    if (meshImportReread) readImportFacts();
    ImGui::SetNextWindowSize(ImVec2(470, 0), ImGuiCond_Appearing);
    // The title bar's close button, a successful import and Cancel all clear this one local; it is
    // written back to meshImportOpen after End.
    bool open = true;
    if (ImGui::Begin("Import mesh##5it", &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextWrapped("%s", meshImportPath.c_str());
        ImGui::Separator();
        if (!meshImportError.empty())
            ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "%s", meshImportError.c_str());
        else
            ImGui::TextUnformatted(meshImportFacts.c_str());
        ImGui::Separator();
        static const char* kUnits[] = {"metres", "millimetres", "centimetres", "inches", "feet"};
        // The units scale the coordinates, so the size and the distance test have to be worked out
        // anew.
        if (ui::reportedCombo("Units in the file", &meshImportUnits, kUnits, 5)) meshImportReread = true;
        static const char* kUp[] = {"Automatic", "Z up (as ZELTA)", "Y up (Blender's OBJ default, most programs)"};
        // The axis can be chosen for OBJ and STL only; for other formats the list is greyed out.
        ImGui::BeginDisabled(meshImportNotObj && pathExtensionLower(meshImportPath) != "stl");
        if (ui::reportedCombo("Up axis", &meshImportUpAxis, kUp, 3)) meshImportReread = true;
        ImGui::EndDisabled();
        ui::helpMarker("glTF is always Y up and is turned. An OBJ that ZELTA wrote is Z up; other OBJs are taken as "
                       "Y up (Blender's default export) unless you say otherwise.");
        // The order is fixed by importMeshes, which tests for 0 and 1 and treats anything else as
        // the middle of the view.
        static const char* kPut[] = {"Where the file says", "At the 3D cursor", "At the middle of the view"};
        ui::reportedCombo("Put it", &meshImportPlacement, kPut, 3);
        ui::helpMarker("At the cursor / the middle of the view: the bottom centre of what is imported goes there.");
        ImGui::Checkbox("Join flat neighbouring triangles into faces", &meshImportJoinFlat);
        ui::helpMarker("glTF and STL hold triangles only: this makes a box's sides quads again (and any flat region "
                       "one face).");
        ImGui::Checkbox("One object for everything", &meshImportOneObject);
        ImGui::PushItemWidth(140);
        ImGui::InputInt("At most faces per mesh", &meshImportMaxFaces, 10000, 50000);
        // Typing 5 gives 100. The lower bound also matters to the code that uses the limit: it is
        // converted to an unsigned size, where a negative number would turn into a huge one.
        meshImportMaxFaces = std::clamp(meshImportMaxFaces, 100, 2000000);
        ImGui::PopItemWidth();
        ui::helpMarker("Every vertex becomes a Point and every edge a line: a heavy scan mesh is reduced (Decimate) "
                       "to this many faces first.");
        if (meshImportTooBig)
            ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "A mesh has more faces than that: it will be reduced.");
        ImGui::BeginDisabled(!meshImportError.empty());
        if (ui::accentButton("Import", ui::paletteColour(ui::Palette::Blue), ImVec2(160, 0))) {
            std::string error;
            // The import reads the file again by itself rather than using the reading made for the
            // facts. If it fails, the window stays open with the options intact and the reason
            // goes to the status.
            if (importMeshes(meshImportPath, error))
                open = false;
            else
                app_.shared.setStatus("Import mesh: " + error);
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(100, 0))) open = false;
    }
    ImGui::End();
    meshImportOpen = open;
    // Closing in whatever way sets this again, so that the next file gets defaults of its own.
    // Picking another file while the window is open keeps the present choices.
    if (!meshImportOpen) meshImportFirstRead = true;
}

}  // namespace zelt
