// Re-triangulation of a surface in its plane frame within its own outline, with its break lines.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "model/cocircular_flips.h"
#include "model/constraint_edges.h"
#include "model/delaunay2d.h"
#include "model/outline_index.h"
#include "model/plane_predicates.h"
#include "scene/surface3d.h"

namespace zelt {

namespace {

// Positive when y lies counter-clockwise of x, zero when they are parallel; the crossing step
// below relies on this sign.
double cross2(const glm::dvec2& x, const glm::dvec2& y) { return x.x * y.y - x.y * y.x; }

// Points that round to the same multiple of cell share a key, which is how vertices are merged.
// With a cell of 0.05, x = 0.98 and x = 1.02 both give 20, while 1.03 gives 21, so closeness alone
// does not guarantee a merge.
std::uint64_t mergeKey(const glm::dvec2& p, double cell)
{
    return edgeKey(std::uint32_t(std::llround(p.x / cell)), std::uint32_t(std::llround(p.y / cell)));
}

// Plan distance of p to segment a-b and the clamped parameter of its nearest point.
double segmentDistance(const glm::dvec2& p, const glm::dvec2& a, const glm::dvec2& b, double& tau)
{
    const glm::dvec2 d = b - a;
    const double len2 = glm::dot(d, d);
    // A segment shorter than 1e-9 counts as the point a, which avoids dividing by zero.
    tau = len2 > 1e-18 ? std::clamp(glm::dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
    return glm::length(p - (a + tau * d));
}

}  // namespace

// The result is a right-handed orthonormal frame. A normal of (0, 0, 1) gives u = (0, -1, 0) and v
// = (1, 0, 0), so plane coordinates are not simply x and y even for a level surface.
void Surface3d::planeFrame(glm::dvec3& origin, glm::dvec3& u, glm::dvec3& v, glm::dvec3& n) const
{
    origin = planePoint;
    const double len = glm::length(planeNormal);
    n = len < 1e-12 || !std::isfinite(len) ? glm::dvec3(0, 0, 1) : planeNormal / len;
    // The helper axis must not be nearly parallel to n, or the cross product that gives u would
    // vanish.
    const glm::dvec3 r = std::fabs(n.z) < 0.9 ? glm::dvec3(0, 0, 1) : glm::dvec3(1, 0, 0);
    const glm::dvec3 rn = glm::cross(r, n);
    u = glm::length(rn) < 1e-12 ? glm::dvec3(1, 0, 0) : rn / glm::length(rn);
    v = glm::normalize(glm::cross(n, u));
}

// An edge used by a single triangle is outline; one shared by two is interior. For triangles 0-1-2
// and 0-2-3 the edge 0-2 is counted twice and drops out, leaving the four sides.
void Surface3d::rebuildBoundaryEdges()
{
    boundaryEdges.clear();
    if (triangles.empty()) return;
    std::unordered_map<std::uint64_t, std::uint32_t> uses;
    uses.reserve(triangles.size() * 3);
    for (const auto& t : triangles)
        for (int k = 0; k < 3; ++k) ++uses[undirectedKey(t[std::size_t(k)], t[std::size_t((k + 1) % 3)])];
    for (const auto& [key, count] : uses)
        if (count == 1) boundaryEdges.push_back({std::uint32_t(key >> 32), std::uint32_t(key & 0xffffffffu)});
    // The hash map has no fixed iteration order; sorting makes the list repeatable.
    std::sort(boundaryEdges.begin(), boundaryEdges.end());
}

// Builds the new mesh in local lists and replaces the members only at the end, so a false return
// leaves the triangles, outline and parked points as they were.
bool Surface3d::triangulate(double spacing)
{
    if (baseVertices.empty()) baseVertices = vertices;
    const std::size_t n = baseVertices.size();
    // Vertices from breakStart on came from break lines in an earlier run and are generated
    // afresh. With breakStart 40 and 55 vertices, only the first 40 are reused.
    const std::size_t regular = breakStart < 0 || std::size_t(breakStart) > n ? n : std::size_t(breakStart);
    if (regular < 3) return false;

    PlaneFrame f;
    planeFrame(f.origin, f.u, f.v, f.n);
    auto plan = [&](const glm::dvec3& p) { return projectToFrame(p, f); };

    PlaneSegments outline;
    EdgeList outlinePairs;
    for (const auto& e : boundaryEdges)
        if (e[0] < regular && e[1] < regular && e[0] != e[1]) {
            outline.push_back({plan(baseVertices[e[0]]), plan(baseVertices[e[1]])});
            outlinePairs.push_back(e);
        }
    if (outline.size() < 3) return false;

    // Points absorbed in the last run come back as candidates, so they reappear once no break line
    // is near them. They go after the regular vertices because outlinePairs indexes the front of
    // this list.
    std::vector<glm::dvec3> points(baseVertices.begin(), baseVertices.begin() + std::ptrdiff_t(regular));
    points.insert(points.end(), parkedPoints.begin(), parkedPoints.end());
    std::vector<glm::dvec2> flat(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) flat[i] = plan(points[i]);

    // The surface's own grid spacing wins over the argument; the tolerances below scale with s.
    const double s = gridSpacing > 1e-6 ? gridSpacing : std::max(spacing, 0.02);
    const double nearTolerance = std::max(0.25 * s, 1e-9);
    OutlineIndex index;
    index.build(outline);

    const std::size_t lines = breakLines.size();
    std::vector<glm::dvec2> la(lines), lb(lines);
    for (std::size_t j = 0; j < lines; ++j) la[j] = plan(breakLines[j][0]), lb[j] = plan(breakLines[j][1]);
    std::vector<std::vector<double>> crossings(lines), absorbedAt(lines);

    // Where break lines cross the old triangle edges, so that the new mesh gets a vertex there.
    if (lines && !triangles.empty()) {
        glm::dvec2 lo(HUGE_VAL), hi(-HUGE_VAL);
        for (std::size_t j = 0; j < lines; ++j) {
            lo = glm::min(lo, glm::min(la[j], lb[j]));
            hi = glm::max(hi, glm::max(la[j], lb[j]));
        }
        // Marks the cells the break lines pass through, so triangles whose box touches none skip
        // the pairwise tests.
        SegmentCellGrid grid;
        grid.reset(lo.x, lo.y, hi.x, hi.y, std::int64_t(triangles.size()));
        for (std::size_t j = 0; j < lines; ++j) grid.markSegment(la[j], lb[j]);
        const double clearance = std::max(0.01 * s, 1e-6);
        for (const auto& t : triangles) {
            // Checked against n, not regular, because the old triangles may also use break line
            // vertices.
            if (t[0] >= n || t[1] >= n || t[2] >= n) continue;
            const glm::dvec2 c[3] = {plan(baseVertices[t[0]]), plan(baseVertices[t[1]]), plan(baseVertices[t[2]])};
            if (!grid.anyMarkedIn(std::min({c[0].x, c[1].x, c[2].x}), std::min({c[0].y, c[1].y, c[2].y}),
                                  std::max({c[0].x, c[1].x, c[2].x}), std::max({c[0].y, c[1].y, c[2].y})))
                continue;
            for (std::size_t j = 0; j < lines; ++j)
                for (int k = 0; k < 3; ++k) {
                    const glm::dvec2 &p = c[k], &q = c[(k + 1) % 3];
                    if (!planSegmentsCross(la[j], lb[j], p, q)) continue;
                    double tau;
                    if (segmentDistance(p, la[j], lb[j], tau) <= clearance ||
                        segmentDistance(q, la[j], lb[j], tau) <= clearance)
                        continue;
                    // These are the signed sides of the line's two ends relative to edge p-q, and
                    // their ratio gives the crossing's parameter. With ca = 2 and cb = -6 it is 2
                    // / 8 = 0.25 of the way from la to lb. An edge shared by two triangles reports
                    // its crossing twice; the gap filter below thins that out.
                    const double ca = cross2(q - p, la[j] - p), cb = cross2(q - p, lb[j] - p);
                    if (ca != cb) crossings[j].push_back(std::clamp(ca / (ca - cb), 0.0, 1.0));
                }
        }
    }

    // Absorption: points near a break line become vertices of it; their positions are parked.
    std::vector<glm::dvec3> parked;
    std::vector<char> absorbed(points.size(), 0);
    const double snap = std::max(snapDistance, 0.0);
    if (snap > 0 && lines)
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The comparison is strict: a point exactly at the snap distance stays free, and of
            // two equally near lines the earlier one wins.
            double best = snap, bestTau = 0;
            std::int64_t winner = -1;
            for (std::size_t j = 0; j < lines; ++j) {
                double tau;
                const double d = segmentDistance(flat[i], la[j], lb[j], tau);
                if (d < best) best = d, bestTau = tau, winner = std::int64_t(j);
            }
            if (winner < 0) continue;
            absorbed[i] = 1;
            absorbedAt[std::size_t(winner)].push_back(bestTau);
            parked.push_back(points[i]);
        }

    const double cell = std::max(0.05 * s, 1e-4);
    std::unordered_map<std::uint64_t, std::uint32_t> byKey;
    byKey.reserve(2 * points.size() + 64);
    std::vector<glm::dvec3> verts;
    std::vector<glm::dvec2> plane;
    // Maps each point to its merged vertex; -1 marks an absorbed one.
    std::vector<std::int64_t> vertexOf(points.size(), -1);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (absorbed[i]) continue;
        // The first point in a merge cell supplies the position, and later ones reuse its vertex.
        auto [it, fresh] = byKey.try_emplace(mergeKey(flat[i], cell), std::uint32_t(verts.size()));
        if (fresh) {
            verts.push_back(points[i]);
            plane.push_back(flat[i]);
        }
        vertexOf[i] = it->second;
    }
    // Vertices added from here on belong to break lines, so this count becomes the new breakStart.
    const std::size_t own = verts.size();

    // The old outline between regular vertices is a constraint too, so the trim cannot fill notches and holes.
    EdgeList constraints;
    for (const auto& e : outlinePairs) {
        // An outline edge with an absorbed end, or whose ends merged into one vertex, gives no
        // constraint.
        const std::int64_t a = vertexOf[e[0]], b = vertexOf[e[1]];
        if (a >= 0 && b >= 0 && a != b) constraints.push_back({std::uint32_t(a), std::uint32_t(b)});
    }

    for (std::size_t j = 0; j < lines; ++j) {
        const glm::dvec3 A = breakLines[j][0], B = breakLines[j][1];
        const double L = glm::length(B - A);
        if (L < 1e-9) continue;
        // The merge cell expressed as a line parameter: a cell of 0.05 on a line of length 10
        // gives 0.005.
        const double gap = cell / L;
        std::vector<double> raw{0.0, 1.0};
        // Crossings too near an end are dropped; absorbed points keep theirs.
        for (double t : crossings[j])
            if (t > gap && t < 1.0 - gap) raw.push_back(t);
        raw.insert(raw.end(), absorbedAt[j].begin(), absorbedAt[j].end());
        std::sort(raw.begin(), raw.end());
        std::vector<double> kept;
        for (double t : raw)
            if (kept.empty() || t - kept.back() >= gap) kept.push_back(t);
        // The lower bound on the step limits a very long line to roughly 20000 pieces.
        const double h = std::max(L / 20000.0, s);
        std::vector<double> all;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (k > 0) {
                const double span = (kept[k] - kept[k - 1]) * L;
                // Short spans stay whole. With h = 4, a span of 5 is left alone, while a span of
                // 10 gets two extra points and becomes three equal pieces.
                if (span > 1.5 * h) {
                    const auto extra = std::size_t(std::floor(span / h));
                    for (std::size_t i = 1; i <= extra; ++i)
                        all.push_back(kept[k - 1] + (kept[k] - kept[k - 1]) * double(i) / double(extra + 1));
                }
            }
            all.push_back(kept[k]);
        }
        std::vector<std::uint32_t> chain;
        // Ends the current run of vertices. Without it, a line that leaves the surface and comes
        // back would be constrained straight across the gap.
        auto closeChain = [&] {
            for (std::size_t k = 1; k < chain.size(); ++k) constraints.push_back({chain[k - 1], chain[k]});
            chain.clear();
        };
        for (double t : all) {
            const glm::dvec3 p = A + t * (B - A);
            const glm::dvec2 q = plan(p);
            if (!index.contains(q) && !index.isNear(q, nearTolerance)) {
                closeChain();
                continue;
            }
            // A sample in an occupied merge cell takes the existing vertex, so the line passes
            // through that vertex at its height rather than the line's.
            auto [it, fresh] = byKey.try_emplace(mergeKey(q, cell), std::uint32_t(verts.size()));
            if (fresh) {
                verts.push_back(p);
                plane.push_back(q);
            }
            // Consecutive samples may merge into one vertex, which must not be constrained to
            // itself.
            if (chain.empty() || chain.back() != it->second) chain.push_back(it->second);
        }
        closeChain();
    }
    if (verts.size() < 3) return false;

    TriangleList tris = delaunay2d(plane);
    insertConstraintEdges(tris, plane, constraints);
    std::vector<double> heights(verts.size());
    for (std::size_t i = 0; i < verts.size(); ++i) heights[i] = glm::dot(verts[i] - f.origin, f.n);
    flipNearCocircular(tris, plane, heights, constraints, 1e-6, false);

    TriangleList kept;
    kept.reserve(tris.size());
    // The Delaunay mesh also covers ground outside the outline, so a triangle stays only if its
    // centroid is inside. This needs the outline edges to have been inserted first.
    for (const auto& t : tris)
        if (index.contains((plane[t[0]] + plane[t[1]] + plane[t[2]]) / 3.0)) kept.push_back(t);
    if (kept.empty()) return false;

    triangles = std::move(kept);
    baseVertices = std::move(verts);
    parkedPoints = std::move(parked);
    breakStart = lines ? std::int32_t(own) : -1;
    // Must follow the assignment of triangles, since the outline is counted from them.
    rebuildBoundaryEdges();
    smooth();
    return true;
}

}  // namespace zelt
