/*
 * Welds near vertices and builds mirrored and repeated copies of a mesh in place. Each operation
 * appends or renumbers vertices first and then carries faces and edges over by an index map or a
 * base offset, so corner indices must be valid on entry. The copying functions take the original
 * counts or a snapshot beforehand, so that they do not copy their own output. The array ends in
 * the weld, whereas the mirror shares vertices near its plane as it goes.
 */
#include "model/mesh_copies.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "model/mesh_cells.h"

namespace zelt {

using namespace mesh_cells;

namespace {

std::vector<std::int32_t> mappedFace(const std::vector<std::int32_t>& face, const std::vector<std::int32_t>& map)
{
    std::vector<std::int32_t> out;
    out.reserve(face.size());
    mapFace(face, map, out);
    return out;
}

}  // namespace

void MeshGeom::mergeByDistance(double d)
{
    // Written as a negation so that a NaN distance returns here too.
    if (verts.empty() || !(d > 0)) return;
    d = std::max(d, 1e-9);
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> grid;
    std::vector<glm::dvec3> kept;
    std::vector<std::int32_t> map(verts.size());
    for (std::size_t i = 0; i < verts.size(); ++i) {
        const glm::dvec3& p = verts[i];
        // Cells are as wide as the merge distance, so a kept vertex within d lies in this cell or
        // one of its 26 neighbours.
        const std::int64_t cx = cellCoordinate(std::floor(p.x / d)), cy = cellCoordinate(std::floor(p.y / d)),
                           cz = cellCoordinate(std::floor(p.z / d));
        std::int32_t found = -1;
        for (int ox = -1; ox <= 1 && found < 0; ++ox)
            for (int oy = -1; oy <= 1 && found < 0; ++oy)
                for (int oz = -1; oz <= 1 && found < 0; ++oz) {
                    const auto cell = grid.find(cellKey(cx + ox, cy + oy, cz + oz));
                    if (cell == grid.end()) continue;
                    for (std::int32_t k : cell->second)
                        if (glm::distance(kept[std::size_t(k)], p) <= d) {
                            found = k;
                            break;
                        }
                }
        if (found < 0) {
            found = std::int32_t(kept.size());
            // The first vertex of a group keeps its exact position; later ones are mapped to it
            // without averaging.
            kept.push_back(p);
            grid[cellKey(cx, cy, cz)].push_back(found);
        }
        map[i] = found;
    }
    std::vector<std::vector<std::int32_t>> keptFaces;
    for (const auto& face : faces) {
        auto mapped = mappedFace(face, map);
        // Faces left with fewer than three corners vanish, but their vertices stay in the mesh.
        if (mapped.size() >= 3) keptFaces.push_back(std::move(mapped));
    }
    verts = std::move(kept);
    faces = std::move(keptFaces);
    mapEdges(*this, map);
}

void mirrorMesh(MeshGeom& mesh, const ModifierFrame& frame, int axis, double merge)
{
    if (axis < 0 || axis > 2) return;
    const glm::dvec3 normal = frame.axes[axis];
    const std::size_t vertexCount = mesh.verts.size(), faceCount = mesh.faces.size(), edgeCount = mesh.edges.size();
    std::vector<std::int32_t> map(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        // A copy, because the push_back below may move the vertex storage.
        const glm::dvec3 p = mesh.verts[i];
        const double s = glm::dot(p - frame.origin, normal);
        // A shared vertex maps to itself and is not pulled onto the plane. A merge of 0 shares
        // vertices exactly on the plane, a negative one shares none.
        if (merge >= std::abs(s)) {
            map[i] = std::int32_t(i);
        } else {
            map[i] = std::int32_t(mesh.verts.size());
            // With a unit normal, a vertex at s = 3 lands at s = -3.
            mesh.verts.push_back(p - 2.0 * s * normal);
        }
    }
    // Room for every copy first: the faces read below stay where they are while the copies are appended.
    mesh.faces.reserve(2 * faceCount);
    for (std::size_t f = 0; f < faceCount; ++f) {
        const std::vector<std::int32_t>& face = mesh.faces[f];
        bool onPlane = true;
        for (std::int32_t c : face) onPlane = onPlane && map[std::size_t(c)] == c;
        // The mirrored face would have the very same corners, lying back to back with this one.
        if (onPlane) continue;
        std::vector<std::int32_t> mirrored;
        mirrored.reserve(face.size());
        // Mirroring flips the winding, so the corners go in reverse to keep the face's outer side
        // outside.
        for (auto it = face.rbegin(); it != face.rend(); ++it) mirrored.push_back(map[std::size_t(*it)]);
        mesh.faces.push_back(std::move(mirrored));
    }
    for (std::size_t e = 0; e < edgeCount; ++e) {
        // The pair is copied because emplace_back may move the edge storage.
        const auto [a, b] = mesh.edges[e];
        if (map[std::size_t(a)] == a && map[std::size_t(b)] == b) continue;
        mesh.edges.emplace_back(map[std::size_t(a)], map[std::size_t(b)]);
    }
}

void arrayMesh(MeshGeom& mesh, const ModifierFrame& frame, int count, const glm::dvec3& offset, bool relative,
               double merge)
{
    count = std::clamp(count, 1, kArrayMaxCount);
    // A count of 1 leaves the mesh untouched, without even the weld.
    if (count < 2 || mesh.verts.empty()) return;
    glm::dvec3 step = offset;
    if (relative) {
        for (int a = 0; a < 3; ++a) {
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            for (const auto& v : mesh.verts) {
                const double t = glm::dot(v - frame.origin, frame.axes[a]);
                lo = std::min(lo, t), hi = std::max(hi, t);
            }
            // The origin cancels out of hi - lo. A factor of 1 on an extent of 2.5 steps by 2.5,
            // so the copies' extents just meet.
            step[a] = offset[a] * (hi - lo);
        }
    }
    const glm::dvec3 worldStep = step.x * frame.axes[0] + step.y * frame.axes[1] + step.z * frame.axes[2];
    const MeshGeom original = mesh;
    for (int m = 1; m < count; ++m) {
        const std::int32_t base = std::int32_t(mesh.verts.size());
        // Multiplying by m rather than adding the step repeatedly keeps rounding from building up
        // over many copies.
        for (const auto& v : original.verts) mesh.verts.push_back(v + double(m) * worldStep);
        for (auto face : original.faces) {
            // With 8 original vertices the second copy has base 16, so corner 3 becomes 19.
            for (auto& c : face) c += base;
            mesh.faces.push_back(std::move(face));
        }
        for (const auto& [a, b] : original.edges) mesh.edges.emplace_back(a + base, b + base);
    }
    // The weld covers the whole mesh, so close vertices within one copy merge as well as those
    // where copies meet.
    if (merge > 0) mesh.mergeByDistance(merge);
}

}  // namespace zelt
