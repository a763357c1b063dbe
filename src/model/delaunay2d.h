#pragma once
// Delaunay triangulation of plane points (a sweep hull with edge flips). Every TIN of the program is made in a
// plane frame: the points are projected to (u, v), triangulated here, and the triangles index the 3D points.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace zelt {

using PlanePoints = std::vector<glm::dvec2>;
using TriangleList = std::vector<std::array<std::uint32_t, 3>>;
using EdgeList = std::vector<std::array<std::uint32_t, 2>>;

// Smaller index in the upper 32 bits, larger in the lower: the key of an unordered pair.
inline std::uint64_t undirectedKey(std::uint32_t a, std::uint32_t b)
{
    return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
}
// First index in the upper 32 bits, second in the lower, whatever their order (also a grid cell's key).
inline std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b) { return (std::uint64_t(a) << 32) | b; }

// Counter-clockwise triangles over the points. Fewer than 3 points, or all collinear or coincident, give none.
// A point equal to the one processed before it, or one the hull walk cannot place, is in no triangle.
// With twins, twins[3 t + k] is the side of the neighbour across side k (corner k to corner k + 1) of triangle t,
// numbered alike, or -1 on the hull; it is left empty when no triangle is made.
TriangleList delaunay2d(const PlanePoints& points, std::vector<std::int32_t>* twins = nullptr);

}  // namespace zelt
