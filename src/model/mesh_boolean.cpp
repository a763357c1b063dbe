#include "model/mesh_boolean.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <glm/geometric.hpp>

#include "model/mesh_cleanup.h"
#include "scene/polygon.h"

namespace zelt {

namespace {

constexpr int kCoplanar = 0, kFront = 1, kBack = 2, kSpanning = 3;
constexpr double kSplitTolerance = 1e-7;

void flip(CsgPolygon& polygon)
{
    std::reverse(polygon.vertices.begin(), polygon.vertices.end());
    polygon.plane.normal = -polygon.plane.normal;
    polygon.plane.w = -polygon.plane.w;
}

// Files the polygon under the plane's side it lies on, cut in two where it spans the plane. The polygon is
// moved, not copied: a chain-shaped tree passes most polygons through hundreds of nodes.
void splitPolygon(const CsgPlane& plane, CsgPolygon&& polygon, std::vector<CsgPolygon>& coplanarFront,
                  std::vector<CsgPolygon>& coplanarBack, std::vector<CsgPolygon>& front,
                  std::vector<CsgPolygon>& back)
{
    const std::size_t n = polygon.vertices.size();
    int polygonType = 0;
    int fewTypes[32];
    std::vector<int> manyTypes;
    int* types = n <= 32 ? fewTypes : (manyTypes.resize(n), manyTypes.data());
    for (std::size_t i = 0; i < n; ++i) {
        const double t = glm::dot(plane.normal, polygon.vertices[i]) - plane.w;
        types[i] = t < -kSplitTolerance ? kBack : t > kSplitTolerance ? kFront : kCoplanar;
        polygonType |= types[i];
    }
    switch (polygonType) {
    case kCoplanar:
        (glm::dot(plane.normal, polygon.plane.normal) > 0 ? coplanarFront : coplanarBack).push_back(std::move(polygon));
        break;
    case kFront: front.push_back(std::move(polygon)); break;
    case kBack: back.push_back(std::move(polygon)); break;
    default: {
        std::vector<glm::dvec3> f, b;
        f.reserve(n + 2), b.reserve(n + 2);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const glm::dvec3& vi = polygon.vertices[i];
            const glm::dvec3& vj = polygon.vertices[j];
            if (types[i] != kBack) f.push_back(vi);
            if (types[i] != kFront) b.push_back(vi);
            if ((types[i] | types[j]) == kSpanning) {
                const double s = (plane.w - glm::dot(plane.normal, vi)) / glm::dot(plane.normal, vj - vi);
                const glm::dvec3 crossing = vi + (vj - vi) * s;
                f.push_back(crossing);
                b.push_back(crossing);
            }
        }
        if (f.size() >= 3) front.push_back({std::move(f), polygon.plane});
        if (b.size() >= 3) back.push_back({std::move(b), polygon.plane});
    }
    }
}

}  // namespace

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
    std::vector<std::pair<std::int32_t, std::vector<CsgPolygon>>> stack;
    stack.emplace_back(0, polygons);
    while (!stack.empty()) {
        auto [index, list] = std::move(stack.back());
        stack.pop_back();
        if (list.empty()) continue;
        if (!nodes_[std::size_t(index)].hasPlane) {
            nodes_[std::size_t(index)].plane = list.front().plane;
            nodes_[std::size_t(index)].hasPlane = true;
        }
        const CsgPlane plane = nodes_[std::size_t(index)].plane;
        std::vector<CsgPolygon> coplanar, front, back;
        for (auto& polygon : list) splitPolygon(plane, std::move(polygon), coplanar, coplanar, front, back);
        auto& own = nodes_[std::size_t(index)].polygons;
        own.insert(own.end(), std::make_move_iterator(coplanar.begin()), std::make_move_iterator(coplanar.end()));
        if (!front.empty()) {
            if (nodes_[std::size_t(index)].front < 0) {
                nodes_[std::size_t(index)].front = std::int32_t(nodes_.size());
                nodes_.emplace_back();
            }
            stack.emplace_back(nodes_[std::size_t(index)].front, std::move(front));
        }
        if (!back.empty()) {
            if (nodes_[std::size_t(index)].back < 0) {
                nodes_[std::size_t(index)].back = std::int32_t(nodes_.size());
                nodes_.emplace_back();
            }
            stack.emplace_back(nodes_[std::size_t(index)].back, std::move(back));
        }
    }
}

std::vector<CsgPolygon> CsgTree::clipPolygons(std::vector<CsgPolygon> polygons) const
{
    std::vector<CsgPolygon> result;
    std::vector<std::pair<std::int32_t, std::vector<CsgPolygon>>> stack;
    stack.emplace_back(0, std::move(polygons));
    while (!stack.empty()) {
        auto [index, list] = std::move(stack.back());
        stack.pop_back();
        const CsgNode& node = nodes_[std::size_t(index)];
        if (!node.hasPlane) {
            result.insert(result.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
            continue;
        }
        std::vector<CsgPolygon> front, back;
        for (auto& polygon : list) splitPolygon(node.plane, std::move(polygon), front, back, front, back);
        if (node.front >= 0)
            stack.emplace_back(node.front, std::move(front));
        else
            result.insert(result.end(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
        if (node.back >= 0) stack.emplace_back(node.back, std::move(back));
    }
    return result;
}

void CsgTree::clipTo(const CsgTree& other)
{
    for (auto& node : nodes_) node.polygons = other.clipPolygons(std::move(node.polygons));
}

void CsgTree::invert()
{
    for (auto& node : nodes_) {
        for (auto& polygon : node.polygons) flip(polygon);
        node.plane.normal = -node.plane.normal;
        node.plane.w = -node.plane.w;
        std::swap(node.front, node.back);
    }
}

std::vector<CsgPolygon> CsgTree::allPolygons() const
{
    std::vector<CsgPolygon> all;
    for (const auto& node : nodes_) all.insert(all.end(), node.polygons.begin(), node.polygons.end());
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
        bool planarConvex = true;
        for (std::size_t i = 0; i < n && planarConvex; ++i) {
            const glm::dvec3 e1 = points[(i + 1) % n] - points[i], e2 = points[(i + 2) % n] - points[(i + 1) % n];
            planarConvex = std::abs(glm::dot(plane.normal, points[i]) - plane.w) < 1e-6 &&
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
        ta.clipTo(tb), tb.clipTo(ta), tb.invert(), tb.clipTo(ta), tb.invert(), ta.build(tb.allPolygons());
    } else if (op == 1) {
        ta.invert(), ta.clipTo(tb), tb.clipTo(ta), tb.invert(), tb.clipTo(ta), tb.invert();
        ta.build(tb.allPolygons()), ta.invert();
    } else {
        ta.invert(), tb.clipTo(ta), tb.invert(), ta.clipTo(tb), tb.clipTo(ta), ta.build(tb.allPolygons());
        ta.invert();
    }

    MeshGeom result;
    std::map<std::array<long long, 3>, std::int32_t> weld;
    const auto grid = [](double x) { return (long long)std::llround(x * 1e6); };
    for (const auto& polygon : ta.allPolygons()) {
        std::vector<std::int32_t> face;
        for (const auto& p : polygon.vertices) {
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

MeshGeom booleanMesh(const MeshGeom& a, const MeshGeom& b, int op)
{
    MeshGeom result = booleanPolygonSoup(a, b, op);
    insertTJunctionVertices(result, 1e-6);
    mergeCoplanarFaces(result);
    return result;
}

}  // namespace zelt
