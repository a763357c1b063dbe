// Edit mode's state: the cached topology, entering and leaving, the select mode and its conversion of the
// selection, the selection of an operator's output and the queries every tool reads the selection through.
#include "app/meshes/edit_mode.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "app/app.h"
#include "app/common/command_service.h"
#include "app/common/object_tool_service.h"
#include "app/common/transform_tool_service.h"
#include "app/common/view_tool_service.h"
#include "app/common/work_services.h"
#include "cad/cad_view.h"
#include "app/document/document.h"
#include "app/surfaces/view_surfaces.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "model/mesh_select.h"

namespace zelt {

// Keeps the mesh selection as three sets (vertex ids, edge keys, face keys) and turns them into
// lists of points, edges and face indices. The lists come from walking a cached topology, so they
// follow its order and leave out whatever it does not hold. Entering edit mode fills the sets from
// the view's own selections, a change of select mode or an operator's output rewrites them, and an
// undo step prunes them; each of these ends in refreshMeshSelection, which derives meshPoints and
// empties the view's other selections. The shared drawing and face list are read under stateMutex
// and facesMutex.
MeshEditMode::MeshEditMode(App& owner) : app(owner), knife(owner) {}

// Returns the cached topology while the drawing generation, the face revision and the open object
// all match, and rebuilds it otherwise. The cache owns the result, so the pointer holds only until
// a later call rebuilds. The call locks stateMutex and facesMutex itself: callers fetch the
// topology before they lock either.
const mesh::Topo* MeshEditMode::meshTopo()
{
    VrShared& s = app.shared;
    const std::uint32_t open = std::uint32_t(s.openObjectId.load());
    std::uint64_t generation;
    {
        std::lock_guard lock(s.stateMutex);
        generation = s.drawingGeneration;
    }
    // Read before the locks below. If the faces change in between, the new topology is stored
    // under the older revision and the next call rebuilds it, which costs time but never keeps a
    // stale mesh.
    const std::uint64_t revision = s.facesRevision.load();
    if (topoCache_.topo && topoCache_.drawingGeneration == generation && topoCache_.facesRevision == revision &&
        topoCache_.openObject == open)
        return topoCache_.topo.get();
    std::lock_guard stateLock(s.stateMutex);
    std::lock_guard facesLock(s.facesMutex);
    // buildTopo is handed the drawing and not the shared state, so the current hidden ids have to
    // be on the drawing first.
    s.drawing.hiddenIds = s.hiddenIds;
    topoCache_.topo = std::make_shared<const mesh::Topo>(mesh::buildTopo(s.drawing, s.faces, open));
    topoCache_.drawingGeneration = s.drawingGeneration;
    topoCache_.facesRevision = revision;
    topoCache_.openObject = open;
    return topoCache_.topo.get();
}

// Key of the face at a position in the shared list, or 0 when the index is negative or past the
// end.
std::uint64_t MeshEditMode::faceKeyAt(int faceIndex)
{
    std::lock_guard lock(app.shared.facesMutex);
    if (faceIndex < 0 || std::size_t(faceIndex) >= app.shared.faces.size()) return 0;
    return mesh::faceKey(app.shared.faces[std::size_t(faceIndex)].cornerPointIds);
}

// ---- queries ----

std::vector<std::uint32_t> MeshEditMode::selectedVertexIds()
{
    const mesh::Topo& t = *meshTopo();
    std::unordered_set<std::uint32_t> seen;
    std::vector<std::uint32_t> out;
    // Keeps the first occurrence and the order: selected edges 1-2 and 2-3 give 1, 2, 3, with the
    // shared point 2 once.
    auto add = [&](std::uint32_t id) {
        if (seen.insert(id).second) out.push_back(id);
    };
    if (selectMode == 0) {
        for (std::uint32_t v : t.vertices)
            if (selVerts.count(v)) add(v);
    } else if (selectMode == 1) {
        for (const mesh::Topo::Edge& e : t.edges)
            if (selEdges.count(mesh::edgeKey(e.a, e.b))) {
                add(e.a);
                add(e.b);
            }
    } else {
        std::lock_guard lock(app.shared.facesMutex);
        for (int f : t.faces) {
            // The topology stores positions in the face list, and the list can have changed since
            // it was built, so the range is tested again under the lock.
            if (f < 0 || std::size_t(f) >= app.shared.faces.size()) continue;
            const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
            if (selFaces.count(mesh::faceKey(ids)))
                for (std::uint32_t id : ids) add(id);
        }
    }
    return out;
}

std::vector<std::uint64_t> MeshEditMode::selectedEdgeKeys()
{
    const mesh::Topo& t = *meshTopo();
    std::vector<std::uint64_t> out;
    if (selectMode == 0) {
        // With vertices selected, an edge counts when both its ends are selected; one selected end
        // gives nothing.
        for (const mesh::Topo::Edge& e : t.edges)
            if (selVerts.count(e.a) && selVerts.count(e.b)) out.push_back(mesh::edgeKey(e.a, e.b));
    } else if (selectMode == 1) {
        for (const mesh::Topo::Edge& e : t.edges)
            if (selEdges.count(mesh::edgeKey(e.a, e.b))) out.push_back(mesh::edgeKey(e.a, e.b));
    } else {
        std::unordered_set<std::uint64_t> seen;
        std::lock_guard lock(app.shared.facesMutex);
        for (int f : t.faces) {
            if (f < 0 || std::size_t(f) >= app.shared.faces.size()) continue;
            const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
            if (!selFaces.count(mesh::faceKey(ids))) continue;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                // The modulo closes the outline: with four corners, i = 3 pairs ids[3] with
                // ids[0].
                const std::uint64_t k = mesh::edgeKey(ids[i], ids[(i + 1) % ids.size()]);
                if (seen.insert(k).second) out.push_back(k);
            }
        }
    }
    return out;
}

// Looks at selFaces whatever the select mode is, and returns early on an empty set without
// building the topology. The results are positions in the shared face list, so they go stale when
// that list changes, unlike the face keys.
std::vector<int> MeshEditMode::selectedFaceIndices()
{
    std::vector<int> out;
    if (selFaces.empty()) return out;
    const mesh::Topo& t = *meshTopo();
    std::lock_guard lock(app.shared.facesMutex);
    for (int f : t.faces)
        if (f >= 0 && std::size_t(f) < app.shared.faces.size() &&
            selFaces.count(mesh::faceKey(app.shared.faces[std::size_t(f)].cornerPointIds)))
            out.push_back(f);
    return out;
}

// ---- entering and leaving ----

void MeshEditMode::enterEditMode()
{
    if (editMode) return;
    editingObject = false;
    VrShared& s = app.shared;
    std::uint32_t target = app.objectSelection->singleSelectedObject();
    {
        std::lock_guard lock(s.stateMutex);
        if (const draw::Object* o = target ? s.drawing.findObject(target) : nullptr)
            for (const draw::ObjectAttribute& a : o->at)
                if (a.k == "_modof") {
                    char* end = nullptr;
                    const unsigned long source = std::strtoul(a.v.c_str(), &end, 10);
                    // The whole value must be a nonzero number naming an existing object: "12"
                    // redirects the edit to object 12 if there is one, while "12a" stops at the
                    // letter and leaves the target alone.
                    if (end && *end == 0 && source && s.drawing.findObject(std::uint32_t(source)))
                        target = std::uint32_t(source);
                }
    }
    std::unordered_set<std::uint32_t> verts;
    std::unordered_set<std::uint64_t> edges, faces;
    {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        for (std::uint32_t id : s.selectedEntityIds()) {
            const draw::Entity* e = s.drawing.findEntity(id);
            if (!e) continue;
            if (e->k == draw::KindLine && e->pts.size() == 2) edges.insert(mesh::edgeKey(e->pts[0], e->pts[1]));
            else if (e->k == draw::KindPolyline)
                for (std::size_t i = 1; i < e->pts.size(); ++i) edges.insert(mesh::edgeKey(e->pts[i - 1], e->pts[i]));
        }
        for (std::uint32_t id : app.commandService->commandView()->selectedPointIds())
            if (id) verts.insert(id);
        for (std::uint32_t id : meshPoints) verts.insert(id);
    }
    {
        std::lock_guard lock(s.facesMutex);
        for (std::int32_t f : app.objectToolService->faceSelection())
            if (f >= 0 && std::size_t(f) < s.faces.size() && !s.faces[std::size_t(f)].cornerPointIds.empty())
                faces.insert(mesh::faceKey(s.faces[std::size_t(f)].cornerPointIds));
    }
    // Another object is about to open, so what was gathered outside it is dropped and its editing
    // starts with nothing selected.
    if (target != 0 && target != std::uint32_t(s.openObjectId.load())) {
        verts.clear();
        edges.clear();
        faces.clear();
        app.objectSelection->editObject(target);
        // The open object's id tells whether editObject succeeded. On refusal editMode, the sets
        // and the undo floor are still untouched.
        if (target != std::uint32_t(s.openObjectId.load())) return;  // refused: its sentence stays
        editingObject = true;
    }
    editMode = true;
    // Edit mode's undo keys step back only as far as this: the steps made before it belong to object mode.
    app.document.history.absorbVrUndoSteps(s);
    // Taken after the headset's steps are absorbed, so those count as earlier ones and stay below
    // the floor.
    undoFloor = app.document.history.undoStack.size();
    stepsUndone = 0;
    selVerts = std::move(verts);
    selEdges = std::move(edges);
    selFaces = std::move(faces);
    activeVertex = 0;
    activeEdge = activeFace = 0;
    // Faces win over edges and edges over vertices; with nothing gathered the previous select mode
    // stays. This must precede the refresh, which reads the set that selectMode points to.
    if (!selFaces.empty()) selectMode = 2;
    else if (!selEdges.empty()) selectMode = 1;
    else if (!selVerts.empty()) selectMode = 0;
    refreshMeshSelection();
    if (app.viewToolService->drawModeOn()) app.viewToolService->toggleDrawMode();
    s.setStatus(std::string("Edit mode") + (s.openObjectId.load() != 0 ? " (the object)" : " (the loose geometry)") +
                " -- 1 / 2 / 3 vertices, edges, faces; Tab to leave");
}

// Running tools are ended first, without keeping their result, while edit mode and its selection
// still exist. Then the state is cleared, and the object is closed only if entering opened it and
// one is still open.
void MeshEditMode::enterObjectMode()
{
    if (!editMode) return;
    if (app.transformToolService->grabMoveRunning()) app.transformToolService->endPointMove(false);
    endModal(false);
    editMode = false;
    selVerts.clear();
    selEdges.clear();
    selFaces.clear();
    meshPoints.clear();
    previewSegments.clear();
    app.shared.editCounter.fetch_add(1);
    if (editingObject && app.shared.openObjectId.load() != 0) app.objectSelection->leaveObjectEdit();
    editingObject = false;
    app.shared.setStatus("Object mode");
}

// Converts the selection instead of dropping it. Going to a larger kind needs all its parts: three
// selected edges of a four-sided face do not select the face, but they do give its four corners in
// vertex mode, and switching from there to face mode selects it. Parts that complete nothing are
// lost.
void MeshEditMode::setSelectMode(int mode)
{
    mode = std::clamp(mode, 0, 2);
    if (mode == selectMode) return;
    // Both lists depend on the old selectMode and the old sets, so they are taken before either
    // changes.
    const std::vector<std::uint32_t> vList = selectedVertexIds();
    const std::vector<std::uint64_t> eList = selectedEdgeKeys();
    const std::unordered_set<std::uint32_t> V(vList.begin(), vList.end());
    const std::unordered_set<std::uint64_t> E(eList.begin(), eList.end());
    std::unordered_set<std::uint64_t> F;
    if (selectMode == 2) {
        F = selFaces;
    } else {
        const mesh::Topo& t = *meshTopo();
        std::lock_guard lock(app.shared.facesMutex);
        for (int f : t.faces) {
            if (f < 0 || std::size_t(f) >= app.shared.faces.size()) continue;
            const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
            // Without this a face with no corner ids would pass the test below, since all starts
            // true and the loop would never run.
            if (ids.empty()) continue;
            bool all = true;
            for (std::size_t i = 0; i < ids.size() && all; ++i)
                all = selectMode == 1 ? E.count(mesh::edgeKey(ids[i], ids[(i + 1) % ids.size()])) != 0
                                      : V.count(ids[i]) != 0;
            if (all) F.insert(mesh::faceKey(ids));
        }
    }
    selVerts.clear();
    selEdges.clear();
    selFaces.clear();
    if (mode == 0) selVerts = V;
    else if (mode == 1) selEdges = E;
    else selFaces = F;
    selectMode = mode;
    refreshMeshSelection();
    static const char* const names[3] = {"Vertex", "Edge", "Face"};
    app.shared.setStatus(std::string("Edit mode: ") + names[mode] + " select");
}

// Selects what an operator returned, in the current select mode if the result has such elements,
// otherwise in another mode that it can fill. Faces are stored as keys of their corner ids, so the
// selection does not depend on positions in the face list.
void MeshEditMode::selectMeshResult(const mesh::Result& result)
{
    selVerts.clear();
    selEdges.clear();
    selFaces.clear();
    activeVertex = 0;
    activeEdge = activeFace = 0;
    const int start = selectMode;
    auto takeFaces = [&] {
        for (const std::vector<std::uint32_t>& f : result.faces) selFaces.insert(mesh::faceKey(f));
    };
    // The vertices an operator made or kept (merge's survivors, the knife's and loop cut's new points, the
    // copies of an extrude or duplicate) are its vertex result.
    if (selectMode == 0) selVerts.insert(result.newVertices.begin(), result.newVertices.end());
    else if (selectMode == 1) selEdges.insert(result.edges.begin(), result.edges.end());
    else takeFaces();
    // Face mode without result faces falls back to edges. If there are some, selectMode becomes 1
    // and the next test is skipped because selEdges is filled.
    if (selectMode == 2 && selFaces.empty()) {
        selEdges.insert(result.edges.begin(), result.edges.end());
        if (!selEdges.empty()) selectMode = 1;
    }
    if (selectMode == 1 && selEdges.empty()) {
        takeFaces();
        if (!selFaces.empty()) selectMode = 2;
    }
    // The last resort for edge and face mode: a result with neither edges nor faces, such as a
    // bare set of points, ends in vertex mode. Vertex mode itself never switches.
    if (start != 0 && selEdges.empty() && selFaces.empty()) {
        selVerts.insert(result.newVertices.begin(), result.newVertices.end());
        selectMode = 0;
    }
    refreshMeshSelection();
}

void MeshEditMode::undoEditStep(bool undo)
{
    // A running tool holds its own state from before; stepping the drawing under it would tear that apart.
    if (!editMode || modalKind != 0 || extrudePending || app.transformToolService->busy()) return;
    UndoHistory& history = app.document.history;
    // Absorbed first, since the floor, the redo check and the limits below all read the history's
    // stacks.
    history.absorbVrUndoSteps(app.shared);
    undoFloor = std::min(undoFloor, history.undoStack.size());  // the undo budget may have let old steps go
    if (history.redoStack.empty()) stepsUndone = 0;            // a new step since dropped what was undone
    // With a floor of 5 and 8 steps on the stack, three undos pass and the fourth is refused at 5.
    // Redo is bounded by stepsUndone: after those three undos, three redos pass.
    if (undo ? history.undoStack.size() <= undoFloor : stepsUndone <= 0) {
        app.shared.setStatus(undo ? "Edit mode: nothing to undo since edit mode began (Tab leaves it; earlier steps "
                                    "are undone there)"
                                  : "Edit mode: nothing to redo");
        return;
    }
    // A refusal returns before the count changes, so stepsUndone matches the steps really taken.
    if (!app.commandService->undoOrRedo(undo)) return;  // refused: it has said why
    stepsUndone += undo ? 1 : -1;
    // What the step took away leaves the selection; the rest stays selected.
    const mesh::Topo& t = *meshTopo();
    std::erase_if(selVerts, [&](std::uint32_t v) { return !t.vertexIndex.count(v); });
    std::erase_if(selEdges, [&](std::uint64_t k) { return !t.edgeIndex.count(k); });
    // The topology lists faces by position while selFaces holds keys, so the keys of the present
    // faces are gathered to compare against.
    std::unordered_set<std::uint64_t> faceKeys;
    {
        std::lock_guard lock(app.shared.facesMutex);
        for (int f : t.faces)
            if (f >= 0 && std::size_t(f) < app.shared.faces.size() && !app.shared.faces[std::size_t(f)].cornerPointIds.empty())
                faceKeys.insert(mesh::faceKey(app.shared.faces[std::size_t(f)].cornerPointIds));
    }
    std::erase_if(selFaces, [&](std::uint64_t k) { return !faceKeys.count(k); });
    // Checked after the pruning, so an active element is always a selected one or 0, meaning none.
    if (!selVerts.count(activeVertex)) activeVertex = 0;
    if (!selEdges.count(activeEdge)) activeEdge = 0;
    if (!selFaces.count(activeFace)) activeFace = 0;
    refreshMeshSelection();
    app.shared.setStatus(undo ? "Edit mode: one step undone (Ctrl+Y redoes it)" : "Edit mode: one step redone");
}

// Needed after any change to the sets or to selectMode, or meshPoints would still name the old
// points. It locks editMutex, and stateMutex and facesMutex through the topology, so it is called
// with none of them held.
void MeshEditMode::refreshMeshSelection()
{
    meshPoints = selectedVertexIds();
    {
        std::lock_guard lock(app.shared.editMutex);
        app.shared.selectedLines.clear();
    }
    app.commandService->commandView()->selectedPointIds().clear();
    app.objectToolService->faceSelection().clear();
    app.document.surfaceSelection.clear();
    app.viewSurfaces.selectedSurfacePoints.clear();
    app.shared.editCounter.fetch_add(1);
}

// Recomputes faces from the drawing's points; the drawing is only read here, so the points must
// have moved already.
void MeshEditMode::facesFollowPoints()
{
    VrShared& s = app.shared;
    {
        std::lock_guard stateLock(s.stateMutex);
        std::lock_guard facesLock(s.facesMutex);
        // Needs one corner id for each vertex: a face with four vertices and three ids, or with no
        // ids, is left as it is.
        for (Face& f : s.faces)
            if (f.cornerPointIds.size() == f.vertices.size() && !f.cornerPointIds.empty()) mesh::refreshFace(s.drawing, f);
    }
    // Makes the next meshTopo call rebuild, as the cached revision no longer matches.
    s.facesRevision.fetch_add(1);
}

// Out-of-range kinds are clamped: -1 gives "vertices" and 9 gives "faces (edges kept)". The words
// are static, so the caller must not free them.
const char* meshDeleteWord(int kind)
{
    static const char* const words[4] = {"vertices", "edges", "faces", "faces (edges kept)"};
    return words[std::clamp(kind, 0, 3)];
}

}  // namespace zelt
