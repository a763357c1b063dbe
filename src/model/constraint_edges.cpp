/*
 * Forces given vertex pairs into a triangulation by edge flips, working on a copy of the triangle
 * list that replaces the input only at the end. insertConstraintEdges marks the cells the pairs
 * pass through in a SegmentCellGrid, then enters into a ConstraintMesh just the triangles whose
 * boxes touch a marked cell. For each pair the mesh walks the segment to find the crossed edges,
 * and a queue flips them until it is empty or the budget runs out. Last, up to eight rounds flip
 * unfixed edges that fail the in-circle test.
 */
#include "model/constraint_edges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "model/plane_predicates.h"

namespace zelt {

void SegmentCellGrid::reset(double minX, double minY, double maxX, double maxY, std::int64_t targetCells)
{
    const double t = double(std::clamp<std::int64_t>(targetCells, 16, 1048576));
    // The lower bound keeps a box without width or height, as one axis-parallel segment gives,
    // from dividing by zero below.
    const double dx = std::max(maxX - minX, 1e-9), dy = std::max(maxY - minY, 1e-9);
    double h = std::sqrt(dx * dy / t);
    if (!(h > 0)) h = std::max(dx, dy);
    auto count = [](double v) { return std::clamp(std::ceil(v), 1.0, 4096.0); };
    const double nx0 = count(dx / h), ny0 = count(dy / h);
    // Taking the smaller ratio keeps the cells square and large enough for the capped counts to
    // span the box. A 10000 by 1 box with target 10000 gives h = 1 and nx0 capped at 4096, so
    // inverseCell = min(0.4096, 1) = 0.4096, then nx = 4096 and ny = 1.
    inverseCell = std::min(nx0 / dx, ny0 / dy);
    nx = std::int32_t(count(dx * inverseCell));
    ny = std::int32_t(count(dy * inverseCell));
    origin = {minX, minY};
    cells.assign(std::size_t(nx) * std::size_t(ny), 0);
}

// Goes cell by cell from a's cell to b's, crossing whichever boundary the segment meets first.
// Both ends are expected inside the box given to reset; the clamp in cellOf puts a point on the
// upper border into the last cell.
void SegmentCellGrid::markSegment(const glm::dvec2& a, const glm::dvec2& b)
{
    if (nx <= 0 || ny <= 0) return;
    auto cellOf = [&](double v, double o, std::int32_t n) {
        return std::clamp(std::int32_t(std::floor((v - o) * inverseCell)), 0, n - 1);
    };
    std::int32_t i = cellOf(a.x, origin.x, nx), j = cellOf(a.y, origin.y, ny);
    const std::int32_t ie = cellOf(b.x, origin.x, nx), je = cellOf(b.y, origin.y, ny);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const std::int32_t si = dx > 0 ? 1 : -1, sj = dy > 0 ? 1 : -1;
    const double cell = 1.0 / inverseCell;
    // Parameters along a-b at which the walk meets the next cell boundary in u and in v.
    auto firstBoundary = [&](double start, double o, std::int32_t c, double d, std::int32_t s) {
        // Without extent along this axis no such boundary is met, and the infinite parameter
        // leaves every step to the other axis.
        if (d == 0) return HUGE_VAL;
        const double edge = o + (double(c) + (s > 0 ? 1.0 : 0.0)) * cell;
        return (edge - start) / d;
    };
    double tu = firstBoundary(a.x, origin.x, i, dx, si), tv = firstBoundary(a.y, origin.y, j, dy, sj);
    const double du = dx != 0 ? cell / std::fabs(dx) : HUGE_VAL, dv = dy != 0 ? cell / std::fabs(dy) : HUGE_VAL;
    // A straight walk changes column at most nx - 1 times and row at most ny - 1 times, so this
    // bound only guarantees that the loop ends.
    const std::int64_t limit = std::int64_t(nx) + ny + 4;
    for (std::int64_t step = 0; step <= limit; ++step) {
        cells[std::size_t(j) * std::size_t(nx) + std::size_t(i)] = 1;
        if (i == ie && j == je) return;
        if (tu < tv) {
            i += si;
            tu += du;
        } else {
            j += sj;
            tv += dv;
        }
        if (i < 0 || j < 0 || i >= nx || j >= ny) return;
    }
}

bool SegmentCellGrid::anyMarkedIn(double minX, double minY, double maxX, double maxY) const
{
    if (nx <= 0 || ny <= 0) return false;
    const double i0 = std::floor((minX - origin.x) * inverseCell), i1 = std::floor((maxX - origin.x) * inverseCell);
    const double j0 = std::floor((minY - origin.y) * inverseCell), j1 = std::floor((maxY - origin.y) * inverseCell);
    // Compared as doubles before the casts below, because a box far from the grid can give cell
    // numbers beyond the range of int32.
    if (i1 < 0 || j1 < 0 || i0 >= nx || j0 >= ny) return false;
    const auto ia = std::int32_t(std::max(i0, 0.0)), ib = std::int32_t(std::min(i1, double(nx - 1)));
    const auto ja = std::int32_t(std::max(j0, 0.0)), jb = std::int32_t(std::min(j1, double(ny - 1)));
    for (std::int32_t j = ja; j <= jb; ++j)
        for (std::int32_t i = ia; i <= ib; ++i)
            if (cells[std::size_t(j) * std::size_t(nx) + std::size_t(i)]) return true;
    return false;
}

// Only the signs count, and a zero means no crossing, so segments that share an end, touch in a T
// or lie on one line give false. With a = (0,0), b = (4,0), p = (1,-1), q = (1,1) both sign pairs
// differ and the result is true; with q = (1,0) o2 is 0 and it is false.
bool planSegmentsCross(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& p, const glm::dvec2& q)
{
    const double o1 = orient2d(a, b, p), o2 = orient2d(a, b, q);
    const double o3 = orient2d(p, q, a), o4 = orient2d(p, q, b);
    return o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0 && (o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0);
}

namespace {

using Triple = std::array<std::uint32_t, 3>;

// The triangles on the two sides of an edge, -1 marking a free slot. leave can free t[0] while
// t[1] stays taken, so a reader has to check both.
struct EdgeSlots {
    std::int32_t t[2] = {-1, -1};
};

// Edge and vertex lookup over the entered triangles, which are known by their index in the
// caller's list and rewritten there in place. The list must outlive the mesh and keep its order.
// An edge at the rim of the entered part has one triangle and is therefore not flipped.
class ConstraintMesh {
public:
    ConstraintMesh(std::vector<Triple>& tris, const PlanePoints& pts) : tris_(tris), p_(pts), around_(pts.size()) {}

    void enter(std::int32_t t)
    {
        const Triple& x = tris_[std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            EdgeSlots& s = map_[undirectedKey(x[std::size_t(k)], x[std::size_t((k + 1) % 3)])];
            if (s.t[0] < 0) s.t[0] = t;
            else if (s.t[1] < 0) s.t[1] = t;
            around_[x[std::size_t(k)]].push_back(t);
        }
    }
    // Reads the corners from tris_, so it must run before the triangle is rewritten. An edge left
    // with two empty slots is erased, so find and keys give only edges that an entered triangle
    // still has.
    void leave(std::int32_t t)
    {
        const Triple& x = tris_[std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            auto it = map_.find(undirectedKey(x[std::size_t(k)], x[std::size_t((k + 1) % 3)]));
            std::vector<std::int32_t>& at = around_[x[std::size_t(k)]];
            if (auto found = std::find(at.begin(), at.end(), t); found != at.end()) {
                *found = at.back();
                at.pop_back();
            }
            if (it == map_.end()) continue;
            for (auto& slot : it->second.t)
                if (slot == t) slot = -1;
            if (it->second.t[0] < 0 && it->second.t[1] < 0) map_.erase(it);
        }
    }
    // The edges that cross a-b, walked from a to b through the triangles it passes (from vertex to vertex where
    // it runs through one). False when the walk cannot follow it through the mesh's triangles; the caller then
    // looks at every edge.
    bool crossingEdges(std::uint32_t a, std::uint32_t b, std::vector<std::uint64_t>& out) const
    {
        out.clear();
        const glm::dvec2 &pa = p_[a], &pb = p_[b];
        auto onLine = [&](std::uint32_t v) { return orient2d(pa, pb, p_[v]) == 0; };
        // Strictly between from and b on the segment's line.
        auto ahead = [&](std::uint32_t v, const glm::dvec2& pf) {
            return onLine(v) && glm::dot(p_[v] - pf, pb - pf) > 0 && glm::dot(p_[v] - pb, pf - pb) > 0;
        };
        // One count covers both loops, so a walk that goes round in circles ends with false.
        std::size_t steps = 0;
        const std::size_t limit = 2 * map_.size() + 16;
        std::uint32_t from = a;
        while (from != b) {
            if (++steps > limit) return false;
            // Around `from`: b itself, the next vertex on the segment, or the far edge the segment enters.
            const glm::dvec2& pf = p_[from];
            std::int32_t inside = -1;
            std::uint32_t x = 0, y = 0, next = from;
            for (std::int32_t t : around_[from]) {
                const Triple& tri = tris_[std::size_t(t)];
                const auto at = std::size_t(std::find(tri.begin(), tri.end(), from) - tri.begin());
                // The two other corners, so u-v is the side facing `from`.
                const std::uint32_t u = tri[(at + 1) % 3], v = tri[(at + 2) % 3];
                for (std::uint32_t c : {u, v})
                    if (c == b || ahead(c, pf)) next = c;
                if (next != from) break;
                if (planSegmentsCross(pf, pb, p_[u], p_[v])) {
                    inside = t;
                    x = u;
                    y = v;
                    break;
                }
            }
            if (next != from) {
                from = next;
                continue;
            }
            if (inside < 0) return false;
            // Across the crossed edges until the segment reaches a vertex.
            while (true) {
                if (++steps > limit) return false;
                const std::uint64_t key = undirectedKey(x, y);
                out.push_back(key);
                const EdgeSlots* s = find(key);
                if (!s) return false;
                const std::int32_t other = s->t[0] == inside ? s->t[1] : s->t[0];
                if (other < 0 || other == inside) return false;
                const std::uint32_t z = apex(other, x, y);
                if (z == x || z == y) return false;
                inside = other;
                // A vertex on the line ends this run of crossed edges; the outer loop starts again
                // from it and keeps the edges gathered so far.
                if (z == b || onLine(z)) {
                    if (z != b && !ahead(z, pf)) return false;
                    from = z;
                    break;
                }
                // The segment leaves the new triangle through x-z or z-y, and z replaces the end
                // no longer needed. With pf = (0,0), pb = (4,0), x = (1,-1), y = (1,1) and z =
                // (2,1), x-z is crossed, so y becomes z.
                if (planSegmentsCross(pf, pb, p_[x], p_[z])) y = z;
                else if (planSegmentsCross(pf, pb, p_[z], p_[y])) x = z;
                else return false;
            }
        }
        return true;
    }
    // The pointer is good only until the edge's entry is erased, so slots have to be copied before
    // a flip.
    const EdgeSlots* find(std::uint64_t key) const
    {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    std::uint32_t apex(std::int32_t t, std::uint32_t a, std::uint32_t b) const
    {
        for (std::uint32_t v : tris_[std::size_t(t)])
            if (v != a && v != b) return v;
        return a;  // degenerate: no third vertex
    }
    // True when a-b and w-d cross properly. Otherwise a flip would give overlapping or flat
    // triangles: for a = (0,0), b = (2,0), w = (3,1), d = (3,-1) both a and b lie on the same side
    // of w-d, so the result is false.
    bool strictlyConvex(std::uint32_t a, std::uint32_t b, std::uint32_t w, std::uint32_t d) const
    {
        const double s1 = orient2d(p_[a], p_[b], p_[w]), s2 = orient2d(p_[a], p_[b], p_[d]);
        const double s3 = orient2d(p_[w], p_[d], p_[a]), s4 = orient2d(p_[w], p_[d], p_[b]);
        return s1 != 0 && s2 != 0 && s3 != 0 && s4 != 0 && (s1 > 0) != (s2 > 0) && (s3 > 0) != (s4 > 0);
    }
    // Replaces edge a-b of triangles t0 and t1 (apexes w and d) by w-d; both new triangles counter-clockwise.
    void flip(std::int32_t t0, std::int32_t t1, std::uint32_t a, std::uint32_t b, std::uint32_t w, std::uint32_t d)
    {
        leave(t0);
        leave(t1);
        // t0 gets the end with the smaller index, so the result does not depend on the order in
        // which a and b are passed.
        const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
        tris_[std::size_t(t0)] = ccw(w, d, lo);
        tris_[std::size_t(t1)] = ccw(w, d, hi);
        enter(t0);
        enter(t1);
    }
    Triple ccw(std::uint32_t a, std::uint32_t b, std::uint32_t c) const
    {
        return orient2d(p_[a], p_[b], p_[c]) < 0 ? Triple{a, c, b} : Triple{a, b, c};
    }
    // A copy, because flips insert and erase map entries, which must not happen while iterating
    // over the map itself.
    std::vector<std::uint64_t> keys() const
    {
        std::vector<std::uint64_t> k;
        k.reserve(map_.size());
        for (const auto& [key, slots] : map_) k.push_back(key);
        return k;
    }

private:
    std::vector<Triple>& tris_;
    const PlanePoints& p_;
    std::unordered_map<std::uint64_t, EdgeSlots> map_;
    std::vector<std::vector<std::int32_t>> around_;  // the mesh's triangles at each vertex
};

// A key packs two 32-bit vertex indices: 0x0000000200000007 gives highOf 2 and lowOf 7.
std::uint32_t lowOf(std::uint64_t k) { return std::uint32_t(k & 0xffffffffu); }
std::uint32_t highOf(std::uint64_t k) { return std::uint32_t(k >> 32); }

}  // namespace

void insertConstraintEdges(TriangleList& triangles, const PlanePoints& points, const EdgeList& constraints)
{
    const std::size_t n = points.size();
    glm::dvec2 lo(HUGE_VAL), hi(-HUGE_VAL);
    bool any = false;
    for (const auto& c : constraints) {
        if (c[0] >= n || c[1] >= n) continue;
        for (std::uint32_t v : c) {
            lo = glm::min(lo, points[v]);
            hi = glm::max(hi, points[v]);
        }
        any = true;
    }
    // Without a usable pair the list is left untouched, degenerate triangles included.
    if (!any) return;
    std::vector<Triple> tris(triangles.begin(), triangles.end());
    for (const Triple& t : tris)
        if (t[0] >= n || t[1] >= n || t[2] >= n) return;  // not a triangulation of these points

    SegmentCellGrid grid;
    grid.reset(lo.x, lo.y, hi.x, hi.y, std::int64_t(tris.size()));
    for (const auto& c : constraints)
        if (c[0] < n && c[1] < n && c[0] != c[1]) grid.markSegment(points[c[0]], points[c[1]]);
    ConstraintMesh mesh(tris, points);
    for (std::size_t t = 0; t < tris.size(); ++t) {
        // The bounding box may let in triangles that no segment touches, which costs only time.
        // Those left out are not flipped but still reach the output.
        const glm::dvec2 &a = points[tris[t][0]], &b = points[tris[t][1]], &c = points[tris[t][2]];
        if (grid.anyMarkedIn(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                             std::max({a.y, b.y, c.y})))
            mesh.enter(std::int32_t(t));
    }

    std::unordered_set<std::uint64_t> fixed;
    std::vector<std::uint64_t> crossed;
    for (const auto& c : constraints) {
        const std::uint32_t a = c[0], b = c[1];
        if (a >= n || b >= n || a == b) continue;
        const std::uint64_t ck = undirectedKey(a, b);
        // Fixed before the flips start, so neither later pairs nor the Delaunay rounds flip this
        // edge away.
        fixed.insert(ck);
        if (mesh.find(ck)) continue;
        const glm::dvec2 &pa = points[a], &pb = points[b];
        const glm::dvec2 segLo = glm::min(pa, pb), segHi = glm::max(pa, pb);
        auto crosses = [&](std::uint64_t key) {
            const std::uint32_t u = highOf(key), v = lowOf(key);
            if (u == a || u == b || v == a || v == b) return false;
            const glm::dvec2 &pu = points[u], &pv = points[v];
            if (std::max(pu.x, pv.x) < segLo.x || std::min(pu.x, pv.x) > segHi.x ||
                std::max(pu.y, pv.y) < segLo.y || std::min(pu.y, pv.y) > segHi.y)
                return false;
            return planSegmentsCross(pa, pb, pu, pv);
        };
        // The crossed edges from a walk along the segment; every edge is looked at only where the walk fails.
        std::deque<std::uint64_t> work;
        if (mesh.crossingEdges(a, b, crossed)) {
            for (std::uint64_t key : crossed)
                if (crosses(key)) work.push_back(key);
        } else {
            for (std::uint64_t key : mesh.keys())
                if (crosses(key)) work.push_back(key);
        }
        // Edges can go back into the queue, so the steps are capped: 3 crossed edges allow (3 + 4)
        // * 64 = 448.
        const std::size_t budget = (work.size() + 4) * 64;
        for (std::size_t step = 0; step < budget && !work.empty(); ++step) {
            const std::uint64_t key = work.front();
            work.pop_front();
            const EdgeSlots* s = mesh.find(key);
            // A queued edge may have vanished in an earlier flip, and an edge fixed for another
            // pair is dropped rather than flipped.
            if (!s || s->t[0] < 0 || s->t[1] < 0 || fixed.count(key) || !crosses(key)) continue;
            const std::uint32_t u = highOf(key), v = lowOf(key);
            const std::int32_t t0 = s->t[0], t1 = s->t[1];
            const std::uint32_t w = mesh.apex(t0, u, v), d = mesh.apex(t1, u, v);
            if (w == u || d == u || w == d) continue;
            if (!mesh.strictlyConvex(u, v, w, d)) {
                // Flips of neighbouring edges can make this quad convex later, so the edge waits
                // at the back.
                work.push_back(key);
                continue;
            }
            mesh.flip(t0, t1, u, v, w, d);
            const std::uint64_t made = undirectedKey(w, d);
            if (crosses(made)) work.push_back(made);
        }
    }

    for (int round = 0; round < 8; ++round) {
        bool flipped = false;
        // Keys are taken once per round, so an edge flipped away earlier in the round is found
        // missing and skipped.
        for (std::uint64_t key : mesh.keys()) {
            if (fixed.count(key)) continue;
            const EdgeSlots* s = mesh.find(key);
            if (!s || s->t[0] < 0 || s->t[1] < 0) continue;
            const std::uint32_t u = highOf(key), v = lowOf(key);
            const std::int32_t t0 = s->t[0], t1 = s->t[1];
            const std::uint32_t w = mesh.apex(t0, u, v), d = mesh.apex(t1, u, v);
            if (w == u || d == u || w == d || !mesh.strictlyConvex(u, v, w, d)) continue;
            // The sign of the in-circle test depends on the winding, hence the ordering. For u =
            // (0,0), v = (4,0), w = (2,1) the circle has centre (2,-1.5) and radius 2.5, so d =
            // (2,-1) lies inside and the edge is flipped. Cocircular points give 0 and stay, which
            // avoids flipping back and forth.
            const Triple first = mesh.ccw(u, v, w);
            if (incircle2d(points[first[0]], points[first[1]], points[first[2]], points[d]) > 0) {
                mesh.flip(t0, t1, u, v, w, d);
                flipped = true;
            }
        }
        if (!flipped) break;
    }

    // Dropping triangles shifts the indices of those after them, so data kept per triangle from
    // before the call may no longer match.
    triangles.clear();
    for (const Triple& t : tris)
        if (std::fabs(orient2d(points[t[0]], points[t[1]], points[t[2]])) >= 1e-18) triangles.push_back(t);
}

}  // namespace zelt
