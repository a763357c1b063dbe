#include "analysis/block_delaunay.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "core/parallel.h"
#include "model/delaunay2d_strips.h"
#include "model/plane_predicates.h"

namespace zelt::hgrid {

namespace {

struct Rect {
    double x0, y0, x1, y1;
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
};

double squaredDistanceTo(const Rect& r, double x, double y)
{
    const double dx = x < r.x0 ? r.x0 - x : x > r.x1 ? x - r.x1 : 0;
    const double dy = y < r.y0 ? r.y0 - y : y > r.y1 ? y - r.y1 : 0;
    return dx * dx + dy * dy;
}

// Whether no point of the rectangle lies inside or on the circle through p, q and r (counter-clockwise). Tried
// by the circle's centre and radius with room for their rounding; a wide circle through close points (a sliver
// along the hull, its centre far off) by the in-circle value taken relative to p, |x - p|^2 a + x . l with a twice
// the area: at least the smallest of x . l over the corners, as a is positive, with room for its rounding.
bool circleMisses(const glm::dvec2& p, const glm::dvec2& q, const glm::dvec2& r, const Rect& out)
{
    const double bx = q.x - p.x, by = q.y - p.y, cx = r.x - p.x, cy = r.y - p.y;
    const double area2 = bx * cy - by * cx;
    if (!(area2 > 0)) return false;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double ux = (cy * b2 - by * c2) / (2 * area2), uy = (bx * c2 - cx * b2) / (2 * area2);
    const double radius = std::sqrt(ux * ux + uy * uy);
    const double centreX = p.x + ux, centreY = p.y + uy;
    const double reach = radius * (1 + 1e-6) + 1e-9 * (std::fabs(centreX) + std::fabs(centreY));
    if (std::isfinite(reach) && squaredDistanceTo(out, centreX, centreY) > reach * reach) return true;
    const double lx = by * c2 - b2 * cy, ly = b2 * cx - bx * c2;
    const double lxSize = std::fabs(by) * c2 + b2 * std::fabs(cy), lySize = b2 * std::fabs(cx) + std::fabs(bx) * c2;
    for (const glm::dvec2 corner : {glm::dvec2(out.x0, out.y0), glm::dvec2(out.x1, out.y0), glm::dvec2(out.x0, out.y1),
                                    glm::dvec2(out.x1, out.y1)}) {
        const double px = corner.x - p.x, py = corner.y - p.y;
        const double rounding = 1e-14 * (lxSize * std::fabs(px) + lySize * std::fabs(py));
        if (!(lx * px + ly * py > rounding)) return false;
    }
    return true;
}

// The cocircular flips' own measure (the in-circle value relative to d, scaled by the largest squared distance
// from d squared) within ten times their tolerance: the triangulated positions lie a little off those the
// flips test.
bool nearlyCocircular(const glm::dvec2& p, const glm::dvec2& q, const glm::dvec2& r, const glm::dvec2& d)
{
    const double adx = p.x - d.x, ady = p.y - d.y, bdx = q.x - d.x, bdy = q.y - d.y, cdx = r.x - d.x, cdy = r.y - d.y;
    const double la = adx * adx + ady * ady, lb = bdx * bdx + bdy * bdy, lc = cdx * cdx + cdy * cdy;
    const double det = la * (bdx * cdy - cdx * bdy) + lb * (cdx * ady - adx * cdy) + lc * (adx * bdy - bdx * ady);
    const double s = std::max({la, lb, lc});
    return !(s > 1e-300) || std::fabs(det / (s * s)) <= 1e-5;
}

}  // namespace

bool delaunayNearBlock(const PlanePoints& positions, const NearBlockBox& box, unsigned strips, double overlap,
                       std::vector<std::uint32_t>& kept, TriangleList& triangles, std::vector<std::int32_t>& twins)
{
    kept.clear();
    if (positions.size() < 3) return false;
    const double* b = box.block;
    const Rect near{b[0] - box.margin, b[1] - box.margin, b[2] + box.margin, b[3] + box.margin};
    Rect read{positions[0].x, positions[0].y, positions[0].x, positions[0].y};
    for (const glm::dvec2& p : positions)
        read = {std::min(read.x0, p.x), std::min(read.y0, p.y), std::max(read.x1, p.x), std::max(read.y1, p.y)};
    const Rect inner{read.x0 + box.edgeBand, read.y0 + box.edgeBand, read.x1 - box.edgeBand, read.y1 - box.edgeBand};
    // Every position left out lies in one of these: inside the inner box, outside the near one.
    std::vector<Rect> leftOut;
    for (const Rect& r : {Rect{inner.x0, inner.y0, std::min(inner.x1, near.x0), inner.y1},
                          Rect{std::max(inner.x0, near.x1), inner.y0, inner.x1, inner.y1},
                          Rect{std::max(inner.x0, near.x0), inner.y0, std::min(inner.x1, near.x1), std::min(inner.y1, near.y0)},
                          Rect{std::max(inner.x0, near.x0), std::max(inner.y0, near.y1), std::min(inner.x1, near.x1), inner.y1}})
        if (!r.empty()) leftOut.push_back(r);
    if (leftOut.empty()) return false;
    const Rect zone{b[0] - box.guard, b[1] - box.guard, b[2] + box.guard, b[3] + box.guard};
    PlanePoints nearPositions;
    bool keptInZone = false;
    for (std::uint32_t i = 0; i < positions.size(); ++i) {
        const glm::dvec2& p = positions[i];
        const bool inNear = p.x >= near.x0 && p.x <= near.x1 && p.y >= near.y0 && p.y <= near.y1;
        const bool inInner = p.x >= inner.x0 && p.x <= inner.x1 && p.y >= inner.y0 && p.y <= inner.y1;
        if (!inNear && inInner) continue;
        kept.push_back(i), nearPositions.push_back(p);
        keptInZone = keptInZone || (p.x >= zone.x0 && p.x <= zone.x1 && p.y >= zone.y0 && p.y <= zone.y1);
    }
    // The hull sides checked below are those meeting the zone: they bound the hull of all the positions there
    // only when the kept ones' hull reaches into the zone. Without a kept position in it, the positions left out
    // may reach the zone past a hull side that meets it nowhere.
    if (kept.size() == positions.size() || kept.size() < 3 || !keptInZone) return false;
    triangles = delaunay2dInStrips(nearPositions, strips, overlap, twins);
    const auto fail = [&] {
        kept.clear(), triangles.clear(), twins.clear();
        return false;
    };
    if (triangles.empty() || twins.size() != 3 * triangles.size()) return fail();
    // A triangle whose circle holds none of the positions left out is a Delaunay triangle of them all (proved);
    // when every triangle meeting the zone is one, and no hull side there has a position left out beyond it,
    // the triangles meeting the zone are those of all the positions.
    const auto cornersOf = [&](std::size_t t) {
        return std::array<glm::dvec2, 3>{nearPositions[triangles[t][0]], nearPositions[triangles[t][1]],
                                         nearPositions[triangles[t][2]]};
    };
    const auto meetsZone = [&](const std::array<glm::dvec2, 3>& c) {
        return !(std::max({c[0].x, c[1].x, c[2].x}) < zone.x0 || std::min({c[0].x, c[1].x, c[2].x}) > zone.x1 ||
                 std::max({c[0].y, c[1].y, c[2].y}) < zone.y0 || std::min({c[0].y, c[1].y, c[2].y}) > zone.y1);
    };
    // Each triangle proved or not, on the worker pool; a triangle meeting the zone that is not, or a hull side
    // there with a position left out beyond it, fails the box.
    std::vector<char> reached(triangles.size(), 0);
    std::atomic<bool> failed{false};
    parallelFor(triangles.size(), parallelWorkerCount(triangles.size()), [&](std::uint64_t, std::uint64_t first, std::uint64_t last) {
        for (std::uint64_t t = first; t < last && !failed.load(std::memory_order_relaxed); ++t) {
            const std::array<glm::dvec2, 3> c = cornersOf(t);
            bool proved = true;
            for (const Rect& out : leftOut) proved = proved && circleMisses(c[0], c[1], c[2], out);
            const bool inZone = meetsZone(c);
            if (!proved) {
                if (inZone) failed = true;
                reached[t] = 1;
            }
            if (!inZone) continue;
            for (std::size_t k = 0; k < 3; ++k)
                if (twins[3 * t + k] < 0)
                    for (const Rect& out : leftOut)
                        for (const glm::dvec2 corner : {glm::dvec2(out.x0, out.y0), glm::dvec2(out.x1, out.y0),
                                                        glm::dvec2(out.x0, out.y1), glm::dvec2(out.x1, out.y1)})
                            if (!(orient2d(c[k], c[(k + 1) % 3], corner) > 0)) failed = true;
        }
    });
    if (failed) return fail();
    std::vector<std::uint32_t> queue;
    for (std::size_t t = 0; t < triangles.size(); ++t)
        if (reached[t]) queue.push_back(std::uint32_t(t));
    // The cocircular flips that follow change only quads whose corners lie on one circle. A run of them that
    // starts among the triangles not proved (which the triangulation of all the positions need not have) goes on
    // only into a triangle with a neighbour already near that circle: the zone must lie beyond every such chain.
    while (!queue.empty()) {
        const std::uint32_t t = queue.back();
        queue.pop_back();
        const std::array<glm::dvec2, 3> c = cornersOf(t);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int32_t twin = twins[3 * t + k];
            if (twin < 0 || reached[std::size_t(twin) / 3]) continue;
            const std::size_t next = std::size_t(twin) / 3;
            const glm::dvec2& apex = nearPositions[triangles[next][(std::size_t(twin) % 3 + 2) % 3]];
            if (!nearlyCocircular(c[k], c[(k + 1) % 3], c[(k + 2) % 3], apex)) continue;
            if (meetsZone(cornersOf(next))) return fail();
            reached[next] = 1, queue.push_back(std::uint32_t(next));
        }
    }
    return true;
}

}  // namespace zelt::hgrid
