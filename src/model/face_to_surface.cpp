/*
 * Turns flat faces into a gridded triangle surface and swaps that surface in for them in the
 * shared scene. gridFacesOnPlane lays outline samples and inner grid nodes in a (u, v) frame;
 * surfaceFromFaces merges near-equal ones, triangulates them with delaunay2d and keeps the
 * triangles inside the outline. collectSignedFaces copies the chosen faces under the faces lock,
 * and replaceFacesWithSurface checks the same signatures again before erasing them and recording
 * one undo step.
 */
#include "model/face_to_surface.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "model/delaunay2d.h"
#include "scene/polygon.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Even-odd test with a ray towards +x. Comparing both ends with > counts a corner shared by two
// edges once and skips horizontal edges, so the division never meets zero. Given the edges of
// several faces together, a spot covered by two of them counts as outside.
bool insideOutline(const std::vector<FaceGridEdge>& edges, double x, double y)
{
    bool inside = false;
    for (const FaceGridEdge& e : edges)
        if ((e.y0 > y) != (e.y1 > y) && x < e.x0 + (y - e.y0) / (e.y1 - e.y0) * (e.x1 - e.x0)) inside = !inside;
    return inside;
}

double segmentDistance2(const FaceGridEdge& e, double x, double y)
{
    const double dx = e.x1 - e.x0, dy = e.y1 - e.y0, s = dx * dx + dy * dy;
    const double t = s <= 1e-18 ? 0.0 : std::clamp(((x - e.x0) * dx + (y - e.y0) * dy) / s, 0.0, 1.0);
    const double px = e.x0 + t * dx - x, py = e.y0 + t * dy - y;
    return px * px + py * py;
}

struct HeightPlane {
    glm::dvec3 point{0.0}, normal{0, 0, 1};
    std::vector<FaceGridEdge> polygon;
};

// Tells whether the indices still name the faces the signatures were taken from, by vertex count
// and first vertex position within 0.001. An empty selection fails. The emptiness check comes
// before vertices[0] is read.
bool signed_(const std::vector<Face>& faces, const std::vector<std::int32_t>& indices,
             const std::vector<FaceSignature>& signatures)
{
    if (indices.empty() || indices.size() != signatures.size()) return false;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const std::int32_t i = indices[k];
        if (i < 0 || std::size_t(i) >= faces.size()) return false;
        const Face& f = faces[std::size_t(i)];
        if (std::int32_t(f.vertices.size()) != signatures[k].vertices || f.vertices.empty()) return false;
        if (glm::length(f.vertices[0] - signatures[k].first) > 0.001) return false;
    }
    return true;
}

}  // namespace

// Returns false when no usable frame or outline can be made. Hitting a size limit still returns
// true, with tooMany set and the points incomplete, so a caller has to check both.
bool gridFacesOnPlane(const std::vector<Face>& faces, const FaceGridFrame& frame, double spacing, std::size_t limit,
                      std::vector<FaceGridPoint>& points, std::vector<FaceGridEdge>& edges, bool& tooMany)
{
    points.clear();
    edges.clear();
    tooMany = false;
    glm::dvec3 firstPoint, firstNormal;
    if (faces.empty() || faces[0].vertices.size() < 3 || !facePlane(faces[0], firstPoint, firstNormal)) return false;
    const bool several = faces.size() > 1;
    glm::dvec3 n, P, d;
    if (several) {
        if (glm::length(frame.normal) < 1e-9) return false;
        n = glm::normalize(frame.normal);
        P = frame.origin;
        d = frame.axis;
    } else {
        n = firstNormal;
        const glm::dvec3 w = glm::length(frame.normal) > 0 ? glm::normalize(frame.normal) : glm::dvec3(0, 0, 1);
        // A single face is gridded in its own plane. The frame's origin and axis are used only if
        // its normal is within about 8 degrees of the face's, in either direction; otherwise the
        // first vertex and first edge take their place.
        if (std::abs(glm::dot(w, n)) < 0.99) {
            P = faces[0].vertices[0];
            d = faces[0].vertices[1] - faces[0].vertices[0];
        } else {
            P = frame.origin;
            d = frame.axis;
        }
    }
    glm::dvec3 u = d - glm::dot(d, n) * n;
    if (glm::length(u) < 1e-9) {
        // The axis ran along the normal and left nothing in the plane, so another is chosen that
        // cannot be nearly parallel to n, or the cross product would vanish too.
        const glm::dvec3 a = std::abs(n.z) < 0.9 ? glm::dvec3(0, 0, 1) : glm::dvec3(1, 0, 0);
        u = glm::cross(n, a);
        if (glm::length(u) < 1e-9) return false;
    }
    u = glm::normalize(u);
    const glm::dvec3 v = glm::normalize(glm::cross(n, u));
    const double h0 = glm::dot(faces[0].vertices[0] - P, n);

    std::vector<glm::dvec2> all;
    std::vector<HeightPlane> planes;
    for (const Face& f : faces) {
        if (f.vertices.size() < 3) continue;
        HeightPlane plane;
        const std::size_t first = edges.size();
        std::vector<glm::dvec2> mapped;
        for (const glm::dvec3& p : f.vertices) mapped.push_back({glm::dot(u, p - P), glm::dot(v, p - P)});
        all.insert(all.end(), mapped.begin(), mapped.end());
        for (std::size_t k = 0; k < mapped.size(); ++k) {
            const glm::dvec2 a = mapped[k], b = mapped[(k + 1) % mapped.size()];
            edges.push_back({a.x, a.y, b.x, b.y});
        }
        // A face without a plane still adds its edges to the outline but offers no height.
        if (several && facePlane(f, plane.point, plane.normal)) {
            plane.polygon.assign(edges.begin() + std::ptrdiff_t(first), edges.end());
            planes.push_back(std::move(plane));
        }
    }
    if (all.empty() || edges.empty()) return false;
    // The lower bound keeps the sampling loops advancing when spacing is zero or negative.
    const double D = std::max(spacing, 0.01);

    auto add = [&](double x, double y, bool outline) {
        if (points.size() >= limit) {
            tooMany = true;
            return false;
        }
        double h = h0;
        if (several && !planes.empty()) {
            const HeightPlane* chosen = nullptr;
            for (const HeightPlane& p : planes)
                if (insideOutline(p.polygon, x, y)) {
                    chosen = &p;
                    break;
                }
            // A point on or just off an outline may fall inside no polygon; it takes the plane of
            // the face whose edge is nearest.
            if (!chosen) {
                double best = 1e300;
                for (const HeightPlane& p : planes)
                    for (const FaceGridEdge& e : p.polygon)
                        if (const double d2 = segmentDistance2(e, x, y); d2 < best) best = d2, chosen = &p;
            }
            const glm::dvec3 q = P + x * u + y * v;
            const double nm = glm::dot(n, chosen->normal);
            // Solves for the h that puts q + h n on the chosen plane: with q at the origin, both
            // normals +z and a plane through (0, 0, 5), h is 5. A plane nearly edge-on to n would
            // give a huge height, so it gets 0.
            h = std::abs(nm) < 1e-6 ? 0.0 : glm::dot(chosen->point - q, chosen->normal) / nm;
        }
        points.push_back({P + x * u + y * v + h * n, x, y, outline});
        return true;
    };
    for (const FaceGridEdge& e : edges) {
        const double L = std::hypot(e.x1 - e.x0, e.y1 - e.y0);
        if (!add(e.x0, e.y0, true)) return true;
        if (L < 1e-9) continue;
        // The far corner is left to the edge that starts there: with D = 1, a length of 2.5 adds
        // samples at 1 and 2, and a length of 2 only at 1.
        for (double s = D; s < L - 1e-9; s += D)
            if (!add(e.x0 + (e.x1 - e.x0) * s / L, e.y0 + (e.y1 - e.y0) * s / L, true)) return true;
    }
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const glm::dvec2& p : all) xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x), ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    // Nodes lie at multiples of D from the frame's origin, not from the box: xmin 2.3 with D 0.5
    // starts at index 4, x = 2.0.
    const std::int64_t i0 = std::int64_t(std::floor(xmin / D)), i1 = std::int64_t(std::ceil(xmax / D));
    const std::int64_t j0 = std::int64_t(std::floor(ymin / D)), j1 = std::int64_t(std::ceil(ymax / D));
    // Multiplied as doubles so that the count itself cannot overflow an integer.
    if (double(j1 - j0 + 1) * double(i1 - i0 + 1) > 4000000.0) {
        tooMany = true;
        return true;
    }
    // Nodes nearer to the outline than 0.35 D are dropped, which avoids thin triangles against the
    // outline samples.
    const double clearance2 = (0.35 * D) * (0.35 * D);
    for (std::int64_t i = i0; i <= i1; ++i)
        for (std::int64_t j = j0; j <= j1; ++j) {
            const double x = double(i) * D, y = double(j) * D;
            if (!insideOutline(edges, x, y)) continue;
            bool near = false;
            for (const FaceGridEdge& e : edges)
                if (segmentDistance2(e, x, y) < clearance2) {
                    near = true;
                    break;
                }
            if (near) continue;
            if (!add(x, y, false)) return true;
        }
    return true;
}

bool surfaceFromFaces(const std::vector<Face>& faces, const FaceGridFrame& frame, bool workPlaneActive, double spacing,
                      double defaultSpacing, Surface3d& out)
{
    std::vector<FaceGridPoint> grid;
    std::vector<FaceGridEdge> edges;
    bool tooMany = false;
    if (!gridFacesOnPlane(faces, frame, spacing, kFaceGridPointLimit, grid, edges, tooMany) || tooMany || grid.size() < 3)
        return false;
    // Points are merged by rounding to cells of 5% of the spacing; with spacing 1, x = 0.02 falls
    // in cell 0. Corners shared by neighbouring faces meet here, and the first one added sets the
    // height.
    const double q = std::max(spacing * 0.05, 1e-4);
    std::unordered_map<std::uint64_t, std::uint32_t> seen;
    PlanePoints plan;
    Surface3d s;
    for (const FaceGridPoint& p : grid) {
        const std::uint64_t key = (std::uint64_t(std::uint32_t(std::llround(p.x / q))) << 32) | std::uint32_t(std::llround(p.y / q));
        if (!seen.emplace(key, std::uint32_t(plan.size())).second) continue;
        // plan and s.vertices grow together, so a triangle's indices fit both.
        plan.push_back({p.x, p.y});
        s.vertices.push_back(p.position);
    }
    if (plan.size() < 3) return false;
    for (const auto& t : delaunay2d(plan)) {
        // delaunay2d fills the convex hull, so triangles across notches and gaps between faces are
        // removed by their centroid.
        const glm::dvec2 c = (plan[t[0]] + plan[t[1]] + plan[t[2]]) / 3.0;
        if (insideOutline(edges, c.x, c.y)) s.triangles.push_back({t[0], t[1], t[2]});
    }
    if (s.triangles.empty()) return false;
    s.rebuildBoundaryEdges();
    s.rgba = {faces[0].colour[0], faces[0].colour[1], faces[0].colour[2], 255};
    if (faces.size() > 1 && workPlaneActive && glm::length(frame.normal) > 1e-9) {
        s.planePoint = frame.origin;
        s.planeNormal = glm::normalize(frame.normal);
    } else {
        facePlane(faces[0], s.planePoint, s.planeNormal);
    }
    s.baseVertices = s.vertices;
    s.gridSpacing = spacing;
    // Kept so that a failed triangulate can be undone by restoring the plain grid.
    const Surface3d gridded = s;
    if (!s.triangulate(defaultSpacing)) s = gridded;
    out = std::move(s);
    return true;
}

// out is emptied even on failure; on success it follows the order of indices, repeats included.
bool collectSignedFaces(VrShared& shared, const std::vector<std::int32_t>& indices,
                        const std::vector<FaceSignature>& signatures, std::vector<Face>& out)
{
    out.clear();
    std::lock_guard lock(shared.facesMutex);
    if (!signed_(shared.faces, indices, signatures)) return false;
    for (std::int32_t i : indices) out.push_back(shared.faces[std::size_t(i)]);
    return true;
}

bool replaceFacesWithSurface(VrShared& shared, UndoHistory& history, const std::vector<std::int32_t>& indices,
                             const std::vector<FaceSignature>& signatures, Surface3d surface)
{
    UndoStep step;
    step.kind = UndoFacesAndSurfaces;
    {
        std::lock_guard lock(shared.facesMutex);
        // The check and the erasing share one lock, so the indices cannot go stale between them.
        if (!signed_(shared.faces, indices, signatures)) return false;
        step.facesBefore = shared.snapshotFacesLocked();
        std::vector<std::int32_t> order = indices;
        // Erased from the highest index down, so the remaining ones stay valid: for {1, 3},
        // removing 1 first would make 3 name the old face 4. Duplicates are dropped, or a second
        // erase would take a neighbour.
        std::sort(order.begin(), order.end(), std::greater<>());
        order.erase(std::unique(order.begin(), order.end()), order.end());
        for (std::int32_t i : order) shared.faces.erase(shared.faces.begin() + i);
        step.facesAfter = shared.snapshotFacesLocked();
    }
    shared.facesRevision.fetch_add(1);
    {
        std::lock_guard lock(shared.surfacesMutex);
        step.surfacesBefore = withoutPreview(shared.surfaces);
        auto firstPreview = std::find_if(shared.surfaces.begin(), shared.surfaces.end(), [](const Surface3d& s) { return s.preview; });
        // Goes in ahead of the first preview surface, or at the end if there is none.
        shared.surfaces.insert(firstPreview, std::move(surface));
        step.surfacesAfter = withoutPreview(shared.surfaces);
    }
    shared.surfacesRevision.fetch_add(1);
    history.pushUndo(std::move(step));
    return true;
}

}  // namespace zelt
