#include "app/primitives/add_primitive.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/transform_tool_service.h"
#include "app/common/view_tool_service.h"
#include "app/common/work_services.h"
#include "app/meshes/edit_mode.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "app/meshes/runner.h"
#include "app/common/view_maths.h"
#include "model/mesh_geom.h"
#include "model/primitives.h"
#include "render/view_camera.h"
#include "scene/object_frame.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {

namespace {

void put(double out[3], const glm::dvec3& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
glm::dvec3 get(const double in[3]) { return {in[0], in[1], in[2]}; }

}  // namespace

PrimitivePlacement PrimitiveCommands::defaultPlacement()
{
    PrimitivePlacement placement;
    glm::dvec3 position(0.0);
    if (app.document.cursorPlaced)
        position = get(app.document.cursor);
    else if (app.cloudList.current)
        position = renderToWorld(app.document.picture.frame(), app.cloudList.current.get(), app.document.picture.camera().orbitCentre);
    put(placement.location, position);
    put(placement.axisX, app.viewToolService->workAxis(0));
    put(placement.axisY, app.viewToolService->workAxis(1));
    put(placement.axisZ, app.viewToolService->workAxis(2));
    return placement;
}

PrimitiveCommands::PrimitiveCommands(App& owner) : app(owner) {}

bool PrimitiveCommands::addPrimitive(const PrimitiveSpec& spec, const PrimitivePlacement* given)
{
    const PrimitivePlacement placement = given ? *given : defaultPlacement();
    const MeshGeom mesh = makePrimitive(spec, placement);
    char layer[32] = "0";
    {
        std::lock_guard lock(app.shared.layersMutex);
        const int index = app.shared.activeLayer.load();
        if (index >= 0 && std::size_t(index) < app.shared.layers.size())
            std::memcpy(layer, app.shared.layers[std::size_t(index)].name, sizeof layer - 1);
    }
    const bool intoEditedMesh = app.meshEdit.editMode;
    std::vector<std::uint32_t> pointIds;
    std::uint32_t objectId = 0;
    const auto add = [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t) {
        const std::size_t firstFace = faces.size();
        std::vector<std::uint32_t> lineIds;
        meshToDrawing(d, faces, mesh, layer, kMeshLineRgba, kMeshFaceColour, &lineIds, &pointIds);
        if (!intoEditedMesh && !lineIds.empty()) {
            objectId = d.createObject(lineIds, {}, primitiveName(spec.kind), get(placement.location));
            if (objectId != 0) {
                // The rotation whose columns are the placement's axes: the object's own axes are those.
                draw::Mat3 axes;
                for (int i = 0; i < 3; ++i) axes[std::size_t(i)] = {placement.axisX[i], placement.axisY[i], placement.axisZ[i]};
                d.setObjectRotationScale(objectId, draw::eulerDegFromRotation(axes), glm::dvec3(1.0));
                for (std::size_t f = firstFace; f < faces.size(); ++f) faces[f].objectId = objectId;
            }
        }
        mesh::Result result;
        result.ok = true;
        return result;
    };
    runMeshOp(app.document.history, app.shared, add, true);

    if (objectId != 0) {
        app.objectSelection->selectObject(objectId, 0);
    } else if (intoEditedMesh) {
        app.meshEdit.selVerts.clear();
        app.meshEdit.selEdges.clear();
        app.meshEdit.selFaces.clear();
        app.meshEdit.selVerts.insert(pointIds.begin(), pointIds.end());
        app.meshEdit.selectMode = 0;
        app.meshEdit.refreshMeshSelection();
    }
    lastPrimitive.added = true;
    lastPrimitive.spec = spec;
    lastPrimitive.placement = placement;
    lastPrimitive.operation = app.transformToolService->takeOperationNumber();
    lastPrimitive.undoSerial = app.document.history.topSerial();
    app.shared.setStatus(std::string("Added: ") + primitiveName(spec.kind) +
                         " (F9 or Edit > Adjust last operation: its sizes)");
    return true;
}

}  // namespace zelt
