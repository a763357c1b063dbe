#pragma once
// The small builders behind the session's vertex lists: markers, tubes, clipped and triangulated polygons,
// the UV sphere and the controller gizmo, two quaternion operations. Pure functions of their arguments and the
// list they append to; none takes a lock.
#include "render/section_slab.h"
#include "vr/vr_vertex.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelt {

struct VrMarkerList {
    std::vector<VrMarker> markers;
    float pulse = 1.0f;
};

inline constexpr std::size_t kLineTriangleCapacity = 262144;
inline constexpr std::size_t kFaceTriangleCapacity = 131072;
inline constexpr std::size_t kThinLineCapacity = 16384;
inline constexpr std::size_t kBrushOutlineCapacity = 512;

// Highlighted markers grow by the pulse and brighten; alpha < 0 takes the default (0.9 highlighted, else 0.5).
void addMarker(VrMarkerList& list, const glm::vec3& position, float size, std::uint8_t r, std::uint8_t g,
               std::uint8_t b, bool highlighted, std::int32_t shape = 0, float alpha = -1.0f);

// A capless tube of `sides` quads from a to b; nothing for a tube shorter than 1e-6.
void addTube(std::vector<VrVertex>& list, const glm::vec3& a, const glm::vec3& b, float radius,
             const glm::u8vec3& rgb, int sides, std::uint8_t alpha);

// The part of a polygon with n . p <= d (Sutherland-Hodgman); empty below 3 vertices.
std::vector<glm::vec3> clipPolygonHalfSpace(const std::vector<glm::vec3>& polygon, const glm::vec3& n, float d);
// The part of a polygon inside a section slab.
std::vector<glm::vec3> clipPolygonToSlab(const std::vector<glm::vec3>& polygon, const ClipSlab& slab);

// Triangulates a planar polygon of the given unit normal into `list` with the template's colour, stopping at
// kFaceTriangleCapacity vertices.
void addFacePolygon(std::vector<VrVertex>& list, const std::vector<glm::vec3>& polygon, const glm::vec3& normal,
                    const VrVertex& colour);
// A convex polygon as a fan, whole triangles only, within kFaceTriangleCapacity vertices.
void addSurfacePolygon(std::vector<VrVertex>& list, const std::vector<glm::vec3>& polygon, const VrVertex& colour);

// q as (x, y, z, w).
glm::vec3 quatRotate(const glm::vec4& q, const glm::vec3& v);
glm::vec4 quatFromTo(const glm::vec3& a, const glm::vec3& b);

// Unit sphere about the Y pole: 6 x stacks x slices white vertices (the list is cleared first).
void buildUvSphere(std::vector<VrVertex>& list, int stacks, int slices);
// Three axes and the pointer of one hand, as a line list of 8 vertices (the list is cleared first).
void buildControllerGizmo(std::vector<VrVertex>& list, std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace zelt
