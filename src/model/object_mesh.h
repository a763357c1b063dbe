#pragma once
// An object of the drawing read out as a polygon mesh in world coordinates: the faces whose corners are all
// its points, then its lines and polylines that are no face edge as loose edges. The modifiers read an object
// with everything nested in it; the exchange reads each object's own contents and counts a repeated segment
// once.
#include <cstdint>
#include <vector>

#include "model/mesh_geom.h"
#include "model/mod_mesh.h"

namespace zelt {

struct ObjectMeshReading {
    bool nested = true;                  // the objects inside it too, else only what is its own
    bool repeatedSegmentsOnce = false;   // a segment met before (two lines on one pair of points) is one edge
    const Face** firstFace = nullptr;    // when given and still null: the first face taken
};

MeshGeom objectMesh(const draw::Drawing& drawing, const std::vector<Face>& faceList, std::uint32_t objectId,
                    const ObjectMeshReading& reading = {});

// The mesh of these faces (already known to belong) and the loose edges of these entities' lines and
// polylines. Vertices are numbered in order of first use, faces first, a segment's start before its end; a
// segment along a face side is no loose edge.
MeshGeom meshOfParts(const draw::Drawing& drawing, const std::vector<const Face*>& faces,
                     const std::vector<std::uint32_t>& entityIds, bool repeatedSegmentsOnce);

// The exchange's form of the same mesh.
ModMesh toModMesh(MeshGeom&& mesh);

}  // namespace zelt
