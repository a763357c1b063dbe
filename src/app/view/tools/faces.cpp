// Faces in the 3D view: Create Face from the selected lines, the faces the line selection covers, picking a
// face, and deleting faces with or without their lines (behind the question of the Delete key).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include <imgui.h>

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "app/view/tools/object_tools.h"
#include "render/face_edits.h"
#include "render/face_loop.h"
#include "scene/undo_stack.h"

namespace zelt {
namespace {

// Creates, picks and deletes faces, and derives the selected faces from the line selection:
// refreshSelectedFaces works them out again when a hash of its inputs, folded together with mix,
// changes. Picking a face therefore selects or drops its edge lines, and the face follows at the
// next refresh. Creating and deleting copy the old state first, edit under the mutexes, raise the
// counters and then record one undo step. Where editMutex and stateMutex are held together,
// editMutex is taken first, and that order must be kept to avoid a deadlock.
std::uint64_t mix(std::uint64_t h, std::uint64_t v)
{
    // FNV-1a over the value's eight bytes.
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (i * 8)) & 0xffu;
        h *= 1099511628211ull;
    }
    return h;
}

// Direction does not matter: a-b matches c-d as well as d-c, but both ends must agree. With a
// tolerance of 0.01, (0,0,0)-(5,0,0) matches (5,0.005,0)-(0,0,0) and not (0,0,0)-(5,0.02,0).
bool sameEnds(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c, const glm::dvec3& d, double tolerance)
{
    auto near = [&](const glm::dvec3& p, const glm::dvec3& q) { return glm::distance(p, q) <= tolerance; };
    return (near(a, c) && near(b, d)) || (near(a, d) && near(b, c));
}

}  // namespace

// Copies the ends of the selected lines, gets vertices and connectors from buildFaceLoop, draws
// the connectors that are not there yet and appends the face. A loop error or a locked active
// layer returns before anything is changed, so those checks must stay ahead of the edits.
void ViewObjectTools::createFace()
{
    VrShared& s = app.shared;
    std::vector<FaceSegment> segments;
    {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        for (std::int32_t i : s.selectedLines)
            if (i >= 0 && std::size_t(i) < s.lines.size()) segments.push_back({s.lines[std::size_t(i)].a, s.lines[std::size_t(i)].b});
    }
    const FaceLoop loop = buildFaceLoop(segments);
    if (loop.error) {
        s.setStatus(*loop.error);
        return;
    }

    // These values stand when there are no layers: a light grey face with an empty layer name, not
    // locked.
    std::array<std::uint8_t, 4> colour{200, 200, 210, 255};
    std::string layer;
    bool locked = false;
    {
        std::lock_guard lock(s.layersMutex);
        if (!s.layers.empty()) {
            const Layer& l = s.layers[std::size_t(std::clamp(s.activeLayer.load(), 0, int(s.layers.size()) - 1))];
            colour = {l.r, l.g, l.b, 255};
            layer = std::string(l.name, strnlen(l.name, sizeof l.name));
            locked = l.locked != 0;
        }
    }
    // The face and any connector lines would go onto the active layer: a locked one takes neither.
    if (locked) {
        s.setStatus("Create Face: the active layer '" + layer + "' is locked -- unlock it or choose another active layer first.");
        return;
    }

    // Both old states are taken before the first edit, since the connectors change the drawing and
    // the new face changes the list, and one undo step has to bring back both.
    const std::shared_ptr<const draw::Drawing> drawingBefore = s.snapshotDrawing();
    std::vector<Face> facesBefore;
    {
        std::lock_guard lock(s.facesMutex);
        facesBefore = s.faces;
    }
    bool drewLine = false;
    if (!loop.connectors.empty()) {
        std::vector<std::uint32_t> select;
        s.editDrawing([&](draw::Drawing& d) {
            for (const FaceSegment& c : loop.connectors) {
                // The drawing is tessellated again for each connector, so a line added for an
                // earlier one in this same pass is found and not drawn twice.
                std::vector<draw::Segment> pieces;
                d.tessellate(pieces);
                // A connector that already exists as a line is selected and not drawn again.
                // Pieces with entity 0 are passed over, as there would be no id to select.
                const auto existing = std::find_if(pieces.begin(), pieces.end(), [&](const draw::Segment& p) {
                    return p.entity != 0 && sameEnds(p.a, p.b, c.a, c.b, loop.tolerance);
                });
                if (existing != pieces.end()) {
                    select.push_back(existing->entity);
                    continue;
                }
                const std::uint32_t a = d.weldPoint(c.a, 0.001, layer.c_str());
                const std::uint32_t b = d.weldPoint(c.b, 0.001, layer.c_str());
                // An id of 0 counts as a failure: this connector is skipped, and the face is still
                // made.
                if (a == 0 || b == 0) continue;
                if (const std::uint32_t id = d.addLine(a, b, layer.c_str(), colour.data())) {
                    select.push_back(id);
                    drewLine = true;
                }
            }
            return drewLine;
        });
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        // The connectors join the present selection and do not replace it, so that the selected
        // lines cover the new face's edges too. It goes by entity id because the line indices
        // belong to the list from before the edit.
        std::vector<std::uint32_t> ids = s.selectedEntityIds();
        ids.insert(ids.end(), select.begin(), select.end());
        s.selectEntities(ids);
        s.editCounter.fetch_add(1);
    }
    {
        std::lock_guard lock(s.facesMutex);
        s.faces.push_back(makeFace(loop.vertices, colour, layer.c_str()));
    }
    s.facesRevision.fetch_add(1);
    // If no line was drawn the drawing is unchanged, and an undo step for the faces alone is
    // enough.
    if (drewLine)
        recordDrawingUndoWithFaces(s, app.document.history, drawingBefore, std::move(facesBefore), nullptr);
    else
        recordFacesUndo(s, app.document.history, std::move(facesBefore));
    std::string text = "Face created (" + std::to_string(loop.vertices.size()) + " vertices";
    if (drewLine) text += ", " + std::to_string(loop.connectors.size()) + " connector(s)";
    s.setStatus(text + ")");
}

// Sets selectedFaces to the faces covered by the selected lines. The key takes in the selected
// indices, the line count, the generations, the faces revision and the locked layer names. Code
// that changes s.faces must therefore raise facesRevision, or the cached indices go on pointing
// into the old list.
void ViewObjectTools::refreshSelectedFaces()
{
    VrShared& s = app.shared;
    std::uint64_t key = 1469598103934665603ull;
    std::vector<FaceSegment> segments;
    std::unordered_set<std::string> lockedLayers;
    {
        std::lock_guard lock(s.layersMutex);
        for (const Layer& l : s.layers)
            if (l.locked) lockedLayers.insert(std::string(l.name, strnlen(l.name, sizeof l.name)));
    }
    {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        key = mix(key, s.selectedLines.size());
        for (std::int32_t i : s.selectedLines) key = mix(key, std::uint64_t(std::uint32_t(i)));
        key = mix(key, s.lines.size());
        key = mix(key, s.drawingGeneration);
        key = mix(key, s.lineGeneration.load());
        // Faces made, removed or reordered (by Create Face or the VR session) with the lines unchanged, and
        // layers locked or unlocked, change what is selected too.
        key = mix(key, s.facesRevision.load());
        for (const std::string& name : lockedLayers)
            for (char c : name) key = mix(key, std::uint64_t(std::uint8_t(c)));
        key = mix(key, lockedLayers.size());
        if (facesKeyValid_ && key == facesKey_) {
            // The list is assigned on a hit as well, because deleting clears selectedFaces and
            // leaves facesCache_ as it was.
            selectedFaces = facesCache_;
            return;
        }
        // The segments are gathered under the same locks as the key, so the cached result and its
        // key describe one state of the lines.
        for (std::int32_t i : s.selectedLines)
            if (i >= 0 && std::size_t(i) < s.lines.size()) segments.push_back({s.lines[std::size_t(i)].a, s.lines[std::size_t(i)].b});
    }
    facesKey_ = key;
    facesKeyValid_ = true;
    {
        std::lock_guard lock(s.facesMutex);
        // The test marks faces on locked layers for facesCoveredBySegments. It reads at most 32
        // characters, so a name that fills its field needs no terminator.
        facesCache_ = facesCoveredBySegments(s.faces, segments, [&](const char* layer) {
            return lockedLayers.count(std::string(layer, strnlen(layer, 32))) > 0;
        });
    }
    selectedFaces = facesCache_;
}

// Hands the pointer position to pickFaceAt with this view's own projection, so that picking agrees
// with what the view draws. The skip test leaves out hidden objects, hidden layers and faces cut
// away by the section.
int ViewObjectTools::pickFace(const ImVec2& at, double* depth)
{
    const AppCadView& view = app.commands.cadView;
    // The layer table, the hidden objects and the section's slabs, gathered before the faces are locked.
    const SurfaceViewFilter shown = view.surfaceFilter();
    const ObjectVisibility objects{0, &shown.hiddenObjects};
    auto skip = [&](const Face& f) {
        if (!objects.shows(f.objectId)) return true;
        const std::string name(f.layer, strnlen(f.layer, sizeof f.layer));
        // A face whose layer name is not in the table passes this loop and stays pickable.
        for (const LayerInfo& l : shown.layers)
            if (l.name == name && !l.visible) return true;
        // What the section cuts away whole is not drawn and cannot be picked.
        return !faceInSlabs(shown.slabs, f, shown.cloudOrigin);
    };
    std::lock_guard lock(app.shared.facesMutex);
    return pickFaceAt(app.shared.faces, at.x, at.y,
                      [&](const glm::dvec3& w, glm::dvec3& out) { return view.worldToScreenDepth(w, out); }, skip, depth);
}

// Selects a face through its edge lines: mode 0 replaces the line selection, mode 2 takes the
// edges out and any other mode adds them. With lines {3,7} selected and a face on {7,8,9}, mode 0
// gives {7,8,9}, mode 2 gives {3} and mode 1 gives {3,7,8,9}. selectedFaces is not touched here.
// An index outside the list returns false and changes nothing.
bool ViewObjectTools::toggleFaceSelection(int face, int mode)
{
    VrShared& s = app.shared;
    Face copy;
    {
        std::lock_guard lock(s.facesMutex);
        if (face < 0 || std::size_t(face) >= s.faces.size()) return false;
        // The face is copied so that facesMutex is released before stateMutex is taken.
        copy = s.faces[std::size_t(face)];
    }
    std::vector<std::int32_t> lines;
    {
        std::lock_guard lock(s.stateMutex);
        lines = faceEdgeLines(copy, s.lines);
    }
    {
        std::lock_guard lock(s.editMutex);
        auto& sel = s.selectedLines;
        if (mode == 0) sel.clear();
        if (mode == 2) {
            const std::unordered_set<std::int32_t> drop(lines.begin(), lines.end());
            sel.erase(std::remove_if(sel.begin(), sel.end(), [&](std::int32_t i) { return drop.count(i) > 0; }), sel.end());
        } else {
            std::unordered_set<std::int32_t> have(sel.begin(), sel.end());
            for (std::int32_t i : lines)
                if (have.insert(i).second) sel.push_back(i);
        }
    }
    app.commands.cadView.selectedPointIds().clear();
    s.editCounter.fetch_add(1);
    s.setStatus(std::string(mode == 2 ? "Deselected face (" : "Selected face (") + std::to_string(lines.size()) + " lines)");
    return true;
}

// Removes the selected faces, alone or together with their edge lines. Both ways also clear the
// line and point selections, even if no face is left to delete, and record an undo step just when
// something went.
void ViewObjectTools::deleteFacesKeepLines(bool keepLines)
{
    VrShared& s = app.shared;
    if (selectedFaces.empty()) return;
    if (keepLines) {
        std::vector<Face> before;
        bool deleted = false;
        {
            std::lock_guard lock(s.facesMutex);
            before = s.faces;
            std::vector<std::int32_t> indices = selectedFaces;
            // A default FaceEdit deletes the faces, where the move to a layer sets op to 1.
            deleted = editSelectedFaces(s.faces, indices, FaceEdit{});
        }
        selectedFaces.clear();
        {
            std::lock_guard lock(s.editMutex);
            s.selectedLines.clear();
        }
        app.commands.cadView.selectedPointIds().clear();
        s.editCounter.fetch_add(1);
        // Nothing deleted (the faces went meanwhile) leaves no undo step behind.
        if (!deleted) return;
        s.facesRevision.fetch_add(1);
        recordFacesUndo(s, app.document.history, std::move(before));
        s.setStatus("Face(s) deleted, lines kept");
        return;
    }

    // The faces with their edge lines: the lines' entities go, and with them every face with an edge on one
    // of those lines, in one undo step.
    std::vector<Face> chosen;
    {
        // Indices that no longer fit the list are dropped, and the faces are copied so that their
        // lines can be looked up under stateMutex alone.
        std::lock_guard lock(s.facesMutex);
        for (std::int32_t i : selectedFaces)
            if (i >= 0 && std::size_t(i) < s.faces.size()) chosen.push_back(s.faces[std::size_t(i)]);
    }
    std::vector<FaceSegment> gone;
    std::vector<std::uint32_t> entities;
    {
        std::lock_guard stateLock(s.stateMutex);
        std::vector<std::int32_t> lines;
        for (const Face& f : chosen) {
            const std::vector<std::int32_t> edge = faceEdgeLines(f, s.lines);
            lines.insert(lines.end(), edge.begin(), edge.end());
        }
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        // The ids match the lines by index just when both lists have the same length. If they
        // differ, no entity is collected and the drawing stays as it is. An id of 0 means that the
        // line has no entity to remove.
        const bool ids = s.lineEntityIds.size() == s.lines.size();
        for (std::int32_t i : lines) {
            gone.push_back({s.lines[std::size_t(i)].a, s.lines[std::size_t(i)].b});
            if (ids && s.lineEntityIds[std::size_t(i)] != 0) entities.push_back(s.lineEntityIds[std::size_t(i)]);
        }
    }
    selectedFaces.clear();
    app.commands.cadView.selectedPointIds().clear();
    const std::shared_ptr<const draw::Drawing> drawingBefore = s.snapshotDrawing();
    std::vector<Face> facesBefore;
    bool facesGone = false;
    {
        std::lock_guard lock(s.facesMutex);
        facesBefore = s.faces;
        const std::size_t n = s.faces.size();
        s.faces.erase(std::remove_if(s.faces.begin(), s.faces.end(),
                                     [&](const Face& f) {
                                         // The edges run round the loop: with 4 vertices the last
                                         // goes from vertex 3 back to vertex 0. One edge on a
                                         // removed line is enough to drop the face, so a neighbour
                                         // that was not selected can go too.
                                         const std::size_t k = f.vertices.size();
                                         for (std::size_t i = 0; i < k; ++i)
                                             for (const FaceSegment& g : gone)
                                                 if (sameEnds(g.a, g.b, f.vertices[i], f.vertices[(i + 1) % k], kFaceEdgeTolerance))
                                                     return true;
                                         return false;
                                     }),
                      s.faces.end());
        facesGone = s.faces.size() != n;
    }
    // With no entities the edit is not started at all. Points left without a use are dropped in
    // the same edit, so that the one undo step covers them as well.
    const bool linesGone = !entities.empty() && s.editDrawing([&](draw::Drawing& d) {
        d.removeEntities(entities);
        d.dropUnusedPoints();
        return true;
    });
    {
        std::lock_guard lock(s.editMutex);
        s.selectedLines.clear();
    }
    // This counter goes up even when nothing was deleted, because the selection has been cleared
    // by then.
    s.editCounter.fetch_add(1);
    if (facesGone) s.facesRevision.fetch_add(1);
    if (!facesGone && !linesGone) return;
    recordDrawingUndoWithFaces(s, app.document.history, drawingBefore, std::move(facesBefore), nullptr);
    s.setStatus("Face(s) and their lines deleted");
}

// Deletes nothing itself: it raises the flag that drawDeleteDialogs turns into the question. True
// tells the caller that the key was used, false that no face is selected.
bool ViewObjectTools::deleteKey()
{
    if (selectedFaces.empty()) return false;
    deleteFacesAsk = true;
    return true;
}

// Has to run every frame while the question is open, as ImGui popups are drawn anew each time. The
// flag is cleared as soon as the popup is opened, so one key press asks once.
void ViewObjectTools::drawDeleteDialogs()
{
    if (deleteFacesAsk) {
        ImGui::OpenPopup("Delete face(s)?##facedel");
        deleteFacesAsk = false;
    }
    // The position is given only while the question is open: a next-window setting left over would move
    // whichever window begins next.
    if (!ImGui::IsPopupOpen("Delete face(s)?##facedel")) return;
    // The pivot of 0.5, 0.5 puts the middle of the dialog on the centre of the viewport. Appearing
    // applies this once per opening, so the user can still move the dialog.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // EndPopup may be called only after this has returned true, hence the early return.
    if (!ImGui::BeginPopupModal("Delete face(s)?##facedel", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("Delete %zu selected face(s)?", selectedFaces.size());
    ImGui::TextUnformatted("Keep the CAD lines that compose them?");
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.70f, 0.22f, 0.22f, 1.0f));
    if (ImGui::Button("Delete face + lines", ImVec2(180, 0))) {
        deleteFacesKeepLines(false);
        ImGui::CloseCurrentPopup();
    }
    // The pop stands outside the if, so the pushed colour comes off whether or not the button was
    // clicked.
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.22f, 0.42f, 0.75f, 1.0f));
    if (ImGui::Button("Delete face, keep lines", ImVec2(200, 0))) {
        deleteFacesKeepLines(true);
        ImGui::CloseCurrentPopup();
    }
    ImGui::PopStyleColor();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(90, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace zelt
