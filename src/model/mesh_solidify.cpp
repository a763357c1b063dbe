/*
 * Thickens a mesh or subdivides it, rewriting its vertex and face lists in place. Both kernels
 * match neighbouring faces through edgeKeyOf, which gives the two directions of an edge one key,
 * and both append new vertices in blocks, so a new index is an old one plus an offset. Thickening
 * is a single pass with normals taken beforehand. Subdivision runs level by level: it numbers the
 * edges in an EdgeTable, computes points from the old positions, and replaces the mesh only once
 * the new one is complete.
 */
#include "model/mesh_solidify.h"

#include <algorithm>
#include <unordered_map>

#include "model/mesh_polygon.h"

namespace zelt {

namespace {

// The smaller index goes into the high half, so (7, 3) and (3, 7) both give 3 << 32 | 7.
std::uint64_t edgeKeyOf(std::int32_t a, std::int32_t b)
{
    if (b < a) std::swap(a, b);
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

// The undirected edges of one subdivision level, numbered as first met (faces, then loose edges).
struct EdgeTable {
    std::unordered_map<std::uint64_t, std::int32_t> index;
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    std::vector<std::vector<std::int32_t>> edgeFaces;

    // The three members grow together: the number stored for a new key is edges.size() before the
    // append, which is the slot that both vectors then fill.
    std::int32_t indexOf(std::int32_t a, std::int32_t b)
    {
        const auto [it, added] = index.try_emplace(edgeKeyOf(a, b), std::int32_t(edges.size()));
        if (added) {
            edges.emplace_back(a, b);
            edgeFaces.emplace_back();
        }
        return it->second;
    }
};

// New vertices are laid out as V old ones, E edge points, then F face points. A lone quad {0, 1,
// 2, 3} gets edge points 4 to 7 and face point 8, and its first new face is {0, 4, 8, 7}.
void subdivideOnce(MeshGeom& mesh, bool smooth)
{
    const std::size_t V = mesh.verts.size(), F = mesh.faces.size();
    const auto& P = mesh.verts;
    std::vector<glm::dvec3> facePoint(F, glm::dvec3(0.0));
    for (std::size_t f = 0; f < F; ++f) {
        for (std::int32_t c : mesh.faces[f]) facePoint[f] += P[std::size_t(c)];
        // A face without corners keeps a point at the origin; the slot must exist so that V + E +
        // f holds for later faces.
        if (!mesh.faces[f].empty()) facePoint[f] /= double(mesh.faces[f].size());
    }
    EdgeTable table;
    for (std::size_t f = 0; f < F; ++f) {
        const auto& face = mesh.faces[f];
        for (std::size_t j = 0; j < face.size(); ++j)
            table.edgeFaces[std::size_t(table.indexOf(face[j], face[(j + 1) % face.size()]))].push_back(
                std::int32_t(f));
    }
    std::vector<std::int32_t> looseIndex;
    for (const auto& [a, b] : mesh.edges) looseIndex.push_back(table.indexOf(a, b));
    const std::size_t E = table.edges.size();

    const auto midpoint = [&](std::size_t e) {
        return (P[std::size_t(table.edges[e].first)] + P[std::size_t(table.edges[e].second)]) / 2.0;
    };
    std::vector<glm::dvec3> edgePoint(E);
    for (std::size_t e = 0; e < E; ++e) {
        const auto& around = table.edgeFaces[e];
        edgePoint[e] = smooth && around.size() == 2
                           ? (P[std::size_t(table.edges[e].first)] + P[std::size_t(table.edges[e].second)] +
                              facePoint[std::size_t(around[0])] + facePoint[std::size_t(around[1])]) /
                                 4.0
                           : midpoint(e);
    }

    std::vector<glm::dvec3> next(P.begin(), P.end());
    if (smooth) {
        std::vector<std::vector<std::int32_t>> vertexEdges(V), vertexFaces(V);
        for (std::size_t e = 0; e < E; ++e) {
            vertexEdges[std::size_t(table.edges[e].first)].push_back(std::int32_t(e));
            vertexEdges[std::size_t(table.edges[e].second)].push_back(std::int32_t(e));
        }
        for (std::size_t f = 0; f < F; ++f)
            for (std::int32_t c : mesh.faces[f]) vertexFaces[std::size_t(c)].push_back(std::int32_t(f));
        for (std::size_t v = 0; v < V; ++v) {
            if (vertexFaces[v].empty()) continue;
            // Edges with any number of face uses but two, loose edges included. With one such
            // edge, or more than two, the vertex keeps its position.
            std::vector<std::int32_t> border;
            for (std::int32_t e : vertexEdges[v])
                if (table.edgeFaces[std::size_t(e)].size() != 2) border.push_back(e);
            if (border.size() == 2) {
                next[v] = (midpoint(std::size_t(border[0])) + midpoint(std::size_t(border[1])) + 6.0 * P[v]) / 8.0;
            } else if (border.empty()) {
                const double n = double(vertexEdges[v].size());
                glm::dvec3 q(0.0), r(0.0);
                for (std::int32_t f : vertexFaces[v]) q += facePoint[std::size_t(f)];
                for (std::int32_t e : vertexEdges[v]) r += midpoint(std::size_t(e));
                q /= double(vertexFaces[v].size());
                r /= n;
                // With n = 3, as at a cube's corner, the old position drops out and leaves (q +
                // 2r) / 3; with n = 4 it weighs a quarter.
                next[v] = (q + 2.0 * r + (n - 3.0) * P[v]) / n;
            }
        }
    }

    MeshGeom out;
    out.verts = std::move(next);
    out.verts.insert(out.verts.end(), edgePoint.begin(), edgePoint.end());
    out.verts.insert(out.verts.end(), facePoint.begin(), facePoint.end());
    const auto edgeVertex = [&](std::int32_t a, std::int32_t b) {
        return std::int32_t(V) + table.index.at(edgeKeyOf(a, b));
    };
    out.faces.reserve(F * 4);
    for (std::size_t f = 0; f < F; ++f) {
        const auto& face = mesh.faces[f];
        const std::size_t n = face.size();
        for (std::size_t j = 0; j < n; ++j) {
            const std::int32_t c = face[j], d = face[(j + 1) % n], p = face[(j + n - 1) % n];
            out.faces.push_back({c, edgeVertex(c, d), std::int32_t(V + E + f), edgeVertex(p, c)});
        }
    }
    for (std::size_t i = 0; i < mesh.edges.size(); ++i) {
        const std::int32_t m = std::int32_t(V) + looseIndex[i];
        out.edges.emplace_back(mesh.edges[i].first, m);
        out.edges.emplace_back(m, mesh.edges[i].second);
    }
    mesh = std::move(out);
}

}  // namespace

void solidifyMesh(MeshGeom& mesh, double t, double off, bool rim)
{
    if (mesh.faces.empty()) return;
    const std::int32_t V = std::int32_t(mesh.verts.size());
    const std::vector<glm::dvec3> normals = vertexNormals(mesh);
    // outer - inner is t for any off. With t = 0.1, off = -1 gives inner -0.1 and outer 0, so the
    // surface stays put; off = 0 gives -0.05 and 0.05.
    const double inner = t * (off - 1.0) / 2.0, outer = t * (off + 1.0) / 2.0;
    mesh.verts.reserve(std::size_t(V) * 2);
    for (std::int32_t i = 0; i < V; ++i) {
        // Copied because slot i is overwritten below; the inner copy of vertex i lands at V + i.
        const glm::dvec3 p = mesh.verts[std::size_t(i)];
        mesh.verts.push_back(p + normals[std::size_t(i)] * inner);
        mesh.verts[std::size_t(i)] = p + normals[std::size_t(i)] * outer;
    }
    std::unordered_map<std::uint64_t, int> uses;
    for (const auto& face : mesh.faces)
        for (std::size_t j = 0; j < face.size(); ++j) ++uses[edgeKeyOf(face[j], face[(j + 1) % face.size()])];
    const std::size_t F = mesh.faces.size();
    for (std::size_t f = 0; f < F; ++f) {
        // Copied because push_back on mesh.faces may move the faces that a reference would point
        // into.
        const std::vector<std::int32_t> face = mesh.faces[f];
        std::vector<std::int32_t> innerFace(face.rbegin(), face.rend());
        for (auto& c : innerFace) c += V;
        mesh.faces.push_back(std::move(innerFace));
        if (!rim) continue;
        for (std::size_t j = 0; j < face.size(); ++j) {
            const std::int32_t a = face[j], b = face[(j + 1) % face.size()];
            // A key used once is an open border. The quad runs from b to a where the outer face
            // runs from a to b, which keeps the winding consistent. Edges with more uses get no
            // quad.
            if (uses[edgeKeyOf(a, b)] == 1) mesh.faces.push_back({V + a, V + b, b, a});
        }
    }
    mesh.edges.clear();
}

void subdivideMesh(MeshGeom& mesh, int levels, bool smooth)
{
    // Each level turns one quad into four, so four levels make 256 faces of it.
    levels = std::clamp(levels, 0, 4);
    for (int level = 0; level < levels; ++level) subdivideOnce(mesh, smooth);
}

}  // namespace zelt
