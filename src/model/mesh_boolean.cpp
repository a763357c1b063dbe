#include "model/mesh_boolean.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>

#include <glm/geometric.hpp>

#include "model/csg_chain_walk.h"
#include "model/csg_lone_walk.h"
#include "model/csg_walk.h"
#include "model/grid_weld.h"
#include "model/mesh_cleanup.h"
#include "scene/polygon.h"

namespace zelt {

namespace {

using namespace csg_walk;

constexpr std::size_t kGroupSize = 8;

// Sorts the list ids[start, end) by the node's plane: the back list stays in place, the front list goes to
// walk.front, coplanar polygons to coplanar when given (else to the side their own plane faces). Leaves ids
// ending at the back list's end.
void sortByPlane(const CsgPlane& plane, CsgPolygonStore& store, std::size_t start, Walk& walk,
                 std::vector<std::uint32_t>* coplanar)
{
    const double slack = planeSlack(plane);
    auto& ids = walk.ids;
    walk.front.clear();
    std::size_t kept = start;  // each polygon adds at most one id to the back list, so it never overtakes
    const std::size_t end = ids.size();
    std::size_t runEnd = start;  // the end of the run of one group that i is in, once tested
    for (std::size_t i = start; i < end; ++i) {
        const std::uint32_t id = ids[i];
        const std::uint32_t group = store.groupOf[id];
        if (i >= runEnd && group != CsgPolygonStore::kNoGroup) {
            runEnd = i + 1;
            while (runEnd < end && store.groupOf[ids[runEnd]] == group) ++runEnd;
            const glm::dvec4& sphere = store.groupSpheres[group];
            const double d =
                plane.normal.x * sphere.x + plane.normal.y * sphere.y + plane.normal.z * sphere.z - plane.w;
            if (d < -(sphere.w + slack)) {  // every corner of the run lies behind
                if (kept != i)  // nothing has left the list before the run: it is in place already
                    std::copy(ids.begin() + long(i), ids.begin() + long(runEnd), ids.begin() + long(kept));
                kept += runEnd - i;
                i = runEnd - 1;
                continue;
            }
            if (d > sphere.w + slack) {  // in front
                walk.front.insert(walk.front.end(), ids.begin() + long(i), ids.begin() + long(runEnd));
                i = runEnd - 1;
                continue;
            }
        }
        std::uint32_t frontId = kNoPiece, backId = kNoPiece;
        switch (sideOf(plane, slack, store, id, walk, frontId, backId)) {
        case Side::front: walk.front.push_back(id); break;
        case Side::back: ids[kept++] = id; break;
        case Side::coplanarFront: (coplanar ? *coplanar : walk.front).push_back(id); break;
        case Side::coplanarBack:
            if (coplanar)
                coplanar->push_back(id);
            else
                ids[kept++] = id;
            break;
        case Side::spanning:
            if (frontId != kNoPiece) walk.front.push_back(frontId);
            if (backId != kNoPiece) ids[kept++] = backId;
            break;
        }
    }
    ids.resize(kept);
}

// Puts the front list before the back list ids[start, end) and returns where the back list now starts.
std::size_t frontBeforeBack(Walk& walk, std::size_t start)
{
    walk.ids.insert(walk.ids.begin() + long(start), walk.front.begin(), walk.front.end());
    return start + walk.front.size();
}

// A list of one polygon walks down the tree as far as its sphere settles its side at each node, with the
// steps the general walk would take; true when the polygon has left the tree (kept in result or dropped), false
// when a node needs the general walk, with index moved on to it.
bool followAlone(const LoneWalk& lone, const CsgPolygonStore& store, std::int32_t& index, std::size_t start,
                 std::vector<std::uint32_t>& result, Walk& walk)
{
    const std::uint32_t id = walk.ids[start];
    if (!lone.follow(index, id, store.spheres[id], result)) return false;
    walk.ids.resize(start);
    return true;
}

// The polygons ids (in store) clipped by the tree of nodes: what lies outside its solid is appended to result,
// in the walk's order. The stack's top entry is worked on without being pushed and popped, and an empty list
// (which would add nothing to the result) is not pushed.
void clipStored(const std::vector<CsgNode>& nodes, const LoneWalk& lone, CsgPolygonStore& store,
                const std::vector<std::uint32_t>& ids, std::vector<std::uint32_t>& result, Walk& walk)
{
    walk.ids.assign(ids.begin(), ids.end());
    walk.stack.clear();
    walk.chainSteps = 0;
    std::int32_t index = 0;
    std::size_t start = 0;
    for (;;) {
        if (walk.ids.size() == start + 1 && followAlone(lone, store, index, start, result, walk)) {
            if (walk.stack.empty()) break;
            std::tie(index, start) = walk.stack.back();
            walk.stack.pop_back();
            walk.chainSteps = 0;
            continue;
        }
        if (indexes(walk, start)) {
            const bool goesOn = clipIndexed(nodes, store, index, start, result, walk);
            walk.chainSteps = 0;
            if (goesOn) continue;
            if (walk.stack.empty()) break;
            std::tie(index, start) = walk.stack.back();
            walk.stack.pop_back();
            continue;
        }
        const CsgNode& node = nodes[std::size_t(index)];
        if (!node.hasPlane) {
            result.insert(result.end(), walk.ids.begin() + long(start), walk.ids.end());
            walk.ids.resize(start);
        } else {
            sortByPlane(node.plane, store, start, walk, nullptr);
            const bool backOn = node.back >= 0 && walk.ids.size() > start;
            if (!backOn) walk.ids.resize(start);  // no back child: what lies behind is inside, dropped
            if (node.front < 0) {
                result.insert(result.end(), walk.front.begin(), walk.front.end());
            } else if (!walk.front.empty()) {
                if (backOn) {
                    walk.stack.emplace_back(node.front, start);
                    start = frontBeforeBack(walk, start);
                    index = node.back;
                    walk.chainSteps = 0;
                } else {
                    walk.ids.insert(walk.ids.end(), walk.front.begin(), walk.front.end());
                    index = node.front;
                    walk.chainSteps = node.back < 0 ? walk.chainSteps + 1 : 0;  // down a chain of front children
                }
                continue;
            }
            if (backOn) {
                index = node.back;
                ++walk.chainSteps;
                continue;
            }
        }
        if (walk.stack.empty()) break;
        std::tie(index, start) = walk.stack.back();
        walk.stack.pop_back();
        walk.chainSteps = 0;
    }
}

// Whether the tree is mostly chains of nodes with one child each, as a convex solid's is: a long list goes down
// such a tree indexed, a list of a few polygons walks it node by node.
bool mostlyChains(const std::vector<CsgNode>& nodes)
{
    std::size_t forks = 0;
    for (const auto& node : nodes) forks += node.front >= 0 && node.back >= 0;
    return forks * 256 < nodes.size();
}

}  // namespace

std::uint32_t CsgPolygonStore::add(const glm::dvec3* corners, std::size_t count, const CsgPlane& plane,
                                   std::uint32_t group, std::uint32_t origin)
{
    groupOf.push_back(group);
    originOf.push_back(origin == kOwnOrigin ? std::uint32_t(polygons.size()) : origin);
    polygons.push_back({std::uint32_t(points.size()), std::uint32_t(count), plane});
    points.insert(points.end(), corners, corners + count);
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    glm::dvec4 sphere(0.0, 0.0, 0.0, kInfinity);  // no centre: corner by corner
    double off = kInfinity;
    if (count > 0) {
        glm::dvec3 centre(0.0);
        for (std::size_t i = 0; i < count; ++i) centre += corners[i];
        centre /= double(count);
        double radius = 0, height = 0;
        for (std::size_t i = 0; i < count; ++i) {
            radius = std::max(radius, glm::distance(corners[i], centre));
            height = std::max(height, std::abs(glm::dot(plane.normal, corners[i] - centre)));
        }
        const glm::dvec3 c = glm::abs(centre);
        const double room = kRoundingRoom * (1 + radius + c.x + c.y + c.z);
        const double reach = radius + room;
        if (reach < kInfinity) {  // not NaN
            sphere = glm::dvec4(centre, reach);
            // The reach along a direction splits a corner's offset by the plane's normal, which must be of unit
            // length for it to hold.
            const bool unit = std::abs(glm::dot(plane.normal, plane.normal) - 1) < 1e-12;
            if (unit && height + room < kInfinity) off = height + room;
        }
    }
    spheres.push_back(sphere);
    thickness.push_back(off);
    return std::uint32_t(polygons.size() - 1);
}

void CsgPolygonStore::group(const std::vector<std::uint32_t>& ids, std::size_t size)
{
    for (std::size_t first = 0; first < ids.size(); first += size) {
        const std::size_t last = std::min(ids.size(), first + size);
        glm::dvec3 centre(0.0);
        for (std::size_t i = first; i < last; ++i) centre += glm::dvec3(spheres[ids[i]]);
        centre /= double(last - first);
        double radius = 0;
        for (std::size_t i = first; i < last; ++i) {
            const glm::dvec4& s = spheres[ids[i]];
            radius = std::max(radius, glm::distance(glm::dvec3(s), centre) + s.w);
        }
        const glm::dvec3 c = glm::abs(centre);
        const double reach = radius + kRoundingRoom * (1 + radius + c.x + c.y + c.z);
        if (!(reach < std::numeric_limits<double>::infinity())) continue;  // a member without a sphere: none
        const std::uint32_t group = std::uint32_t(groupSpheres.size());
        groupSpheres.emplace_back(centre, reach);
        for (std::size_t i = first; i < last; ++i) groupOf[ids[i]] = group;
    }
}

CsgPolygon CsgPolygonStore::polygon(std::uint32_t id) const
{
    const Entry& entry = polygons[id];
    return {std::vector<glm::dvec3>(points.begin() + entry.first, points.begin() + entry.first + entry.count),
            entry.plane};
}

bool CsgPlane::fromPoints(const std::vector<glm::dvec3>& points, CsgPlane& plane)
{
    if (points.size() < 3) return false;
    glm::dvec3 n(0.0), mean(0.0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const glm::dvec3& p = points[i];
        const glm::dvec3& q = points[(i + 1) % points.size()];
        n.x += (p.y - q.y) * (p.z + q.z);
        n.y += (p.z - q.z) * (p.x + q.x);
        n.z += (p.x - q.x) * (p.y + q.y);
        mean += p;
    }
    const double length = glm::length(n);
    if (!(length >= 1e-14)) return false;
    plane.normal = n / length;
    plane.w = glm::dot(plane.normal, mean / double(points.size()));
    return true;
}


void CsgTree::build(const std::vector<CsgPolygon>& polygons)
{
    std::vector<std::uint32_t> ids;
    ids.reserve(polygons.size());
    for (const auto& polygon : polygons)
        ids.push_back(store_.add(polygon.vertices.data(), polygon.vertices.size(), polygon.plane));
    buildAdded(std::move(ids));
}

void CsgTree::buildFrom(const CsgTree& other)
{
    std::vector<std::uint32_t> ids;
    other.forEachPolygon([&](const glm::dvec3* corners, std::size_t count, const CsgPlane& plane) {
        ids.push_back(store_.add(corners, count, plane));
    });
    buildAdded(std::move(ids));
}

// The polygons just added to the store, grouped and built into the tree.
void CsgTree::buildAdded(std::vector<std::uint32_t> ids)
{
    store_.group(ids, kGroupSize);
    buildStored(std::move(ids));
}

// The stack's top entry is worked on without being pushed and popped.
void CsgTree::buildStored(std::vector<std::uint32_t> ids)
{
    Walk walk;
    walk.ids = std::move(ids);
    std::int32_t index = 0;
    std::size_t start = 0;
    const auto child = [&](std::int32_t CsgNode::*side) { return childOf(nodes_, index, side); };
    for (;;) {
        if (indexes(walk, start)) {
            const bool goesOn = buildIndexed(nodes_, store_, index, start, walk);
            walk.chainSteps = 0;
            if (goesOn) continue;
        } else if (start < walk.ids.size()) {
            CsgNode& node = nodes_[std::size_t(index)];
            if (!node.hasPlane) {
                // The polygon that gives the node its plane stays in the node. A face counts as planar within a
                // looser tolerance than the split's, so its corners may lie off its plane by more than the split
                // tolerance: sorted by that plane it would be cut, and its front piece would give the next node
                // the same plane and go to the front again, without end.
                node.plane = store_.polygons[walk.ids[start]].plane;
                node.hasPlane = true;
                node.polygons.push_back(walk.ids[start]);
                walk.ids.erase(walk.ids.begin() + long(start));
            }
            sortByPlane(node.plane, store_, start, walk, &node.polygons);
            const bool backOn = walk.ids.size() > start;
            if (!walk.front.empty()) {
                const std::int32_t front = child(&CsgNode::front);
                if (backOn) {
                    walk.stack.emplace_back(front, start);
                    start = frontBeforeBack(walk, start);
                    index = child(&CsgNode::back);
                } else {
                    walk.ids.insert(walk.ids.end(), walk.front.begin(), walk.front.end());
                    index = front;
                }
                walk.chainSteps = 0;
                continue;
            }
            if (backOn) {
                index = child(&CsgNode::back);
                ++walk.chainSteps;
                continue;
            }
        }
        if (walk.stack.empty()) break;
        std::tie(index, start) = walk.stack.back();
        walk.stack.pop_back();
        walk.chainSteps = 0;
    }
}

std::vector<CsgPolygon> CsgTree::clipPolygons(std::vector<CsgPolygon> polygons) const
{
    CsgPolygonStore store;
    std::vector<std::uint32_t> ids, kept;
    for (const auto& polygon : polygons)
        ids.push_back(store.add(polygon.vertices.data(), polygon.vertices.size(), polygon.plane));
    Walk walk;
    clipStored(nodes_, LoneWalk(nodes_), store, ids, kept, walk);
    std::vector<CsgPolygon> result;
    result.reserve(kept.size());
    for (std::uint32_t id : kept) result.push_back(store.polygon(id));
    return result;
}

// Through a tree of chains all the nodes' lists go as one list, each piece finding its node again by the polygon
// it was cut from: a polygon's way through a tree does not depend on the others in its list, and the pieces
// reach the result in the walk's order, which keeps each node's own order. Through any other tree each node's
// list goes on its own.
void CsgTree::clipTo(const CsgTree& other)
{
    Walk walk;
    const LoneWalk lone(other.nodes_);
    if (!mostlyChains(other.nodes_)) {
        std::vector<std::uint32_t> ids;
        for (auto& node : nodes_) {
            if (node.polygons.empty()) continue;
            ids.swap(node.polygons);
            node.polygons.clear();
            clipStored(other.nodes_, lone, store_, ids, node.polygons, walk);
        }
        return;
    }
    std::vector<std::uint32_t> ids, kept;
    std::vector<std::int32_t> nodeOf(store_.polygons.size(), -1);
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
        for (std::uint32_t id : nodes_[n].polygons) {
            ids.push_back(id);
            store_.originOf[id] = id;
            nodeOf[id] = std::int32_t(n);
        }
        nodes_[n].polygons.clear();
    }
    if (ids.empty()) return;
    clipStored(other.nodes_, lone, store_, ids, kept, walk);
    for (std::uint32_t id : kept) nodes_[std::size_t(nodeOf[store_.originOf[id]])].polygons.push_back(id);
}

void CsgTree::invert()
{
    for (auto& node : nodes_) {
        for (std::uint32_t id : node.polygons) {
            auto& entry = store_.polygons[id];
            std::reverse(store_.points.begin() + entry.first, store_.points.begin() + entry.first + entry.count);
            entry.plane.normal = -entry.plane.normal;
            entry.plane.w = -entry.plane.w;
        }
        node.plane.normal = -node.plane.normal;
        node.plane.w = -node.plane.w;
        std::swap(node.front, node.back);
    }
}

std::vector<CsgPolygon> CsgTree::allPolygons() const
{
    std::vector<CsgPolygon> all;
    forEachPolygon([&](const glm::dvec3* corners, std::size_t count, const CsgPlane& plane) {
        all.push_back({std::vector<glm::dvec3>(corners, corners + count), plane});
    });
    return all;
}

std::vector<CsgPolygon> meshToCsgPolygons(const MeshGeom& mesh, const glm::dvec3& centre)
{
    std::vector<CsgPolygon> polygons;
    for (const auto& face : mesh.faces) {
        std::vector<glm::dvec3> points;
        points.reserve(face.size());
        for (std::int32_t c : face) points.push_back(mesh.verts[std::size_t(c)] - centre);
        CsgPlane plane;
        if (!CsgPlane::fromPoints(points, plane)) continue;
        const std::size_t n = points.size();
        // Planar means within the split tolerance: a face whose corners lie further off its plane would be cut by
        // that plane in its own tree, and its pieces would no longer bound the solid; it is cut into triangles.
        bool planarConvex = true;
        for (std::size_t i = 0; i < n && planarConvex; ++i) {
            const glm::dvec3 e1 = points[(i + 1) % n] - points[i], e2 = points[(i + 2) % n] - points[(i + 1) % n];
            planarConvex = std::abs(glm::dot(plane.normal, points[i]) - plane.w) <= kSplitTolerance &&
                           glm::dot(glm::cross(e1, e2), plane.normal) >= -1e-12;
        }
        if (planarConvex) {
            polygons.push_back({std::move(points), plane});
            continue;
        }
        const auto triangles = triangulatePolygon3d(points, plane.normal);
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            std::vector<glm::dvec3> corners{points[triangles[t]], points[triangles[t + 1]], points[triangles[t + 2]]};
            CsgPlane own;
            if (CsgPlane::fromPoints(corners, own)) polygons.push_back({std::move(corners), own});
        }
    }
    return polygons;
}

MeshGeom booleanPolygonSoup(const MeshGeom& a, const MeshGeom& b, int op)
{
    glm::dvec3 centre(0.0);
    const std::size_t count = a.verts.size() + b.verts.size();
    for (const auto& v : a.verts) centre += v;
    for (const auto& v : b.verts) centre += v;
    if (count > 0) centre /= double(count);

    // With no face in the first operand only the union has anything to give: the second operand's faces.
    bool aHasPolygons = false;
    const auto pa = meshToCsgPolygons(a, centre);
    aHasPolygons = !pa.empty();
    if (!aHasPolygons && op != 0) return {};

    CsgTree ta, tb;
    ta.build(pa);
    tb.build(meshToCsgPolygons(b, centre));
    if (op == 0) {
        ta.clipTo(tb), tb.clipTo(ta), tb.invert(), tb.clipTo(ta), tb.invert(), ta.buildFrom(tb);
    } else if (op == 1) {
        ta.invert(), ta.clipTo(tb), tb.clipTo(ta), tb.invert(), tb.clipTo(ta), tb.invert();
        ta.buildFrom(tb), ta.invert();
    } else {
        ta.invert(), tb.clipTo(ta), tb.invert(), ta.clipTo(tb), tb.clipTo(ta), ta.buildFrom(tb);
        ta.invert();
    }

    MeshGeom result;
    std::size_t polygonCount = 0;
    ta.forEachPolygon([&](const glm::dvec3*, std::size_t, const CsgPlane&) { ++polygonCount; });
    GridWeld weld(polygonCount);
    const auto grid = [](double x) { return (long long)std::llround(x * 1e6); };
    std::vector<std::int32_t> face;
    ta.forEachPolygon([&](const glm::dvec3* corners, std::size_t count, const CsgPlane&) {
        face.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const glm::dvec3& p = corners[i];
            const auto [vertex, added] = weld.vertexOf({grid(p.x), grid(p.y), grid(p.z)});
            if (added) result.verts.push_back(p + centre);
            if (face.empty() || face.back() != vertex) face.push_back(vertex);
        }
        while (face.size() >= 2 && face.back() == face.front()) face.pop_back();
        if (face.size() >= 3) result.faces.emplace_back(face.begin(), face.end());
    });
    return result;
}

MeshGeom booleanMesh(const MeshGeom& a, const MeshGeom& b, int op)
{
    MeshGeom result = booleanPolygonSoup(a, b, op);
    insertTJunctionVertices(result, 1e-6);
    mergeCoplanarFaces(result);
    return result;
}

}  // namespace zelt
