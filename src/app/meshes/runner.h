#pragma once
// One mesh operator as one edit of the shared drawing: the drawing, the face list and the published lines change
// together under the edit, state and faces locks. A successful run records one undo step, or hands the state from
// before to a modal tool that records it later; a failed run puts the drawing and the faces back exactly.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/mesh_op_context.h"
#include "scene/face.h"

namespace zelt {

class VrShared;
class UndoHistory;
namespace draw {
class Drawing;
}

using MeshOperator = std::function<mesh::Result(draw::Drawing&, std::vector<Face>&, std::uint32_t objectId)>;

// The shared line selection is empty afterwards (line indices from before mean nothing after a mesh edit). The
// outputs are filled only when the operator succeeded and recordUndo is false: the state from before, and the ids
// of the records the operator changed, which a modal tool's take-back puts back (and nothing else).
mesh::Result runMeshOp(UndoHistory& history, VrShared& shared, const MeshOperator& op, bool recordUndo,
                       std::shared_ptr<const draw::Drawing>* beforeOut = nullptr,
                       std::vector<Face>* facesBeforeOut = nullptr, std::vector<std::uint32_t>* changedOut = nullptr);

// Takes back a kept run whose undo step was never recorded (a modal tool cancelled): the records it changed
// become as they were before, in one transaction, so edits others made meanwhile stay; the faces go back to
// the list from before.
void takeBackMeshOp(VrShared& shared, const draw::Drawing& before, const std::vector<std::uint32_t>& changed,
                    std::vector<Face> facesBefore);

}  // namespace zelt
