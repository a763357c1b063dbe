#pragma once
// The plain polygon mesh that the modifier stack, the primitives and the importers compute on, and its one
// road back into the drawing.
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing_records.h"
#include "scene/face.h"

namespace zelt::draw {
class Drawing;
}

namespace zelt {

// Faces are vertex-index lists, counter-clockwise seen from outside; edges are loose edges that exist as lines
// whether or not a face has them. Unused vertices are allowed and ignored by consumers.
struct MeshGeom {
    std::vector<glm::dvec3> verts;
    std::vector<std::vector<std::int32_t>> faces;
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;

    // Welds vertices at most d apart, greedily in vertex order (the first of a group keeps its position), and
    // drops the faces and loose edges that collapse. A positive d below 1e-9 counts as 1e-9.
    void mergeByDistance(double d);
};

// The colours that lines, points and faces made from meshes get.
inline constexpr draw::Rgba kMeshLineRgba{255, 234, 0, 255};
inline constexpr draw::Rgba kMeshFaceColour{200, 200, 210, 255};

// Writes the mesh into the drawing's open object as points, Line entities (one per distinct edge, faces first)
// and Face records appended to faceList, all on the layer. Vertices that nothing uses get no point. The caller
// holds the edit transaction and the faces lock.
void meshToDrawing(draw::Drawing& drawing, std::vector<Face>& faceList, const MeshGeom& mesh, const char* layer,
                   const draw::Rgba& pointColour, const draw::Rgba& faceColour,
                   std::vector<std::uint32_t>* lineIdsOut = nullptr,
                   std::vector<std::uint32_t>* pointIdsOut = nullptr);

}  // namespace zelt
