// Edit mode's one-shot commands (delete, fill) and the pending copy of duplicate and the modal extrude: the copy
// is made without an undo step, the view's grab move carries it, and its end keeps copy and move as one step or
// takes both back.
#include "app/meshes/edit_mode.h"

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/common/transform_tool_service.h"
#include "app/common/view_tool_service.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/document/document.h"
#include "app/meshes/runner.h"
#include "model/mesh_cloud_fit.h"
#include "model/mesh_ops.h"
#include "model/mesh_select.h"

namespace zelt {

// Gathers the selected vertices, edges and faces and lets deleteElements act on them according to
// kind. Outside face mode, a face whose corners are all selected counts as selected too.
void MeshEditMode::deleteMeshSelection(int kind)
{
    const std::vector<std::uint32_t> P = selectedVertexIds();
    const std::vector<std::uint64_t> E = selectedEdgeKeys();
    std::vector<int> F = selectedFaceIndices();
    if (selectMode != 2) {
        const std::unordered_set<std::uint32_t> inP(P.begin(), P.end());
        const mesh::Topo& t = *meshTopo();
        // The lock ends with this block, before runMeshOp is handed the same shared data.
        std::lock_guard lock(app.shared.facesMutex);
        for (int f : t.faces) {
            const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
            // all_of is true for an empty range, so a face without corner ids has to be ruled out
            // first. The find keeps a face from being listed twice.
            if (!ids.empty() && std::all_of(ids.begin(), ids.end(), [&](std::uint32_t id) { return inP.count(id) != 0; }) &&
                std::find(F.begin(), F.end(), f) == F.end())
                F.push_back(f);
        }
    }
    const mesh::Result r = runMeshOp(
        app.document.history, app.shared,
        [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) {
            mesh::Result out;
            mesh::deleteElements(out, d, faces, object, kind, P, E, F);
            return out;
        },
        true);
    app.shared.setStatus(r.ok ? std::string("Deleted the selected ") + meshDeleteWord(kind) : "Delete: nothing selected");
    // The sets may name elements that are now gone, so they are emptied before the refresh.
    selVerts.clear();
    selEdges.clear();
    selFaces.clear();
    refreshMeshSelection();
}

void MeshEditMode::bridgeSelectedLoops()
{
    const std::vector<std::uint64_t> E = selectedEdgeKeys();
    const mesh::Result r = runMeshOp(
        app.document.history, app.shared,
        [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) {
            mesh::Result out;
            mesh::bridgeLoops(out, d, faces, object, E);
            return out;
        },
        true);
    app.shared.setStatus(r.ok ? "Bridged" : r.message);
    // On failure the selection stays as it was, so the user can correct it and try again.
    if (r.ok) selectMeshResult(r);
}

void MeshEditMode::fillSelection()
{
    const std::vector<std::uint32_t> P = selectedVertexIds();
    // Edges are passed only in edge mode; in the other modes the fill works from the vertices
    // alone.
    const std::vector<std::uint64_t> E = selectMode == 1 ? selectedEdgeKeys() : std::vector<std::uint64_t>{};
    const mesh::Result r = runMeshOp(
        app.document.history, app.shared,
        [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) {
            mesh::Result out;
            mesh::fill(out, d, faces, object, P, E);
            return out;
        },
        true);
    app.shared.setStatus(r.message);
    if (r.ok) selectMeshResult(r);
}

// Extrudes the selection towards the cloud and shows the operation's own report as the status.
void MeshEditMode::extrudeSelectionToCloud(bool flat)
{
    if (!cloudSampler) {
        app.shared.setStatus("Extrude to the cloud: no cloud");
        return;
    }
    mesh::ExtrudeToCloud args;
    // Only the list for the current mode is filled: faces for 2, edges for 1, vertices for 0. The
    // other two stay empty.
    if (selectMode == 2) args.faceIndices = selectedFaceIndices();
    if (selectMode == 1) args.edges = selectedEdgeKeys();
    if (selectMode == 0) args.vertices = selectedVertexIds();
    args.fallbackDirection = app.viewToolService->workAxis(2);
    args.sampler = cloudSampler;
    args.flat = flat;
    args.lengths = app.shared.lengthText();
    std::string report;
    args.report = &report;
    const mesh::Result r = runMeshOp(
        app.document.history, app.shared,
        [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) { return mesh::extrudeToCloud(args, d, faces, object); },
        true);
    app.shared.setStatus(r.ok ? report : r.message);
    if (r.ok) selectMeshResult(r);
}

// Moves the selected vertices onto a plane or onto the cloud, depending on mode, which is clamped
// to 0 to 2.
void MeshEditMode::flattenSelected(int mode)
{
    mesh::OntoCloud args;
    args.vertices = selectedVertexIds();
    args.mode = std::clamp(mode, 0, 2);
    // A plane takes three points to define, while moving to the nearest cloud point works for a
    // single vertex.
    if (args.vertices.size() < (args.mode == mesh::OntoNearestCloudPoint ? 1u : 3u)) {
        app.shared.setStatus(args.mode == mesh::OntoNearestCloudPoint ? "Select vertices"
                                                                      : "Flatten: select three vertices or more");
        return;
    }
    // Flattening to the selection's own plane is the one mode that needs no cloud.
    if (args.mode != mesh::FlattenToOwnPlane && !cloudSampler) {
        app.shared.setStatus("No cloud");
        return;
    }
    args.sampler = cloudSampler;
    args.lengths = app.shared.lengthText();
    std::string report;
    args.report = &report;
    const mesh::Result r = runMeshOp(
        app.document.history, app.shared,
        [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) { return mesh::ontoCloud(args, d, faces, object); },
        true);
    app.shared.setStatus(r.ok ? report : r.message);
    refreshMeshSelection();
}

// Hands a freshly made copy to the grab move. The caller must already have filled extrudeBefore,
// extrudeFacesBefore and extrudeChanged, because a refused grab goes straight to
// endExtrude(false), which restores from them.
bool MeshEditMode::startPendingMove(const char* name, const ImVec2& mouse)
{
    extrudePending = true;
    extrudeName = name;
    // Noted before the grab starts, so endExtrude can tell whether the move added a step of its
    // own.
    extrudeUndoDepth = app.document.history.undoStack.size();
    if (!app.transformToolService->beginGrabOrExtrudeAt(false, mouse.x, mouse.y)) {
        endExtrude(false);
        return false;
    }
    return true;
}

// Copies the selection and starts moving the copies. It refuses while another pending copy or
// transform is active, as there is only one set of saved state to go back to.
bool MeshEditMode::duplicateMesh(const ImVec2& mouse)
{
    if (extrudePending || app.transformToolService->busy()) return false;
    const std::vector<std::uint32_t> P = selectedVertexIds();
    if (P.empty()) {
        app.shared.setStatus("Duplicate: select vertices, edges or faces");
        return false;
    }
    const mesh::Result r = runMeshOp(
        app.document.history, app.shared,
        [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) {
            mesh::Result out;
            mesh::duplicate(out, d, faces, object, P);
            // The snapshots from before the copy are kept in the extrude members instead of being
            // recorded as an undo step, for endExtrude to use.
            return out;
        },
        false, &extrudeBefore, &extrudeFacesBefore, &extrudeChanged);
    if (!r.ok) {
        app.shared.setStatus(r.message);
        return false;
    }
    selectMeshResult(r);
    meshPoints = r.vertices;
    if (!startPendingMove("Duplicate", mouse)) return false;
    app.shared.setStatus("Duplicate: move the copies, click / Enter sets, Esc takes them back");
    return true;
}

// Extrudes what the current mode selects, then starts a move of the result. In vertex mode the
// selection is first sorted into whole faces, edges and loose vertices.
bool MeshEditMode::modalExtrude(const ImVec2& mouse)
{
    if (extrudePending || app.transformToolService->busy()) return false;
    std::vector<int> F = selectMode == 2 ? selectedFaceIndices() : std::vector<int>{};
    std::vector<std::uint64_t> E = selectMode == 1 ? selectedEdgeKeys() : std::vector<std::uint64_t>{};
    std::vector<std::uint32_t> P;
    std::vector<int> wholeFaces;
    if (selectMode == 0) {
        const mesh::Topo& t = *meshTopo();
        {
            std::lock_guard lock(app.shared.facesMutex);
            for (int f : t.faces) {
                const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
                if (!ids.empty() &&
                    std::all_of(ids.begin(), ids.end(), [&](std::uint32_t id) { return selVerts.count(id) != 0; }))
                    wholeFaces.push_back(f);
            }
        }
        std::unordered_set<std::uint32_t> edgeEnds;
        // An edge counts when both its ends are selected, and only vertices on no such edge go to
        // P. A quad's four corners plus one unconnected vertex give one whole face, four edges and
        // a single entry in P.
        for (const mesh::Topo::Edge& e : t.edges)
            if (selVerts.count(e.a) && selVerts.count(e.b)) {
                E.push_back(mesh::edgeKey(e.a, e.b));
                edgeEnds.insert(e.a);
                edgeEnds.insert(e.b);
            }
        for (std::uint32_t v : t.vertices)
            if (selVerts.count(v) && !edgeEnds.count(v)) P.push_back(v);
    }
    const bool asFaces = !wholeFaces.empty();
    if (asFaces) F = wholeFaces;
    const mesh::Result r = runMeshOp(
        app.document.history, app.shared,
        [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) {
            mesh::Result out;
            mesh::extrude(out, d, faces, object, F, E, P);
            return out;
        },
        false, &extrudeBefore, &extrudeFacesBefore, &extrudeChanged);
    if (!r.ok) {
        app.shared.setStatus(r.message.empty() ? "Extrude: select vertices, edges or faces of the mesh" : r.message);
        return false;
    }
    selectMeshResult(r);
    if (asFaces) {
        // Replaces the selection with just the new vertices and stays in vertex mode, the mode the
        // user started from.
        selVerts.clear();
        selEdges.clear();
        selFaces.clear();
        selVerts.insert(r.vertices.begin(), r.vertices.end());
        selectMode = 0;
        refreshMeshSelection();
    } else {
        meshPoints = r.vertices;
    }
    if (!startPendingMove("Extrude", mouse)) return false;
    // Whole faces found from vertices move freely; the normal constraint and the hint below are
    // for the other cases.
    if (asFaces) return true;
    // Normalising a zero vector would give NaN, so a result without a clear normal gets a free
    // move too.
    if (selectMode == 2 && glm::length(r.normal) > 1e-9) {
        app.transformToolService->moveAlongNormal(glm::normalize(r.normal), mouse.x, mouse.y);
    }
    app.shared.setStatus("Extrude: move the mouse (X / Y / Z, N the normal, digits a distance), click / Enter sets, "
                         "Esc takes it back");
    return true;
}

// Ends the pending copy, keeping it or restoring the state from before it. The flag is cleared
// first, so a second call does nothing.
void MeshEditMode::endExtrude(bool keep)
{
    if (!extrudePending) return;
    extrudePending = false;
    VrShared& s = app.shared;
    if (!keep) {
        if (extrudeBefore) takeBackMeshOp(s, *extrudeBefore, extrudeChanged, std::move(extrudeFacesBefore));
        s.setStatus("Extrude: taken back");
    } else {
        UndoHistory& history = app.document.history;
        // If the move pushed exactly one step, it is dropped, and one step reaching back to before
        // the copy takes its place. Starting at depth 12, the move makes 13; after the drop and
        // the new record, a single undo removes both copy and move.
        if (history.undoStack.size() == extrudeUndoDepth + 1) history.dropNewest();
        recordDrawingUndoWithFaces(s, history, extrudeBefore, extrudeFacesBefore, nullptr);
        s.setStatus(std::string(extrudeName) + ": set");
    }
    // The snapshots belong to this copy alone and are emptied on either path, so the next one
    // cannot restore from them.
    extrudeBefore.reset();
    extrudeFacesBefore.clear();
    extrudeChanged.clear();
    refreshMeshSelection();
}

}  // namespace zelt
