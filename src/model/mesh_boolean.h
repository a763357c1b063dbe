#pragma once
// Union, difference and intersection of two polygon meshes as solids, by BSP trees of convex polygons.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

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

// A node's polygons are indices into its tree's polygon store.
struct CsgNode {
    bool hasPlane = false;
    CsgPlane plane;
    std::int32_t front = -1, back = -1;
    std::vector<std::uint32_t> polygons;
};

// The polygons of one tree, their corners in one flat array, so that a polygon passes through the nodes as an
// index. Each keeps a bounding sphere: most polygons lie far from most planes, and the sphere settles their side
// without a look at every corner.
struct CsgPolygonStore {
    struct Entry {
        std::uint32_t first = 0, count = 0;  // corners points[first, first + count)
        CsgPlane plane;
    };
    std::vector<glm::dvec3> points;
    std::vector<Entry> polygons;
    // Per polygon: the corners' centre and their largest distance from it, with room for rounding (infinite
    // when it cannot be trusted).
    std::vector<glm::dvec4> spheres;
    // Per polygon: how far its corners lie off the plane through its sphere's centre parallel to its own, with
    // the sphere's room for rounding (infinite when its plane's normal is not of unit length). A flat polygon reaches across a plane near parallel to its own far less
    // than its sphere does: on a finely cut curved surface the sphere of every polygon within about the square
    // root of the cut size would reach across a face's plane, the polygon itself only near the face.
    std::vector<double> thickness;
    // The room for rounding a sphere keeps, relative to its size and distance from the origin.
    static constexpr double kRoundingRoom = 1e-9;
    // Runs of polygons that entered a tree side by side share a sphere round all of theirs, so that a run lying
    // far from a plane is settled at once; pieces cut from a polygon stay in its group.
    static constexpr std::uint32_t kNoGroup = 0xffffffffu;
    std::vector<std::uint32_t> groupOf;  // per polygon
    std::vector<glm::dvec4> groupSpheres;
    // Per polygon: the polygon first added that it was cut from (itself when it was not cut), so that the
    // pieces of many lists clipped as one find their own list again.
    std::vector<std::uint32_t> originOf;

    static constexpr std::uint32_t kOwnOrigin = 0xffffffffu;
    std::uint32_t add(const glm::dvec3* corners, std::size_t count, const CsgPlane& plane,
                      std::uint32_t group = kNoGroup, std::uint32_t origin = kOwnOrigin);
    // The squared cosine of the angle between two unit normals below which a polygon's flat extent is not worth
    // testing: its reach is then more than half its sphere's radius.
    static constexpr double kNearParallel = 0.75;
    // The furthest any corner of polygon id lies from its sphere's centre along the unit vector, at most its
    // sphere's radius.
    double reachAlong(std::uint32_t id, const glm::dvec3& direction) const
    {
        // A corner's offset from the centre splits into its part along the polygon's unit normal m, at most the
        // thickness, and its part across m, at most the radius: along a unit direction n the first counts |n.m|
        // times, the second |n x m| times. The rounding room both carry covers the rounding of these products,
        // as |n.m| + |n x m| >= 1. Only a near parallel direction gains enough to pay for the test.
        const double radius = spheres[id].w;
        const glm::dvec3& m = polygons[id].plane.normal;
        const double along = glm::dot(direction, m);
        if (along * along < kNearParallel) return radius;
        const double off = thickness[id];
        if (!(off < std::numeric_limits<double>::infinity())) return radius;
        return std::min(radius, radius * glm::length(glm::cross(direction, m)) + std::abs(along) * off);
    }
    // Groups the listed polygons in runs of size.
    void group(const std::vector<std::uint32_t>& ids, std::size_t size);
    CsgPolygon polygon(std::uint32_t id) const;
};

// Nodes in a flat list (root first, children after their parents), walked with explicit stacks.
class CsgTree {
public:
    CsgTree() : nodes_(1) {}
    void build(const std::vector<CsgPolygon>& polygons);
    // build(other.allPolygons()) without the copies in between.
    void buildFrom(const CsgTree& other);
    std::vector<CsgPolygon> clipPolygons(std::vector<CsgPolygon> polygons) const;
    void clipTo(const CsgTree& other);
    void invert();
    std::vector<CsgPolygon> allPolygons() const;
    // Calls f(corners, count, plane) for each polygon in allPolygons' order.
    template <class F>
    void forEachPolygon(F&& f) const
    {
        for (const auto& node : nodes_)
            for (std::uint32_t id : node.polygons) {
                const CsgPolygonStore::Entry& entry = store_.polygons[id];
                f(store_.points.data() + entry.first, std::size_t(entry.count), entry.plane);
            }
    }

private:
    void buildStored(std::vector<std::uint32_t> ids);
    void buildAdded(std::vector<std::uint32_t> ids);

    std::vector<CsgNode> nodes_;
    CsgPolygonStore store_;
};

// The faces as convex planar polygons, moved by -centre; others are cut into triangles first.
std::vector<CsgPolygon> meshToCsgPolygons(const MeshGeom& mesh, const glm::dvec3& centre);

// op 0 union, 1 difference (a minus b), anything else intersection. Vertices and faces only; never fails.
MeshGeom booleanMesh(const MeshGeom& a, const MeshGeom& b, int op);
// The same result before its clean-up (T-junction vertices inserted, coplanar faces merged): the BSP's
// polygons with their corners welded.
MeshGeom booleanPolygonSoup(const MeshGeom& a, const MeshGeom& b, int op);

}  // namespace zelt
