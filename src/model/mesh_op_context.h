#pragma once
// What every mesh operator shares: the outcome record it returns, the context in which it makes Lines, points
// and faces in the object's style, and the small edits of points, Lines and the Face list they all need.
// Operators change the drawing and the Face list in place and undo nothing themselves: when a Result is not ok,
// their caller puts back the drawing and the Face list it saved before.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>

#include "model/mesh_topology.h"

namespace zelt::mesh {

inline constexpr draw::Rgba kMeshFaceRgba{200, 200, 210, 255};

// A vertex that an interactive width or slide moves: to origin + direction * value, value clamped to the limit.
struct Slide {
    std::uint32_t vertex = 0;
    glm::dvec3 origin{0.0};
    glm::dvec3 direction{0.0};
    double limit = 0.0;
};

struct Result {
    bool ok = false;
    std::string message;                    // the refusal sentence (some operators word their success here)
    std::vector<std::uint32_t> vertices;    // what the caller moves after extrude and duplicate
    glm::dvec3 normal{0.0};                 // the direction of an extrusion
    std::vector<Slide> slides;
    std::vector<std::uint32_t> newVertices;
    std::vector<std::uint64_t> edges;
    std::vector<std::vector<std::uint32_t>> faces;  // corner point ids
};

struct OpContext {
    draw::Drawing& drawing;
    std::vector<Face>& faceList;
    std::uint32_t object = 0;
    std::unordered_map<std::uint64_t, std::uint32_t> lineByEdge;  // every two-point Line of the object, hidden too
    char layer[32] = "0";
    draw::Rgba colour = draw::kDefaultRgba;
    std::uint8_t flags = draw::kEntityColourByLayer;

    OpContext(draw::Drawing& drawing, std::vector<Face>& faceList, std::uint32_t objectId);

    // The Line that joins the two points, or 0.
    std::uint32_t lineBetween(std::uint32_t a, std::uint32_t b) const;
    // A new point at the position in the template point's layer and colour, with only its flag bit 1.
    std::uint32_t newPointLike(const glm::dvec3& position, std::uint32_t templatePoint);
    // The Line joining a and b afterwards: the existing one, else a new one in the style entity's look (the
    // context's when 0 or missing); 0 for equal ids or when none could be made.
    std::uint32_t addEdge(std::uint32_t a, std::uint32_t b, std::uint32_t styleEntity = 0);
    // Lines along consecutive ids of the path (made where missing); each joined pair's key goes into the
    // result's edges and counts once.
    void connectPath(const std::vector<std::uint32_t>& path, Result& result, int& counter);
    // Moves the Line's end oldId to newId and re-keys it (out of the map when its ends became equal).
    void repointLine(std::uint32_t lineId, std::uint32_t oldId, std::uint32_t newId);
    // Removes the Line joining a and b from the map and the drawing, when there is one.
    void removeLineBetween(std::uint32_t a, std::uint32_t b);
    // A face over the corners, its positions read from the drawing, styled like the face at styleFace (the
    // default mesh face look and the context's layer when that index is no face).
    Face makeFace(const draw::PointIds& corners, int styleFace = -1) const;
    // makeFace, appended to the Face list, its corners listed in the result's faces.
    void appendFace(const std::vector<std::uint32_t>& corners, int styleFace, Result& result);
};

// Explodes the object's Polylines through any of the points into Lines.
void explodeTouchingPolylines(draw::Drawing& drawing, std::uint32_t objectId,
                              const std::unordered_set<std::uint32_t>& pointIds);
// Erases the candidates that no entity and no Face uses, unless flag bit 0 keeps them.
void dropOrphanPoints(draw::Drawing& drawing, const std::vector<Face>& faces,
                      const std::unordered_set<std::uint32_t>& candidates);

// Re-reads the face's corner positions from its point ids and its normal from them. A corner whose point is
// gone keeps its cached position (the face's last known shape) instead of jumping to the origin.
void refreshFace(const draw::Drawing& drawing, Face& face);
// Removes the faces at those indices (of the list before the call); the rest keep their order.
void removeFaces(std::vector<Face>& faces, const std::unordered_set<int>& indices);
// The corner ids of the listed faces one after another; indices outside the list are skipped.
std::vector<std::uint32_t> facePointIds(const std::vector<Face>& faces, const std::vector<int>& indices);
// Adds both ends of every edge (by key) to the ids.
void addEdgeEnds(std::unordered_set<std::uint32_t>& ids, const std::vector<std::uint64_t>& edges);

}  // namespace zelt::mesh
