#pragma once
// Faces turned into a 3D surface: a regular grid laid on a plane (the face's own, or the work plane for several
// faces), clipped to the faces' outline, the outline sampled at the same step; accepted, the points are meshed
// into a new surface that replaces the faces as one undo step (the lines that outlined them stay).
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "render/face_loop.h"
#include "scene/face.h"
#include "scene/surface3d.h"
#include "scene/undo_stack.h"

namespace zelt {

class VrShared;

struct FaceGridPoint {
    glm::dvec3 position{0.0};  // world
    double x = 0, y = 0;       // in the grid plane
    bool onOutline = false;
};
struct FaceGridEdge {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The work plane's frame in world coordinates; without an active plane the cloud origin and the world axes.
struct FaceGridFrame {
    glm::dvec3 origin{0.0}, axis{1, 0, 0}, normal{0, 0, 1};
};
// What a face looked like when the conversion started: its vertex count and first vertex.
struct FaceSignature {
    std::int32_t vertices = 0;
    glm::dvec3 first{0.0};
};

inline constexpr std::size_t kFaceGridPointLimit = 8001;

// The grid and the outline. False when there is nothing to grid; true with `tooMany` set when the grid would
// exceed 4,000,000 nodes or `limit` points (the points made so far stay).
bool gridFacesOnPlane(const std::vector<Face>& faces, const FaceGridFrame& frame, double spacing, std::size_t limit,
                      std::vector<FaceGridPoint>& points, std::vector<FaceGridEdge>& edges, bool& tooMany);
// The surface the grid meshes into (points merged within 5 % of the spacing, triangles inside the outline,
// re-triangulated in its plane). False when nothing could be meshed.
bool surfaceFromFaces(const std::vector<Face>& faces, const FaceGridFrame& frame, bool workPlaneActive, double spacing,
                      double defaultSpacing, Surface3d& out);
// The faces still as signed, and none moved: true with their copies.
bool collectSignedFaces(VrShared& shared, const std::vector<std::int32_t>& indices,
                        const std::vector<FaceSignature>& signatures, std::vector<Face>& out);
// Appends the surface and erases the faces as one undo step (faces and surfaces); the faces are checked against
// their signatures under the same hold that erases them. False (nothing changed) when one changed meanwhile.
bool replaceFacesWithSurface(VrShared& shared, UndoHistory& history, const std::vector<std::int32_t>& indices,
                             const std::vector<FaceSignature>& signatures, Surface3d surface);

}  // namespace zelt
