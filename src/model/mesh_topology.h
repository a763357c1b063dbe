#pragma once
// The mesh of one object read from the drawing: its vertices are drawing points, its edges two-point Lines and
// Polyline segments, its faces the Face-list entries of the object that name their corners by point id. The
// adjacency is a snapshot: nothing updates it when the drawing changes afterwards.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing.h"
#include "scene/face.h"

namespace zelt::mesh {

// One key for an unordered pair of point ids: the smaller id in the high 32 bits, the larger in the low 32.
constexpr std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b)
{
    return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
}
constexpr std::uint32_t keyLow(std::uint64_t key) { return std::uint32_t(key & 0xffffffffu); }
constexpr std::uint32_t keyHigh(std::uint64_t key) { return std::uint32_t(key >> 32); }

// The point's position, or the origin when the drawing has no such point.
glm::dvec3 pointPosition(const draw::Drawing& drawing, std::uint32_t pointId);

struct Topo {
    struct Edge {
        std::uint32_t a = 0, b = 0;      // as first met, not sorted
        std::uint32_t lineId = 0;        // the first Line met on the pair
        std::uint32_t polylineId = 0;    // a Polyline with a segment here, recorded while lineId was 0
        std::vector<int> faces;          // one Face-list index per use by a mesh face
    };

    std::vector<std::uint32_t> vertices;
    std::unordered_map<std::uint32_t, int> vertexIndex;
    std::unordered_map<std::uint32_t, glm::dvec3> positions;
    std::vector<Edge> edges;
    std::unordered_map<std::uint64_t, int> edgeIndex;
    std::vector<int> faces;                     // Face-list indices of the mesh's faces, ascending
    std::vector<std::vector<int>> vertexEdges;  // per vertex index, in the order the edges were made
    std::vector<std::vector<int>> vertexFaces;  // per vertex index, Face-list indices, each once

    Topo() = default;
    Topo(Topo&&) = default;
    Topo& operator=(Topo&&) = default;
    Topo(const Topo&) = delete;
    Topo& operator=(const Topo&) = delete;

    // The vertex's index, appended first when new; -1 when the drawing has no such point.
    int addVertex(const draw::Drawing& drawing, std::uint32_t pointId);
    // The edge's index, appended first when new; -1 for equal ids or a missing point.
    int addEdge(const draw::Drawing& drawing, std::uint32_t a, std::uint32_t b);
    // The position recorded at build time, or the origin for a point that is no vertex.
    glm::dvec3 position(std::uint32_t pointId) const;
    int edgeBetween(std::uint32_t a, std::uint32_t b) const;
    // The vertex's index, or -1.
    int indexOf(std::uint32_t pointId) const;
    bool hasFace(int faceIndex) const;
};

// Entities (visible Lines and Polylines of the object), then its visible standalone Points, then its Faces whose
// every corner is a drawing point and whose corner ids match their positions in number.
Topo buildTopo(const draw::Drawing& drawing, const std::vector<Face>& faces, std::uint32_t objectId);

// Orders edges into one simple chain or loop; false for a branch, several pieces or no edges.
bool orderChain(const std::vector<std::uint64_t>& edges, std::vector<std::uint32_t>& chain, bool& closed);

// Removes ids equal to the one before them, then a last id equal to the first (repeatedly).
void tidyLoop(draw::PointIds& ids);

}  // namespace zelt::mesh
