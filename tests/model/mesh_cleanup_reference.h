/*
 * Cleans up polygon meshes in three independent ways: merging coplanar neighbours pair by pair,
 * inserting vertices that lie on other faces' edges, and merging whole coplanar regions at once.
 * Both merges find neighbours through directed edges: a face with edge a to b meets the one with b
 * to a, so faces must be wound consistently and share vertex indices. Both finish with
 * dropCollinearVertices, after the matching that relies on shared corners. Scan order decides
 * which faces merge and where they end up in the list.
 */
#pragma once
// The polygon clean-up as first written, kept as the tests' reference: each merge pass rebuilds the map of every
// edge and rescans from face 0, and each edge tests every vertex for a T-junction. The kernel must give the
// same faces in the same order.
#include <algorithm>
#include <cmath>
#include <map>

#include <glm/geometric.hpp>

#include "model/mesh_cleanup.h"
#include "model/mesh_polygon.h"

namespace zelt::reference {

using Directed = std::pair<std::int32_t, std::int32_t>;

// A face with no usable area gets the zero normal, whose dot product with any other is 0, so it
// fails the coplanarity test in mergeOnce.
inline glm::dvec3 unitFaceNormal(const MeshGeom& mesh, const std::vector<std::int32_t>& face)
{
    const glm::dvec3 n = faceNormal(mesh, face);
    const double length = glm::length(n);
    return length > 1e-18 ? n / length : glm::dvec3(0.0);
}

// Takes the list by value because sorting must not disturb the caller's corner order.
inline bool hasRepeat(std::vector<std::int32_t> list)
{
    std::sort(list.begin(), list.end());
    return std::adjacent_find(list.begin(), list.end()) != list.end();
}

// One merge of the first mergeable pair in scan order; false when there is none.
inline bool mergeOnce(MeshGeom& mesh)
{
    // If two faces have the same directed edge, the later one replaces the earlier in the map.
    std::map<Directed, std::size_t> edgeFace;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const auto& face = mesh.faces[f];
        for (std::size_t i = 0; i < face.size(); ++i) edgeFace[{face[i], face[(i + 1) % face.size()]}] = f;
    }
    const auto faceAcross = [&](std::int32_t from, std::int32_t to) -> long {
        const auto it = edgeFace.find({to, from});
        return it == edgeFace.end() ? -1 : long(it->second);
    };
    for (std::size_t b = 0; b < mesh.faces.size(); ++b) {
        const auto& fb = mesh.faces[b];
        const std::size_t nbCorners = fb.size();
        if (nbCorners == 0) continue;
        const glm::dvec3 nb = unitFaceNormal(mesh, fb);
        for (std::size_t e = 0; e < nbCorners; ++e) {
            const long across = faceAcross(fb[e], fb[(e + 1) % nbCorners]);
            if (across < 0 || std::size_t(across) == b) continue;
            const std::size_t w = std::size_t(across);
            const auto& fw = mesh.faces[w];
            const glm::dvec3 nw = unitFaceNormal(mesh, fw);
            // Written as negated comparisons so that a NaN from bad coordinates rejects the pair.
            if (!(glm::dot(nb, nw) >= 0.999999999) ||
                !(std::abs(glm::dot(mesh.verts[std::size_t(fw[0])] - mesh.verts[std::size_t(fb[0])], nb)) <= 1e-7))
                continue;
            std::vector<bool> marked(nbCorners);
            std::size_t k = 0;
            for (std::size_t i = 0; i < nbCorners; ++i) {
                marked[i] = faceAcross(fb[i], fb[(i + 1) % nbCorners]) == long(w);
                k += marked[i];
            }
            // One of the faces would have no edge left outside the shared run, so there is no
            // outline to join.
            if (k == 0 || k >= nbCorners || k >= fw.size()) continue;
            // The shared edges must form one unbroken run, counted cyclically. Marks 1,0,0,1 have
            // a single start at index 3, since index 0 follows a marked edge; two runs would
            // enclose a gap.
            std::size_t runStarts = 0, start = 0;
            for (std::size_t i = 0; i < nbCorners; ++i)
                if (marked[i] && !marked[(i + nbCorners - 1) % nbCorners]) ++runStarts, start = i;
            if (runStarts != 1) continue;
            const std::int32_t s = fb[start], end = fb[(start + k) % nbCorners];
            std::vector<std::int32_t> merged;
            // Takes b's corners from the end of the run round to its start, then w's corners after
            // the start up to the end. For b = 0 1 2 3 and w = 2 1 4 5, sharing edge 1-2, this
            // gives 2 3 0 1 and then 4 5.
            for (std::size_t j = 0; j < nbCorners - k + 1; ++j) merged.push_back(fb[(start + k + j) % nbCorners]);
            const auto sInW = std::find(fw.begin(), fw.end(), s);
            if (sInW == fw.end()) continue;
            const std::size_t sAt = std::size_t(sInW - fw.begin());
            for (std::size_t j = 1; j < fw.size(); ++j) {
                const std::int32_t c = fw[(sAt + j) % fw.size()];
                if (c == end) break;
                merged.push_back(c);
            }
            // A repeated corner means the joined outline touches itself, so this pair is left
            // apart.
            if (hasRepeat(merged)) continue;
            mesh.faces[b] = std::move(merged);
            // Erasing shifts the later faces down, which makes the edge map and the face
            // references stale; the function therefore returns at once and the next call starts
            // afresh.
            mesh.faces.erase(mesh.faces.begin() + long(w));
            return true;
        }
    }
    return false;
}

inline void mergeCoplanarFacesPassByPass(MeshGeom& mesh)
{
    for (int merges = 0; merges < 100000 && mergeOnce(mesh); ++merges) {
    }
    dropCollinearVertices(mesh);
}

// Splits edges at existing vertices within `tol` of them. An edge from x = 0 to x = 4 with
// vertices at 3 and 1 finds s = 0.75 and 0.25, sorts them and emits the start, 1, 3. Positions are
// not changed.
inline void insertTJunctionVerticesEveryVertex(MeshGeom& mesh, double tol)
{
    for (auto& face : mesh.faces) {
        std::vector<std::int32_t> out;
        for (std::size_t i = 0; i < face.size(); ++i) {
            const std::int32_t a = face[i], b = face[(i + 1) % face.size()];
            out.push_back(a);
            const glm::dvec3 pa = mesh.verts[std::size_t(a)], pb = mesh.verts[std::size_t(b)];
            const glm::dvec3 d = pb - pa;
            const double length2 = glm::dot(d, d);
            // An edge of almost no length keeps its start corner but is not searched, which avoids
            // dividing by a vanishing length2.
            if (length2 < 1e-24) continue;
            const glm::dvec3 lo = glm::min(pa, pb) - tol, hi = glm::max(pa, pb) + tol;
            std::vector<std::pair<double, std::int32_t>> found;
            for (std::size_t j = 0; j < mesh.verts.size(); ++j) {
                if (std::int32_t(j) == a || std::int32_t(j) == b) continue;
                const glm::dvec3& p = mesh.verts[j];
                if (p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z) continue;
                const double s = glm::dot(p - pa, d) / length2;
                // Leaves out vertices level with the ends, such as a second vertex at the same
                // position as a corner.
                if (!(s > 1e-9 && s < 0.999999999)) continue;
                if (glm::distance(p, pa + d * s) <= tol) found.emplace_back(s, std::int32_t(j));
            }
            std::sort(found.begin(), found.end());
            for (const auto& [s, j] : found) out.push_back(j);
        }
        face = std::move(out);
    }
}

// The region merge as first written: a node map of every directed edge, a list of members per region and a node
// map per region's boundary.
inline void mergeCoplanarRegionsWithNodeMaps(MeshGeom& mesh, std::vector<std::int32_t>* groups, double minCos,
                                             double maxDistance)
{
    const std::size_t F = mesh.faces.size();
    if (F < 2) return;
    // Faces beyond the end of a shorter group list count as group 0.
    if (groups) groups->resize(F, 0);
    const auto groupOf = [&](std::size_t f) { return groups ? (*groups)[f] : 0; };
    std::vector<glm::dvec3> normals(F);
    std::map<Directed, std::size_t> edgeFace;
    for (std::size_t f = 0; f < F; ++f) {
        const auto& face = mesh.faces[f];
        normals[f] = unitFaceNormal(mesh, face);
        for (std::size_t i = 0; i < face.size(); ++i) edgeFace[{face[i], face[(i + 1) % face.size()]}] = f;
    }
    std::vector<long> regionOf(F, -1);
    std::vector<std::vector<std::size_t>> regions;
    for (std::size_t seed = 0; seed < F; ++seed) {
        if (regionOf[seed] >= 0) continue;
        const long region = long(regions.size());
        regions.emplace_back();
        regionOf[seed] = region;
        // Candidates are compared with the seed's normal and plane, not their neighbour's, so a
        // gentle curve cannot drift into one region. If minCos allows 1 degree and successive
        // faces tilt by 0.6, the second joins at 0.6 and the third, at 1.2, does not.
        const glm::dvec3 n = normals[seed];
        // Reads the first corner, so faces must not be empty.
        const glm::dvec3 p0 = mesh.verts[std::size_t(mesh.faces[seed][0])];
        std::vector<std::size_t> stack{seed};
        while (!stack.empty()) {
            const std::size_t q = stack.back();
            stack.pop_back();
            regions.back().push_back(q);
            // A seed with the zero normal stays alone in its region.
            if (!(glm::length(n) > 0.5)) continue;
            const auto& face = mesh.faces[q];
            for (std::size_t i = 0; i < face.size(); ++i) {
                const auto it = edgeFace.find({face[(i + 1) % face.size()], face[i]});
                if (it == edgeFace.end()) continue;
                const std::size_t other = it->second;
                if (regionOf[other] >= 0 || groupOf(other) != groupOf(seed) || !(glm::dot(normals[other], n) >= minCos))
                    continue;
                bool near = true;
                for (std::int32_t c : mesh.faces[other])
                    near = near && std::abs(glm::dot(mesh.verts[std::size_t(c)] - p0, n)) <= maxDistance;
                if (!near) continue;
                // Marked when pushed rather than when popped, so that a face reached from two
                // neighbours joins once.
                regionOf[other] = region;
                stack.push_back(other);
            }
        }
    }
    std::vector<std::vector<std::int32_t>> faces;
    std::vector<std::int32_t> outGroups;
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const auto& members = regions[r];
        std::map<std::int32_t, std::int32_t> nextOf;
        std::size_t boundary = 0;
        std::int32_t first = -1;
        bool failed = false;
        for (std::size_t f : members) {
            const auto& face = mesh.faces[f];
            for (std::size_t i = 0; i < face.size() && !failed; ++i) {
                const std::int32_t a = face[i], b = face[(i + 1) % face.size()];
                const auto it = edgeFace.find({b, a});
                if (it != edgeFace.end() && regionOf[it->second] == long(r)) continue;
                // A second boundary edge leaving the same corner means the outline touches itself
                // there, and no single walk could follow it.
                if (!nextOf.emplace(a, b).second) failed = true;
                if (first < 0) first = a;
                ++boundary;
            }
        }
        std::vector<std::int32_t> walk;
        if (!failed && boundary > 0) {
            std::int32_t at = first;
            do {
                walk.push_back(at);
                const auto it = nextOf.find(at);
                // The size limit ends a walk that falls into a cycle without coming back to
                // `first`.
                if (it == nextOf.end() || walk.size() > boundary) {
                    failed = true;
                    break;
                }
                at = it->second;
            } while (at != first);
        }
        // The walk must use up the whole boundary, which rules out holes. Eight quads around an
        // empty middle have 12 outer and 4 inner edges; a walk covers one loop, not all 16, so the
        // quads stay separate.
        if (members.size() > 1 && !failed && boundary > 0 && walk.size() == boundary && walk.size() >= 3) {
            faces.push_back(std::move(walk));
            outGroups.push_back(groupOf(members[0]));
        } else {
            // Faces of an unmerged region are copied unchanged, in the order the fill reached
            // them, with their groups kept in step.
            for (std::size_t f : members) faces.push_back(mesh.faces[f]), outGroups.push_back(groupOf(f));
        }
    }
    mesh.faces = std::move(faces);
    if (groups) *groups = std::move(outGroups);
    dropCollinearVertices(mesh);
}

}  // namespace zelt::reference
