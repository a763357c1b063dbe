#pragma once
// Work on existing faces: which drawing lines lie along a face's edges, which faces the line selection covers
// whole, the face under the cursor, and deleting or re-layering faces by index.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "render/face_loop.h"
#include "render/section_slab.h"
#include "scene/face.h"

namespace zelt {

struct LineRecord;

// Ends closer than this (1 mm) are the same corner.
inline constexpr double kFaceEdgeTolerance = 0.001;

// The indices of the lines whose two ends coincide with the two ends of one edge of the face (either way), each
// once, in line order.
std::vector<std::int32_t> faceEdgeLines(const Face& face, const std::vector<LineRecord>& lines);

// The faces (indices) whose every edge matches one of the segments end to end; faces on a layer that `locked`
// names, and faces with fewer than three corners, never count.
std::vector<std::int32_t> facesCoveredBySegments(const std::vector<Face>& faces, const std::vector<FaceSegment>& segments,
                                                 const std::function<bool(const char* layer)>& locked);

struct FaceEdit {
    int op = 0;  // 0 delete, 1 assign layer and colour
    std::string layerName;
    std::uint8_t red = 0, green = 0, blue = 0;
};

// Deletes (highest index first, repeats once) or re-layers the faces at the valid indices; deleting empties the
// index list. False when there was nothing to do.
bool editSelectedFaces(std::vector<Face>& faces, std::vector<std::int32_t>& indices, const FaceEdit& edit);

// Whether any part of the face survives the slabs that cut drawn lines and faces (none: it does). Its world
// corners are taken relative to the slabs' space, whose origin lies at `cloudOrigin` (world); with slabs, a face
// of fewer than 3 corners never survives.
bool faceInSlabs(const std::vector<ClipSlab>& slabs, const Face& face, const glm::dvec3& cloudOrigin);

// Projects a world point to view pixels (x, y) and a depth that grows away from the eye; false when it does not
// project.
using FaceProjector = std::function<bool(const glm::dvec3& world, glm::dvec3& screenAndDepth)>;

// The cursor (x, y) inside the screen triangle (either winding; points are x, y and depth): the depth there,
// interpolated, or the average of the three when the triangle has no area on screen.
bool cursorDepthInTriangle(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c, double x, double y,
                           double& depth);

// The nearest face whose triangulated outline contains the cursor (either winding); `skip` leaves faces out
// (hidden layers, objects not shown). -1 when none, with depth 1e30.
int pickFaceAt(const std::vector<Face>& faces, double x, double y, const FaceProjector& project,
               const std::function<bool(const Face&)>& skip, double* depth = nullptr);

}  // namespace zelt
