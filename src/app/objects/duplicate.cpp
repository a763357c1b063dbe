// Duplicate and duplicate linked: the selected lines copied in place with their points and objects (a plain
// duplicate gives each copied top-level object a definition of its own), the faces on the copied points with
// them, then the copy follows the mouse through the view's pending copy, which ends it as one undo step or
// puts the drawing back.
#include "app/objects/edits.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/transform_tool_service.h"
#include "app/document/document.h"
#include "app/meshes/edit_mode.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "scene/drawing_put_back.h"

namespace zelt {

bool ObjectEdits::duplicateSelection(bool linked, float x, float y)
{
    if (!app.cloudList.current || app.transformToolService->grabMoveRunning() || app.meshEdit.extrudePending) return false;
    if (app.meshEdit.editMode) return app.meshEdit.duplicateMesh(ImVec2(x, y));
    VrShared& s = app.shared;
    std::vector<std::uint32_t> selection;
    {
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        selection = s.selectedEntityIds();
    }
    if (selection.empty()) {
        s.setStatus("Duplicate: select something first");
        return false;
    }
    MeshEditMode& pending = app.meshEdit;
    {
        std::lock_guard faces(s.facesMutex);
        pending.extrudeFacesBefore = s.faces;
    }
    pending.extrudeUndoDepth = app.document.history.undoStack.size();

    std::unordered_map<std::uint32_t, std::uint32_t> pointMap;
    std::vector<std::uint32_t> copies;
    const auto copy = [&](draw::Drawing& d) {
        std::unordered_set<std::uint32_t> existing;
        for (const draw::Object& o : d.objects) existing.insert(o.id);
        std::vector<std::uint32_t> kept;
        for (std::uint32_t id : selection)
            if (d.findEntity(id)) kept.push_back(id);
        copies = draw::duplicateEntities(d, kept, glm::dvec3(0.0));
        for (std::size_t k = 0; k < std::min(kept.size(), copies.size()); ++k) {
            const draw::Entity* from = d.findEntity(kept[k]);
            const draw::Entity* to = d.findEntity(copies[k]);
            if (!from || !to) continue;
            for (std::size_t j = 0; j < std::min(from->pts.size(), to->pts.size()); ++j) pointMap[from->pts[j]] = to->pts[j];
        }
        if (!linked) {
            std::vector<std::uint32_t> topCopies;
            for (const draw::Object& o : d.objects)
                if (!existing.count(o.id) && (o.pa == 0 || existing.count(o.pa))) topCopies.push_back(o.id);
            for (std::uint32_t id : topCopies) d.defineFromObject(id);
        }
        return !copies.empty();
    };
    s.editDrawing(copy, &pending.extrudeBefore);
    if (pending.extrudeBefore) {
        // What Esc takes back: the copies and their definitions, nothing a headset edits meanwhile.
        std::lock_guard state(s.stateMutex);
        pending.extrudeChanged = draw::changedRecordIds(*pending.extrudeBefore, s.drawing);
    }
    {
        // The transaction keeps the selection it found; the copies are what the move takes.
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        s.selectEntities(copies);
    }
    s.editCounter.fetch_add(1);
    {
        std::lock_guard faces(s.facesMutex);
        const std::size_t before = pending.extrudeFacesBefore.size();
        for (std::size_t i = 0; i < before && i < s.faces.size(); ++i) {
            const Face& f = s.faces[i];
            if (f.cornerPointIds.empty() || f.cornerPointIds.size() != f.vertices.size()) continue;
            if (!std::all_of(f.cornerPointIds.begin(), f.cornerPointIds.end(),
                             [&](std::uint32_t id) { return pointMap.count(id) != 0; }))
                continue;
            Face copy = f;
            for (std::uint32_t& id : copy.cornerPointIds) id = pointMap[id];
            copy.objectId = 0;
            s.faces.push_back(std::move(copy));
        }
    }
    s.facesRevision.fetch_add(1);
    pending.extrudePending = true;
    pending.extrudeName = linked ? "Duplicate linked" : "Duplicate";
    if (!app.transformToolService->beginGrabOrExtrudeAt(false, x, y)) {
        pending.endExtrude(false);
        return false;
    }
    s.setStatus(linked ? "Duplicate linked: move it, click / Enter sets, Esc takes it back"
                       : "Duplicate: move it, click / Enter sets, Esc takes it back");
    return true;
}

}  // namespace zelt
