#pragma once
// What one walk of polygon lists through a BSP tree shares between the general walk (mesh_boolean.cpp) and the
// walk of a long list down a chain of nodes with the index of its places (csg_chain_walk.cpp): the buffers it
// reuses from node to node and the test of a polygon's side of a node's plane.
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "model/mesh_boolean.h"

namespace zelt::csg_walk {

constexpr int kCoplanar = 0, kFront = 1, kBack = 2, kSpanning = 3;
constexpr double kSplitTolerance = 1e-7;

// Room for rounding in the sphere test: far above the error of a dot product of centred coordinates.
constexpr double kRoundingRoom = CsgPolygonStore::kRoundingRoom;
constexpr std::uint32_t kNoPiece = std::numeric_limits<std::uint32_t>::max();
// A list this long goes down the tree with an index of its places: down a chain of nodes (a convex solid's tree
// is one) it would otherwise be read whole at every node.
constexpr std::size_t kIndexedList = 64;
constexpr std::size_t kChainNodesBeforeIndex = 8;
constexpr std::uint32_t kCornersBeforeFlatTest = 4;

enum class Side { front, back, coplanarFront, coplanarBack, spanning };

// The buffers of one walk through a tree, reused from node to node. The lists of the stack's entries lie end to
// end in ids, each entry's list ending where the next one's starts and the list being worked on last.
struct Walk {
    std::vector<std::uint32_t> ids;
    std::vector<std::pair<std::int32_t, std::size_t>> stack;  // node, start of its list in ids
    std::vector<std::uint32_t> front;
    std::vector<int> types;
    std::vector<glm::dvec3> frontPiece, backPiece;
    // An indexed list's: the places reaching across a plane, and the front lists left on its way with their
    // nodes and where each starts in waiting.
    std::vector<std::uint32_t> hits, waiting;
    std::vector<std::pair<std::int32_t, std::size_t>> waits;
    std::size_t indexFrom = kIndexedList;  // the shortest list the walk indexes
    // The nodes the list worked on has gone down without leaving a list on the stack: a list is indexed once it
    // has gone down a few as down a chain (one that splits soon never pays for an index).
    std::size_t chainSteps = 0;
};

// Whether the walk's list ids[start, end) goes on indexed.
inline bool indexes(const Walk& walk, std::size_t start)
{
    return walk.ids.size() - start >= walk.indexFrom && walk.chainSteps >= kChainNodesBeforeIndex;
}

inline double planeSlack(const CsgPlane& plane)
{
    return kSplitTolerance + kRoundingRoom * (1 + std::abs(plane.w));
}

// The side of a polygon that no sphere test settles, corner by corner; a spanning polygon is cut in two and its
// pieces, which keep its plane, are added to the store (kNoPiece for a piece of fewer than three corners).
Side sideByCorners(const CsgPlane& plane, CsgPolygonStore& store, std::uint32_t id, Walk& walk,
                   std::uint32_t& frontId, std::uint32_t& backId);

// The side of the plane polygon id lies on. The plane's normal is of unit length, so every corner lies as far
// from the plane as the centre, give or take the reach: when the centre is further off than the reach and the
// tolerance, each corner's own test would give that side; so too when it is further off than the polygon's reach
// along the normal (CsgPolygonStore::reachAlong).
inline Side sideOf(const CsgPlane& plane, double slack, CsgPolygonStore& store, std::uint32_t id, Walk& walk,
                   std::uint32_t& frontId, std::uint32_t& backId)
{
    const glm::dvec4& sphere = store.spheres[id];
    const double d = plane.normal.x * sphere.x + plane.normal.y * sphere.y + plane.normal.z * sphere.z - plane.w;
    if (d > sphere.w + slack) return Side::front;
    if (d < -(sphere.w + slack)) return Side::back;
    // A flat polygon near parallel to the plane may be settled by its thickness; a polygon of a few corners is
    // tested corner by corner as fast.
    if (std::abs(d) > slack && store.polygons[id].count > kCornersBeforeFlatTest) {
        const double reach = store.reachAlong(id, plane.normal) + slack;
        if (d > reach) return Side::front;
        if (d < -reach) return Side::back;
    }
    return sideByCorners(plane, store, id, walk, frontId, backId);
}

// The node's child on one side, appended to the tree when it has none yet.
inline std::int32_t childOf(std::vector<CsgNode>& nodes, std::int32_t index, std::int32_t CsgNode::*side)
{
    if (nodes[std::size_t(index)].*side < 0) {
        nodes[std::size_t(index)].*side = std::int32_t(nodes.size());
        nodes.emplace_back();
    }
    return nodes[std::size_t(index)].*side;
}

}  // namespace zelt::csg_walk
