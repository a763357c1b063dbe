#include "app/meshes/runner.h"

#include <mutex>

#include "scene/drawing_put_back.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {

mesh::Result runMeshOp(UndoHistory& history, VrShared& shared, const MeshOperator& op, bool recordUndo,
                       std::shared_ptr<const draw::Drawing>* beforeOut, std::vector<Face>* facesBeforeOut,
                       std::vector<std::uint32_t>* changedOut)
{
    std::shared_ptr<const draw::Drawing> before;
    // The faces from before as the undo step keeps them (the list the step below left, when they are still
    // that), or as a plain copy for a caller that records the step later.
    SharedFaces facesBefore;
    std::vector<Face> facesCopy;
    mesh::Result result;
    {
        std::lock_guard editLock(shared.editMutex);
        std::lock_guard stateLock(shared.stateMutex);
        std::lock_guard facesLock(shared.facesMutex);
        // The state from before is taken under the locks, after the headset's line edits came in: a headset edit
        // can then neither be dropped by the put-back below nor be folded into this undo step.
        before = shared.snapshotDrawingLocked();
        if (recordUndo)
            facesBefore = shared.snapshotFacesLocked();
        else
            facesCopy = shared.faces;
        draw::Drawing& d = shared.drawing;
        d.openObject = std::uint32_t(shared.openObjectId.load());
        d.selectedObject = std::uint32_t(shared.selectedObjectId.load());
        d.hiddenIds = shared.hiddenIds;
        result = op(d, shared.faces, d.openObject);
        if (result.ok) {
            shared.publishDrawing();
            if (changedOut && !recordUndo) *changedOut = draw::changedRecordIds(*before, d);
        } else {
            shared.replaceDrawingLocked(before);
            shared.faces = recordUndo ? facesOf(facesBefore) : facesCopy;
        }
        shared.selectedLines.clear();
    }
    shared.facesRevision.fetch_add(1);
    shared.editCounter.fetch_add(1);
    if (!result.ok) return result;
    if (recordUndo) {
        // Handed over, not copied: while the step's before is the history's own drawing and nobody else holds
        // it, the history takes the change in place instead of keeping a copy of the whole drawing after.
        recordDrawingUndoWithFaces(shared, history, std::move(before), std::move(facesBefore), nullptr);
    } else {
        if (beforeOut) *beforeOut = before;
        if (facesBeforeOut) *facesBeforeOut = std::move(facesCopy);
    }
    return result;
}

void takeBackMeshOp(VrShared& shared, const draw::Drawing& before, const std::vector<std::uint32_t>& changed,
                    std::vector<Face> facesBefore)
{
    shared.editDrawing([&](draw::Drawing& d) {
        draw::putBackRecords(d, before, changed);
        return true;
    });
    {
        std::lock_guard lock(shared.facesMutex);
        shared.faces = std::move(facesBefore);
    }
    shared.facesRevision.fetch_add(1);
}

}  // namespace zelt
