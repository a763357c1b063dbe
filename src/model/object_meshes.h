#pragma once
// The drawing's objects as plain polygon meshes with their exchange identity: the one road out of the drawing
// for the mesh files and the Blender link. Vertices keep the drawing's own coordinates; the placement travels
// beside them, and a content stamp says cheaply whether anything that goes out has changed.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>

#include "model/mod_mesh.h"
#include "scene/drawing_records.h"
#include "scene/face.h"

namespace zelt::draw {
class Drawing;
}

namespace zelt {

struct ObjectMesh {
    std::int32_t id = 0;
    std::string key;   // "m" + "_modof", else "_blkey", else "v" + the id
    std::string name;
    std::string layer;  // "0" for an object without a layer name
    std::array<std::uint8_t, 4> rgba{255, 255, 255, 255};  // R, G, B, A
    glm::dvec3 loc{0.0};
    glm::dvec3 rot{0.0};  // degrees about X, Y, Z
    glm::dvec3 scale{1.0};
    std::array<double, 16> matrix{};  // the object's own placement, column by column
    ModMesh mesh;
    bool readOnly = false;  // the result of another object's modifiers
    std::uint64_t stamp = 0;
};

// The object's faces (those whose points are all its own, in face-list order) and its lines and polylines that
// are no face side, as loose edges. firstFace, when given and still null, receives the first such face.
ModMesh objectToModMesh(const draw::Drawing& drawing, const std::vector<Face>& faces, std::uint32_t objectId,
                        const Face** firstFace = nullptr);

// The exchange key of an object and whether it is a modifier's product.
std::string objectExchangeKey(const draw::Object& object, bool* readOnly = nullptr);

// Changes with the geometry (to the micrometre), the placement, the colour, the layer or the name.
std::uint64_t objectMeshStamp(const ObjectMesh& record);

// Every shown object with a face or a loose edge, in the drawing's order; with `only`, those objects alone.
// Faces are sorted to their objects in one pass over the face list, so the cost grows with the drawing, not
// with objects times faces. The caller holds the drawing's state and face locks.
std::vector<ObjectMesh> drawingObjectMeshes(const draw::Drawing& drawing, const std::vector<Face>& faces,
                                            const std::unordered_map<std::string, draw::Rgba>& layerColours,
                                            const std::unordered_set<std::uint32_t>* only);
// The same records in the same order, each handed to `each` and dropped after: a reader that keeps little of
// them (their stamps) never holds every object's mesh at once.
void forEachObjectMesh(const draw::Drawing& drawing, const std::vector<Face>& faces,
                       const std::unordered_map<std::string, draw::Rgba>& layerColours,
                       const std::unordered_set<std::uint32_t>* only, const std::function<void(ObjectMesh&)>& each);

}  // namespace zelt
