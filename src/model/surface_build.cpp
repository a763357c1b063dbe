/*
 * Turns resampled points into a finished Surface3d in two stages: a first mesh, then a
 * re-triangulation at the requested spacing. Points are projected to plan coordinates for the
 * inside tests and the Delaunay run, while the vertices keep world positions. When the boundary
 * route yields no triangles, the grid route starts again from the full point list. The cancel flag
 * is read between stages, and the work happens in a local surface that reaches the caller only in
 * the last step.
 */
#include "model/surface_build.h"

#include "model/limit_line_loops.h"

#include <cmath>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "model/delaunay2d.h"
#include "model/outline_index.h"

namespace zelt {

namespace {

// A null progress is allowed here and in report: it means the build can't be cancelled and reports
// nothing.
bool cancelled(JobProgress* p) { return p && p->cancelled(); }
void report(JobProgress* p, float fraction)
{
    if (p) p->set(fraction);
}

}  // namespace

bool buildSurface(const SurfaceBuildInputs& in, const std::vector<ResPoint>& points, JobProgress* progress,
                  Surface3d& out)
{
    if (points.size() < 3) return false;
    const ResampleFrame& f = in.frame;
    auto plan = [&](const glm::vec3& q) {
        return glm::dvec2(glm::dot(q - f.o, f.u), glm::dot(q - f.o, f.v));
    };
    auto world = [&](const ResPoint& r) { return glm::dvec3(r.x, r.y, r.z) + in.cloudOrigin; };

    // The boundary: outside Edges (robust) the selected lines that close loops (an open line would make all of
    // one side of it inside); in Edges (robust) the lines when they form one closed loop.
    PlaneSegments boundary;
    if (in.placeAt != kPlaceEdgesRobust)
        for (const auto& l : closedLoopLines(in.lines)) boundary.push_back({plan(l.a), plan(l.b)});
    else if (!in.lines.empty() && linesFormClosedLoop(in.lines))
        for (const auto& l : in.lines) boundary.push_back({plan(l.a), plan(l.b)});

    std::vector<glm::dvec3> vertices;
    TriangleList triangles;
    // Cell size for dropping near-duplicate points in plan, 5% of the spacing: 0.25 gives 0.0125.
    // A spacing below 0.01 counts as 0.01, so zero can't lead to a division by zero.
    const double q = std::max(0.05 * double(std::max(in.spacing, 0.01f)), 1e-4);
    if (!boundary.empty()) {
        std::unordered_map<std::uint64_t, char> seen;
        PlanePoints flat;
        for (const ResPoint& r : points) {
            const glm::dvec2 uv = plan({r.x, r.y, r.z});
            // Limit points skip the inside test, as points on the outline itself could fall on
            // either side of it through rounding.
            if (!r.isLimit && !pointInOutline(uv, boundary)) continue;
            const std::uint64_t key = edgeKey(std::uint32_t(std::llround(uv.x / q)), std::uint32_t(std::llround(uv.y / q)));
            if (!seen.emplace(key, 1).second) continue;
            // flat and vertices grow together, index for index, because the triangles computed
            // from flat are later used as indices into vertices.
            flat.push_back(uv);
            vertices.push_back(world(r));
        }
        if (flat.size() >= 3 && flat.size() <= 4000000) {
            const TriangleList all = delaunay2d(flat);
            if (cancelled(progress)) return false;
            report(progress, 0.82f);
            // A Delaunay triangulation fills the convex hull, so triangles spanning a notch in the
            // outline are dropped by testing their centroid.
            for (const auto& t : all)
                if (pointInOutline((flat[t[0]] + flat[t[1]] + flat[t[2]]) / 3.0, boundary)) triangles.push_back(t);
        }
    }
    if (triangles.empty()) {
        std::unordered_map<std::uint64_t, std::uint32_t> cell;
        auto key = [](std::int64_t i, std::int64_t j) { return edgeKey(std::uint32_t(i), std::uint32_t(j)); };
        // Top edge points never own a cell, and when several points share one the last wins; the
        // ownership test in the loop below skips the others.
        for (std::size_t i = 0; i < points.size(); ++i)
            if (!points[i].isTopEdge) cell[key(points[i].cellI, points[i].cellJ)] = std::uint32_t(i);
        vertices.clear();
        for (const ResPoint& r : points) vertices.push_back(world(r));
        auto find = [&](std::int64_t i, std::int64_t j) -> std::int64_t {
            auto it = cell.find(key(i, j));
            return it == cell.end() ? -1 : std::int64_t(it->second);
        };
        for (std::size_t i = 0; i < points.size(); ++i) {
            const ResPoint& r = points[i];
            if (r.isTopEdge || find(r.cellI, r.cellJ) != std::int64_t(i)) continue;
            const std::int64_t right = find(r.cellI + 1, r.cellJ), diag = find(r.cellI + 1, r.cellJ + 1),
                               top = find(r.cellI, r.cellJ + 1);
            const auto a = std::uint32_t(i);
            // Each cell with its right, diagonal and top neighbours forms a quad split along
            // a-diag. With all four corners it gives two triangles, without right or top it gives
            // one, and without the diagonal none.
            if (right >= 0 && diag >= 0) {
                triangles.push_back({a, std::uint32_t(right), std::uint32_t(diag)});
                if (top >= 0) triangles.push_back({a, std::uint32_t(diag), std::uint32_t(top)});
            } else if (right < 0 && diag >= 0 && top >= 0) {
                triangles.push_back({a, std::uint32_t(diag), std::uint32_t(top)});
            }
        }
    }
    if (triangles.empty() || cancelled(progress)) return false;
    report(progress, 0.86f);

    Surface3d s;
    s.vertices = std::move(vertices);
    s.triangles = std::move(triangles);
    for (const ResPoint& r : points)
        if (r.isEdge || r.isRim) s.edgePoints.push_back(world(r));
    s.rebuildBoundaryEdges();
    if (in.hasLayer) {
        s.layer = in.layer;
        s.rgba = {in.layerColour[0], in.layerColour[1], in.layerColour[2], 255};
    }
    if (in.planeLocked) {
        s.planeNormal = in.planeNormal;
        s.planePoint = in.planePoint;
    } else {
        s.planeNormal = {0, 0, 1};
        s.planePoint = s.vertices.front();
    }
    s.baseVertices = s.vertices;
    s.gridSpacing = in.spacing;
    if (cancelled(progress)) return false;
    report(progress, 0.9f);

    // The first mesh is kept as a fallback: if the re-triangulation fails, whatever it did to s is
    // discarded and the build still succeeds.
    const Surface3d kept = s;
    if (!s.triangulate(in.spacing)) s = kept;
    if (cancelled(progress)) return false;
    report(progress, 1.0f);
    out = std::move(s);
    return true;
}

}  // namespace zelt
