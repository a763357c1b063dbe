#pragma once
// Per-face and per-vertex geometry of a polygon mesh that several kernels share.
#include <vector>

#include <glm/vec3.hpp>

#include "model/mesh_geom.h"

namespace zelt {

// One edge's part of Newell's normal: the normal is the sum of its edges' parts, taken in corner order.
inline glm::dvec3 newellTerm(const glm::dvec3& p, const glm::dvec3& q)
{
    return {(p.z + q.z) * (p.y - q.y), (p.x + q.x) * (p.z - q.z), (p.x - q.x) * (p.y + q.y)};
}

// Newell's normal of the face's corner loop, not made unit length (its length is twice the face's area).
glm::dvec3 faceNormal(const MeshGeom& mesh, const std::vector<std::int32_t>& face);

// Unit vertex normals: the sum of the faceNormals of the faces at each corner (larger faces weigh more); a
// vertex with no face, or whose sum vanishes, gets +Z.
std::vector<glm::dvec3> vertexNormals(const MeshGeom& mesh);

}  // namespace zelt
