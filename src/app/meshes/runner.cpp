#include "app/meshes/runner.h"

#include <mutex>

#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {

mesh::Result runMeshOp(UndoHistory& history, VrShared& shared, const MeshOperator& op, bool recordUndo,
                       std::shared_ptr<const draw::Drawing>* beforeOut, std::vector<Face>* facesBeforeOut)
{
    std::shared_ptr<const draw::Drawing> before = shared.snapshotDrawing();
    std::vector<Face> facesBefore;
    {
        std::lock_guard lock(shared.facesMutex);
        facesBefore = shared.faces;
    }
    mesh::Result result;
    {
        std::lock_guard editLock(shared.editMutex);
        std::lock_guard stateLock(shared.stateMutex);
        std::lock_guard facesLock(shared.facesMutex);
        shared.absorbLineEdits();
        draw::Drawing& d = shared.drawing;
        d.openObject = std::uint32_t(shared.openObjectId.load());
        d.selectedObject = std::uint32_t(shared.selectedObjectId.load());
        d.hiddenIds = shared.hiddenIds;
        result = op(d, shared.faces, d.openObject);
        shared.publishDrawing();
        shared.selectedLines.clear();
    }
    shared.facesRevision.fetch_add(1);
    shared.editCounter.fetch_add(1);
    if (result.ok) {
        if (recordUndo) {
            recordDrawingUndoWithFaces(shared, history, before, std::move(facesBefore), nullptr);
        } else {
            if (beforeOut) *beforeOut = before;
            if (facesBeforeOut) *facesBeforeOut = std::move(facesBefore);
        }
        return result;
    }
    shared.replaceDrawing(before);
    {
        std::lock_guard lock(shared.facesMutex);
        shared.faces = std::move(facesBefore);
    }
    shared.facesRevision.fetch_add(1);
    return result;
}

}  // namespace zelt
