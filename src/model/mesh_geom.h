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

// The records a mesh becomes in a drawing, made without one (on any thread): its points, its Line entities (one
// per distinct edge, faces first) and its Face records, all on the layer. Vertices that nothing uses get no point;
// a face or loose edge with a corner that is not a finite position is left out. Their ids count from 1 in the
// order the writing hands them out (a point where a face's corners or a loose edge first need it, a line where
// its edge first comes), to be moved up to the drawing's counter when they are put in.
struct MeshRecords {
    std::vector<draw::DrawPoint> points;
    std::vector<draw::Entity> lines;
    std::vector<Face> faces;
    std::uint32_t ids = 0;  // one a point and a line
};
// Room for records a drawing holds already, kept in the lists ahead of the mesh's: where the drawing's lists must
// grow to take them in, the records' lists, made with their memory at hand, become the drawing's instead.
struct MeshRecordRoom {
    std::size_t points = 0, entities = 0, faces = 0;
};
MeshRecords meshRecords(const MeshGeom& mesh, const char* layer, const draw::Rgba& pointColour,
                        const draw::Rgba& faceColour, const MeshRecordRoom& ahead = {});

// Puts the records into the drawing as members of `owner` (points and lines) and faces of it appended to
// faceList, their ids from the drawing's counter on. With `localPivot`, the points take their local coordinates
// in an object at that pivot, as an object made of them there gives them. False, with nothing written, when
// the counter has too few ids left. The caller holds the edit transaction and the faces lock.
bool writeMeshRecords(draw::Drawing& drawing, std::vector<Face>& faceList, MeshRecords&& records,
                      std::uint32_t owner, const glm::dvec3* localPivot = nullptr,
                      std::vector<std::uint32_t>* lineIdsOut = nullptr,
                      std::vector<std::uint32_t>* pointIdsOut = nullptr);

// The mesh's records written into the drawing's open object.
void meshToDrawing(draw::Drawing& drawing, std::vector<Face>& faceList, const MeshGeom& mesh, const char* layer,
                   const draw::Rgba& pointColour, const draw::Rgba& faceColour,
                   std::vector<std::uint32_t>* lineIdsOut = nullptr,
                   std::vector<std::uint32_t>* pointIdsOut = nullptr);

}  // namespace zelt
