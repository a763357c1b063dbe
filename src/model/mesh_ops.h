#pragma once
// The mesh operators of edit mode: pure functions over a drawing, its Face list and the id of the object being
// edited (0 for the loose geometry). Each fills a Result from its empty state; a refusal comes back as ok false
// with the sentence for the status line, and the caller restores what it saved (operators explode touched
// Polylines and may make other changes before they find they must refuse).
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "model/mesh_op_context.h"

namespace zelt::mesh {

// Selected faces as one region, edges as strips, vertices as spikes; the new geometry sits on the old until
// the caller moves result.vertices (along result.normal for faces).
void extrude(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
             const std::vector<int>& faceIndices, const std::vector<std::uint64_t>& edges,
             const std::vector<std::uint32_t>& vertices);

// Copies of the selected vertices, of the edges between them and of the faces they fully hold, unconnected.
void duplicate(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
               const std::vector<std::uint32_t>& vertices);

// Each edge of a closed solid becomes a narrow face, each vertex a small cap; zero width, with slides.
void bevelEdges(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                const std::vector<std::uint64_t>& edges);
void bevelVertices(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                   const std::vector<std::uint32_t>& vertices);

// Joins two edge loops (or two open chains) of equal vertex count by a band of quads.
void bridgeLoops(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                 const std::vector<std::uint64_t>& edges);
// The sum over i < count of the distances between a[i] and b[i] (missing points at the origin).
double chainDistance(std::size_t count, const draw::Drawing& drawing, const std::vector<std::uint32_t>& a,
                     const std::vector<std::uint32_t>& b);

enum DeleteKind : int { DeleteVertices = 0, DeleteEdges = 1, DeleteFaces = 2, DeleteFacesKeepEdges = 3 };
void deleteElements(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                    int kind, const std::vector<std::uint32_t>& vertices, const std::vector<std::uint64_t>& edges,
                    const std::vector<int>& faceIndices);

// Two vertices: an edge; three or more: a face through all of them (along the selected edges when they chain,
// else by angle around their centre), facing up or towards growing x + y.
void fill(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
          const std::vector<std::uint32_t>& vertices, const std::vector<std::uint64_t>& edges);

// Orders point ids by their angle around a centre in the plane of two axes.
struct PolarAngleLess {
    const draw::Drawing& drawing;
    glm::dvec3 centre, axis1, axis2;
    double angle(std::uint32_t id) const;
    bool operator()(std::uint32_t a, std::uint32_t b) const { return angle(a) < angle(b); }
};

// Each selected face gets an inner ring of its own, at zero width, with slides.
void insetFaces(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                const std::vector<int>& faceIndices);

// A point of a knife stroke: on a vertex, on an edge at t from a, or inside a face.
struct KnifePoint {
    std::int32_t kind = 0;  // 0 vertex, 1 edge, 2 inside a face
    std::uint32_t vertex = 0;
    std::uint32_t a = 0, b = 0;
    double t = 0.0;
    std::int32_t face = -1;
    glm::dvec3 position{0.0};
};
enum KnifePointKind : std::int32_t { KnifeOnVertex = 0, KnifeOnEdge = 1, KnifeInFace = 2 };

void knifeCut(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
              const std::vector<std::vector<KnifePoint>>& strokes);
// Whether the point, projected into the polygon's plane, lies inside it.
bool pointInPolygon3d(const std::vector<glm::dvec3>& polygon, const glm::dvec3& point);

// A new edge loop across the ring of quads through the edge, at the middle of every ring edge, with slides.
void loopCut(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
             std::uint64_t edge);

enum MergeMode : int { MergeCenter = 0, MergeCursor = 1, MergeLast = 2, MergeCollapse = 3, MergeByDistance = 4 };
struct MergeGroup {
    std::uint32_t survivor = 0;
    std::vector<std::uint32_t> merged;
    glm::dvec3 position{0.0};
};
void mergeVertices(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                   const std::vector<std::uint32_t>& vertices, int mode, const glm::dvec3& cursor, double distance);
// The groups of By distance: each vertex not yet taken, in order, takes every later one within the distance of
// it (the distance included). Found through a grid, so it runs in about linear time.
std::vector<MergeGroup> groupsByDistance(const std::vector<std::uint32_t>& ids, const std::vector<glm::dvec3>& positions,
                                         double distance);

}  // namespace zelt::mesh
