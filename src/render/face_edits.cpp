/*
 * Answers geometric questions about existing faces and edits them by index. Edges are matched to
 * lines or segments by comparing both ends within a tolerance, either way round; for many segments
 * a hash grid narrows the candidates before that exact test. Picking projects each face's corners,
 * triangulates its outline in world space and keeps the smallest depth under the cursor. Results
 * are indices into the caller's list, so they hold only until faces are erased from it.
 */
#include "render/face_edits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "scene/face.h"
#include "scene/line_record.h"
#include "scene/polygon.h"

namespace zelt {
namespace {

// The pairs are unordered: a-b matches c-d and d-c alike. Squared lengths are compared with the
// squared tolerance, which saves the roots.
bool sameEnds(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c, const glm::dvec3& d)
{
    const double t2 = kFaceEdgeTolerance * kFaceEdgeTolerance;
    auto near = [&](const glm::dvec3& p, const glm::dvec3& q) {
        const glm::dvec3 e = p - q;
        return glm::dot(e, e) <= t2;
    };
    return (near(a, c) && near(b, d)) || (near(a, d) && near(b, c));
}

// Segment ends hashed into cells twice the tolerance wide; a lookup visits the neighbouring cells.
struct EndGrid {
    // Two ends within the tolerance differ by at most one cell on each axis, so the 27 cells
    // around a point hold every match. With 0.002 cells, x = 0.0019 lies in cell 0 and x = 0.0021
    // in cell 1, though they are only 0.0002 apart.
    static constexpr double kCell = 2.0 * kFaceEdgeTolerance;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;
    static std::int64_t cellOf(double v) { return std::int64_t(std::floor(v / kCell)); }
    static std::uint64_t key(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        // Each axis gets 21 bits, shifted by 2^20 so that negative cells fit. Cells further out
        // wrap and may share a key with another; that only adds candidates, which the visitor's
        // exact test turns away.
        const std::uint64_t m = (std::uint64_t(1) << 21) - 1;
        return (std::uint64_t(x + (1 << 20)) & m) << 42 | (std::uint64_t(y + (1 << 20)) & m) << 21 |
               (std::uint64_t(z + (1 << 20)) & m);
    }
    void add(const glm::dvec3& p, std::size_t segment) { cells[key(cellOf(p.x), cellOf(p.y), cellOf(p.z))].push_back(segment); }
    template <class Visit>
    bool any(const glm::dvec3& p, Visit&& visit) const
    {
        const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find(key(cx + dx, cy + dy, cz + dz));
                    if (it == cells.end()) continue;
                    for (std::size_t s : it->second)
                        if (visit(s)) return true;
                }
        return false;
    }
};

}  // namespace

std::vector<std::int32_t> faceEdgeLines(const Face& face, const std::vector<LineRecord>& lines)
{
    std::vector<std::int32_t> out;
    const std::size_t n = face.vertices.size();
    if (n < 2) return out;
    for (std::size_t l = 0; l < lines.size(); ++l)
        for (std::size_t i = 0; i < n; ++i)
            if (sameEnds(lines[l].a, lines[l].b, face.vertices[i], face.vertices[(i + 1) % n])) {
                out.push_back(std::int32_t(l));
                break;
            }
    return out;
}

std::vector<std::int32_t> facesCoveredBySegments(const std::vector<Face>& faces, const std::vector<FaceSegment>& segments,
                                                 const std::function<bool(const char* layer)>& locked)
{
    std::vector<std::int32_t> out;
    if (segments.empty()) return out;
    EndGrid grid;
    // Only the first end of each segment goes into the grid, so a lookup has to try both corners
    // of an edge.
    for (std::size_t s = 0; s < segments.size(); ++s) grid.add(segments[s].a, s);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        const std::size_t n = face.vertices.size();
        if (n < 3 || (locked && locked(face.layer))) continue;
        bool all = true;
        // The first edge without a segment ends the walk; one segment may serve several faces.
        for (std::size_t i = 0; i < n && all; ++i) {
            const glm::dvec3& a = face.vertices[i];
            const glm::dvec3& b = face.vertices[(i + 1) % n];
            auto matches = [&](std::size_t s) { return sameEnds(segments[s].a, segments[s].b, a, b); };
            // A segment may run either way: look near both corners of the edge.
            all = grid.any(a, matches) || grid.any(b, matches);
        }
        if (all) out.push_back(std::int32_t(f));
    }
    return out;
}

bool editSelectedFaces(std::vector<Face>& faces, std::vector<std::int32_t>& indices, const FaceEdit& edit)
{
    std::vector<std::int32_t> valid;
    for (std::int32_t i : indices)
        if (i >= 0 && std::size_t(i) < faces.size()) valid.push_back(i);
    if (edit.op == 0) {
        if (valid.empty()) return false;
        // Erasing from the highest index down leaves the lower ones pointing at the same faces:
        // {1, 3, 3} becomes 3, 1. Sorting also brings repeats together, as std::unique needs.
        std::sort(valid.begin(), valid.end(), std::greater<>());
        valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
        for (std::int32_t i : valid) faces.erase(faces.begin() + i);
        indices.clear();
        return true;
    }
    if (edit.op != 1 || edit.layerName.empty()) return false;
    for (std::int32_t i : valid) {
        Face& face = faces[std::size_t(i)];
        // The copy stops one byte short of the array, so a longer name is cut and the last byte
        // stays zero. The colour's fourth channel is left as it was.
        std::memset(face.layer, 0, sizeof face.layer);
        std::strncpy(face.layer, edit.layerName.c_str(), sizeof face.layer - 1);
        face.colour[0] = edit.red;
        face.colour[1] = edit.green;
        face.colour[2] = edit.blue;
    }
    return true;
}

bool cursorDepthInTriangle(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c, double x, double y,
                           double& depth)
{
    auto edge = [&](const glm::dvec3& p, const glm::dvec3& q) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
    const double e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
    // A cursor inside has all edge functions of one sign, whichever the winding; a zero means it
    // lies on an edge's line and rules nothing out. Only mixed signs put it outside.
    const bool hasNeg = e0 < 0 || e1 < 0 || e2 < 0, hasPos = e0 > 0 || e1 > 0 || e2 > 0;
    if (hasNeg && hasPos) return false;
    // Twice the signed area, which equals e0 + e1 + e2, so the weights add up to one. Each corner
    // is weighted by the edge opposite it. For a (0,0,1), b (4,0,1), c (0,4,5) and cursor (1,1),
    // the edges give 4, 8, 4 and the area 16: depth (8*1 + 4*1 + 4*5) / 16 = 2.
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // Seen edge-on the triangle has no area to weigh by: its average depth stands.
    if (std::fabs(area) < 1e-6) depth = (a.z + b.z + c.z) / 3.0;
    else depth = (e1 * a.z + e2 * b.z + e0 * c.z) / area;  // barycentric: each edge function over the area
    return true;
}

bool faceInSlabs(const std::vector<ClipSlab>& slabs, const Face& face, const glm::dvec3& cloudOrigin)
{
    if (slabs.empty()) return true;
    std::vector<glm::vec3> relative;
    relative.reserve(face.vertices.size());
    // Subtracted in doubles first: survey coordinates lose their centimetres as floats.
    for (const glm::dvec3& v : face.vertices) relative.push_back(glm::vec3(v - cloudOrigin));
    return polygonInSlabs(slabs, relative);
}

int pickFaceAt(const std::vector<Face>& faces, double x, double y, const FaceProjector& project,
               const std::function<bool(const Face&)>& skip, double* depthOut)
{
    int best = -1;
    double bestDepth = 1e30;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        if (face.vertices.size() < 3 || (skip && skip(face))) continue;
        std::vector<glm::dvec3> screen(face.vertices.size());
        std::vector<char> ok(face.vertices.size());
        for (std::size_t i = 0; i < face.vertices.size(); ++i) ok[i] = project(face.vertices[i], screen[i]) ? 1 : 0;
        // The triangle indices refer to the face's corners, so they index screen and ok as well.
        const std::vector<std::uint32_t> tri = triangulatePolygon3d(face.vertices, newellNormal(face.vertices));
        for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
            const std::uint32_t i0 = tri[t], i1 = tri[t + 1], i2 = tri[t + 2];
            // A corner that does not project loses only the triangles that use it; the rest of the
            // face can still be hit.
            if (!ok[i0] || !ok[i1] || !ok[i2]) continue;
            double depth = 0.0;
            if (!cursorDepthInTriangle(screen[i0], screen[i1], screen[i2], x, y, depth)) continue;
            // Strictly nearer, so of two faces at equal depth the one earlier in the list wins.
            // The first triangle holding the cursor gives the face's depth, and the others are not
            // tried.
            if (depth < bestDepth) {
                bestDepth = depth;
                best = int(f);
            }
            break;
        }
    }
    if (depthOut) *depthOut = bestDepth;
    return best;
}

}  // namespace zelt
