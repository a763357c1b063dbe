#pragma once
// An object of the drawing read out as a polygon mesh in world coordinates: the faces whose corners are all
// its points, then its lines and polylines that are no face edge as loose edges.
#include <cstdint>
#include <vector>

#include "model/mesh_geom.h"

namespace zelt {

MeshGeom objectMesh(const draw::Drawing& drawing, const std::vector<Face>& faceList, std::uint32_t objectId);

}  // namespace zelt
