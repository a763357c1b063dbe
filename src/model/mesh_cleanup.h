#pragma once
// Tidying polygon soups (boolean results, triangle files) without moving, adding or removing a vertex: only
// the faces' corner lists are rewritten and faces removed.
#include <cstdint>
#include <vector>

#include "model/mesh_geom.h"

namespace zelt {

// Every vertex lying on a face edge (within tol, strictly between its ends) is inserted into that edge.
void insertTJunctionVertices(MeshGeom& mesh, double tol);

// Merges coplanar neighbouring faces pairwise, one merge per pass, then drops collinear corners.
void mergeCoplanarFaces(MeshGeom& mesh);

// Merges coplanar regions of faces (by flood fill from each seed) into one polygon each where the region has
// one simple outline; faces of different groups (one per face, may be null) never merge. Groups follow the
// output faces.
void mergeCoplanarRegions(MeshGeom& mesh, std::vector<std::int32_t>* groups, double minCos, double maxDistance);

// Removes corners on straight forward runs that no other face uses, keeping at least three corners.
void dropCollinearVertices(MeshGeom& mesh);

}  // namespace zelt
