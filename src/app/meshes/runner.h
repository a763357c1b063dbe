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
// two outputs are filled only when the operator succeeded and recordUndo is false.
mesh::Result runMeshOp(UndoHistory& history, VrShared& shared, const MeshOperator& op, bool recordUndo,
                       std::shared_ptr<const draw::Drawing>* beforeOut = nullptr,
                       std::vector<Face>* facesBeforeOut = nullptr);

}  // namespace zelt
