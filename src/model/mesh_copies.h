#pragma once
// Kernels that copy or thin out a mesh: mirror and array in the object's axes, decimation by vertex clusters.
#include <cstdint>
#include <vector>

#include "model/mesh_geom.h"
#include "model/modifier.h"

namespace zelt {

// Array counts above this are read as it.
inline constexpr int kArrayMaxCount = 1000;

// Mirrors across the plane through the frame's origin normal to its axis 0, 1 or 2; vertices within merge of
// the plane are shared by both halves.
void mirrorMesh(MeshGeom& mesh, const ModifierFrame& frame, int axis, double merge);

// count - 1 further copies stepped by the offset along the frame's axes (times the mesh's extent along each
// when relative), welded by merge when it is above 0.
void arrayMesh(MeshGeom& mesh, const ModifierFrame& frame, int count, const glm::dvec3& offset, bool relative,
               double merge);

// Keeps about ratio (0.01 .. 1) times the vertices by clustering them on a grid whose cell is found by
// bisection; faces that collapse or repeat are dropped.
void decimateMesh(MeshGeom& mesh, double ratio);

// Files each vertex under the grid cell of the given size counted from boxMin; clusters are numbered by
// their first vertex and sit at the mean of their vertices. Gives the number of clusters.
std::size_t clusterVertices(const MeshGeom& mesh, const glm::dvec3& boxMin, double cell,
                            std::vector<std::int32_t>& clusterOf, std::vector<glm::dvec3>& positions);

}  // namespace zelt
