#pragma once
// Union, difference and intersection of two polygon meshes as solids, by BSP trees of convex polygons.
#include <cstdint>
#include <vector>

#include "model/mesh_geom.h"

namespace zelt {

struct CsgPlane {
    glm::dvec3 normal{0.0, 0.0, 1.0};
    double w = 0;
    // Newell's plane through the points' mean; false for fewer than three points or points on a line.
    static bool fromPoints(const std::vector<glm::dvec3>& points, CsgPlane& plane);
};

struct CsgPolygon {
    std::vector<glm::dvec3> vertices;
    CsgPlane plane;  // the plane of the face it was cut from, never recomputed from a fragment
};

struct CsgNode {
    bool hasPlane = false;
    CsgPlane plane;
    std::int32_t front = -1, back = -1;
    std::vector<CsgPolygon> polygons;
};

// Nodes in a flat list (root first, children after their parents), walked with explicit stacks.
class CsgTree {
public:
    CsgTree() : nodes_(1) {}
    void build(const std::vector<CsgPolygon>& polygons);
    std::vector<CsgPolygon> clipPolygons(std::vector<CsgPolygon> polygons) const;
    void clipTo(const CsgTree& other);
    void invert();
    std::vector<CsgPolygon> allPolygons() const;

private:
    std::vector<CsgNode> nodes_;
};

// The faces as convex planar polygons, moved by -centre; others are cut into triangles first.
std::vector<CsgPolygon> meshToCsgPolygons(const MeshGeom& mesh, const glm::dvec3& centre);

// op 0 union, 1 difference (a minus b), anything else intersection. Vertices and faces only; never fails.
MeshGeom booleanMesh(const MeshGeom& a, const MeshGeom& b, int op);
// The same result before its clean-up (T-junction vertices inserted, coplanar faces merged): the BSP's
// polygons with their corners welded.
MeshGeom booleanPolygonSoup(const MeshGeom& a, const MeshGeom& b, int op);

}  // namespace zelt
