/*
 * Computes the union, difference or intersection of two meshes by clipping two BSP trees against
 * each other. Both meshes are shifted to a common centre, their faces become flat convex polygons,
 * and a tree is built from each. A fixed sequence of clips and inversions then leaves the wanted
 * surface in the first tree, whose polygons are gathered node by node and welded on a grid. Node
 * numbering and the order of pushes onto the stacks decide the order of the resulting faces and
 * vertices.
 */
#pragma once
// The boolean's BSP kernel as first written, kept as the tests' reference: every polygon its own vertex list,
// every tree node its own polygon list, each polygon classified vertex by vertex at every node it reaches. The
// kernel must give the same welded polygons (positions and faces, in order).
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <glm/geometric.hpp>

#include "model/mesh_boolean.h"
#include "scene/polygon.h"

namespace zelt::reference {

// Children are indices into the tree's node vector, -1 for none, so they stay valid when the
// vector grows. `polygons` holds what lies in the node's plane, facing either way.
struct Node {
    bool hasPlane = false;
    CsgPlane plane;
    std::int32_t front = -1, back = -1;
    std::vector<CsgPolygon> polygons;
};

// Appends to the output lists without clearing them, and the same list may be passed for two
// outputs: build gathers both coplanar kinds in one, clipPolygons sends them to front and back.
inline void splitPolygon(const CsgPlane& plane, const CsgPolygon& polygon, std::vector<CsgPolygon>& coplanarFront,
                         std::vector<CsgPolygon>& coplanarBack, std::vector<CsgPolygon>& front,
                         std::vector<CsgPolygon>& back)
{
    // The values are bits, so OR-ing the corner types classifies the polygon: 1 | 2 = 3 is
    // spanning, while coplanar corners add nothing.
    const int coplanar = 0, inFront = 1, behind = 2, spanning = 3;
    int polygonType = 0;
    std::vector<int> types;
    for (const auto& v : polygon.vertices) {
        const double t = glm::dot(plane.normal, v) - plane.w;
        types.push_back(t < -1e-7 ? behind : t > 1e-7 ? inFront : coplanar);
        polygonType |= types.back();
    }
    if (polygonType == coplanar) {
        (glm::dot(plane.normal, polygon.plane.normal) > 0 ? coplanarFront : coplanarBack).push_back(polygon);
    } else if (polygonType == inFront) {
        front.push_back(polygon);
    } else if (polygonType == behind) {
        back.push_back(polygon);
    } else {
        // Corners on the plane go to both pieces, and an edge from one side to the other adds its
        // crossing to both. With two corners in front and then two behind, f becomes v0, v1, c, c'
        // and b becomes c, v2, v3, c'.
        std::vector<glm::dvec3> f, b;
        const std::size_t n = polygon.vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const glm::dvec3& vi = polygon.vertices[i];
            const glm::dvec3& vj = polygon.vertices[j];
            if (types[i] != behind) f.push_back(vi);
            if (types[i] != inFront) b.push_back(vi);
            if ((types[i] | types[j]) == spanning) {
                // The ends lie on opposite sides by more than the tolerance, so the divisor is not
                // zero. Signed distances 1 and -3 give s = -1 / -4 = 0.25.
                const double s = (plane.w - glm::dot(plane.normal, vi)) / glm::dot(plane.normal, vj - vi);
                const glm::dvec3 crossing = vi + (vj - vi) * s;
                f.push_back(crossing);
                b.push_back(crossing);
            }
        }
        // Pieces keep the plane of the whole polygon instead of one fitted to their rounded
        // corners; fewer than three corners bound no area and are dropped.
        if (f.size() >= 3) front.push_back({f, polygon.plane});
        if (b.size() >= 3) back.push_back({b, polygon.plane});
    }
}

class Tree {
public:
    Tree() : nodes_(1) {}

    // Can be called again on a filled tree: nodes that have a plane keep it, and new polygons sort
    // down past them. A new node takes the plane of the first polygon in its list.
    void build(const std::vector<CsgPolygon>& polygons)
    {
        std::vector<std::pair<std::int32_t, std::vector<CsgPolygon>>> stack{{0, polygons}};
        while (!stack.empty()) {
            auto [index, list] = stack.back();
            stack.pop_back();
            if (list.empty()) continue;
            Node& node = nodes_[std::size_t(index)];
            if (!node.hasPlane) node.plane = list.front().plane, node.hasPlane = true;
            const CsgPlane plane = node.plane;
            std::vector<CsgPolygon> coplanar, front, back;
            for (const auto& polygon : list) splitPolygon(plane, polygon, coplanar, coplanar, front, back);
            auto& own = nodes_[std::size_t(index)].polygons;
            own.insert(own.end(), coplanar.begin(), coplanar.end());
            for (auto [list2, child] : {std::pair{&front, &Node::front}, std::pair{&back, &Node::back}}) {
                if (list2->empty()) continue;
                // Nodes are looked up by index again here because emplace_back may move them,
                // which would leave `node` and `own` dangling.
                if (nodes_[std::size_t(index)].*child < 0) {
                    nodes_[std::size_t(index)].*child = std::int32_t(nodes_.size());
                    nodes_.emplace_back();
                }
                stack.emplace_back(nodes_[std::size_t(index)].*child, *list2);
            }
        }
    }

    // Returns the parts of the polygons outside this tree's solid. A root without a plane, as in
    // an empty tree, returns the input whole.
    std::vector<CsgPolygon> clipPolygons(const std::vector<CsgPolygon>& polygons) const
    {
        std::vector<CsgPolygon> result;
        std::vector<std::pair<std::int32_t, std::vector<CsgPolygon>>> stack{{0, polygons}};
        while (!stack.empty()) {
            auto [index, list] = stack.back();
            stack.pop_back();
            const Node& node = nodes_[std::size_t(index)];
            if (!node.hasPlane) {
                result.insert(result.end(), list.begin(), list.end());
                continue;
            }
            std::vector<CsgPolygon> front, back;
            for (const auto& polygon : list) splitPolygon(node.plane, polygon, front, back, front, back);
            if (node.front >= 0)
                stack.emplace_back(node.front, front);
            else
                result.insert(result.end(), front.begin(), front.end());
            // Behind a plane with no back child is inside the solid, so those pieces are dropped.
            if (node.back >= 0) stack.emplace_back(node.back, back);
        }
        return result;
    }

    // Replaces the polygons but leaves planes and children alone, so this tree can still clip
    // others as the same solid.
    void clipTo(const Tree& other)
    {
        for (auto& node : nodes_) node.polygons = other.clipPolygons(node.polygons);
    }

    // Swaps inside and outside. Corner order, planes and children must change together, or
    // windings would disagree with normals and clipping would keep the wrong side.
    void invert()
    {
        for (auto& node : nodes_) {
            for (auto& polygon : node.polygons) {
                std::reverse(polygon.vertices.begin(), polygon.vertices.end());
                polygon.plane.normal = -polygon.plane.normal;
                polygon.plane.w = -polygon.plane.w;
            }
            node.plane.normal = -node.plane.normal;
            node.plane.w = -node.plane.w;
            std::swap(node.front, node.back);
        }
    }

    std::vector<CsgPolygon> allPolygons() const
    {
        std::vector<CsgPolygon> all;
        for (const auto& node : nodes_) all.insert(all.end(), node.polygons.begin(), node.polygons.end());
        return all;
    }

private:
    std::vector<Node> nodes_;
};

inline std::vector<CsgPolygon> meshPolygons(const MeshGeom& mesh, const glm::dvec3& centre)
{
    std::vector<CsgPolygon> polygons;
    for (const auto& face : mesh.faces) {
        std::vector<glm::dvec3> points;
        for (std::int32_t c : face) points.push_back(mesh.verts[std::size_t(c)] - centre);
        CsgPlane plane;
        if (!CsgPlane::fromPoints(points, plane)) continue;
        const std::size_t n = points.size();
        // A face stays whole if its corners lie within 1e-6 of its plane and it has no reflex
        // corner. In an L shape, the turn from (-1,0) to (0,1) has cross product -1 against the
        // normal, so the face is triangulated.
        bool planarConvex = true;
        for (std::size_t i = 0; i < n && planarConvex; ++i) {
            const glm::dvec3 e1 = points[(i + 1) % n] - points[i], e2 = points[(i + 2) % n] - points[(i + 1) % n];
            planarConvex = std::abs(glm::dot(plane.normal, points[i]) - plane.w) < 1e-6 &&
                           glm::dot(glm::cross(e1, e2), plane.normal) >= -1e-12;
        }
        if (planarConvex) {
            polygons.push_back({points, plane});
            continue;
        }
        const auto triangles = triangulatePolygon3d(points, plane.normal);
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            std::vector<glm::dvec3> corners{points[triangles[t]], points[triangles[t + 1]], points[triangles[t + 2]]};
            CsgPlane own;
            if (CsgPlane::fromPoints(corners, own)) polygons.push_back({corners, own});
        }
    }
    return polygons;
}

// The welded polygons of the boolean before its clean-up.
inline MeshGeom booleanPolygonSoupTreeByTree(const MeshGeom& a, const MeshGeom& b, int op)
{
    glm::dvec3 centre(0.0);
    for (const auto& v : a.verts) centre += v;
    for (const auto& v : b.verts) centre += v;
    if (!a.verts.empty() || !b.verts.empty()) centre /= double(a.verts.size() + b.verts.size());
    const auto pa = meshPolygons(a, centre);
    // Without polygons in the first operand, difference and intersection are empty; a union still
    // has the second to return.
    if (pa.empty() && op != 0) return {};
    Tree ta, tb;
    ta.build(pa);
    tb.build(meshPolygons(b, centre));
    if (op == 0) {
        // The second clip of tb, done while inverted, removes its polygons that share a plane and
        // facing with ta's, so a common side is not kept twice.
        ta.clipTo(tb), tb.clipTo(ta), tb.invert(), tb.clipTo(ta), tb.invert(), ta.build(tb.allPolygons());
    } else if (op == 1) {
        // The difference is the complement of (complement of a) united with b, hence the union's
        // steps between two inversions of ta.
        ta.invert(), ta.clipTo(tb), tb.clipTo(ta), tb.invert(), tb.clipTo(ta), tb.invert();
        ta.build(tb.allPolygons()), ta.invert();
    } else {
        // Any other code intersects, as the complement of the two complements' union.
        ta.invert(), tb.clipTo(ta), tb.invert(), ta.clipTo(tb), tb.clipTo(ta), ta.build(tb.allPolygons());
        ta.invert();
    }
    MeshGeom result;
    std::map<std::array<long long, 3>, std::int32_t> weld;
    const auto grid = [](double x) { return (long long)std::llround(x * 1e6); };
    for (const auto& polygon : ta.allPolygons()) {
        std::vector<std::int32_t> face;
        for (const auto& p : polygon.vertices) {
            // Corners rounding to the same 1e-6 cell share a vertex, and the first one met gives
            // its position. The centre is added back only after the lookup.
            const auto [it, added] =
                weld.try_emplace({grid(p.x), grid(p.y), grid(p.z)}, std::int32_t(result.verts.size()));
            if (added) result.verts.push_back(p + centre);
            if (face.empty() || face.back() != it->second) face.push_back(it->second);
        }
        while (face.size() >= 2 && face.back() == face.front()) face.pop_back();
        if (face.size() >= 3) result.faces.push_back(std::move(face));
    }
    return result;
}

}  // namespace zelt::reference
