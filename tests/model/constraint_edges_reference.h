/*
 * Forces constraint edges into a triangulation by flipping the edges that cross them, then flips
 * the remaining edges back towards Delaunay. The work runs on a copy of the triangles, which the
 * function and the edge table share by reference, and a flip rewrites two of them in place, so
 * triangle indices stay valid throughout. Only triangles near a constraint enter the table, which
 * limits every later flip to them. The caller's list is replaced at the very end, so the early
 * returns leave it as it was.
 */
#pragma once
// The constraint insertion as first written, kept as the tests' reference: for each constraint it looks at every
// edge near the constraints for the ones the constraint crosses. The kernel must end with the same triangles.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include <glm/common.hpp>

#include "model/constraint_edges.h"
#include "model/plane_predicates.h"

namespace zelt::reference {

namespace detail {

using Triple = std::array<std::uint32_t, 3>;

// The triangles on either side of an edge, -1 for an empty slot. Either slot can be the empty one
// after a removal, so both must be tested before a flip.
struct EdgeSlots {
    std::int32_t t[2] = {-1, -1};
};

// Maps each undirected edge to its triangles. The table matches the triangles only if leave runs
// before a triangle's corners change and enter after.
class ConstraintMesh {
public:
    ConstraintMesh(std::vector<Triple>& tris, const PlanePoints& pts) : tris_(tris), p_(pts) {}

    // A third triangle on the same edge finds both slots full and is not recorded for that edge.
    void enter(std::int32_t t)
    {
        const Triple& x = tris_[std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            EdgeSlots& s = map_[undirectedKey(x[std::size_t(k)], x[std::size_t((k + 1) % 3)])];
            if (s.t[0] < 0) s.t[0] = t;
            else if (s.t[1] < 0) s.t[1] = t;
        }
    }
    // Finds the edges from the triangle's present corners, so it must run before they are
    // overwritten.
    void leave(std::int32_t t)
    {
        const Triple& x = tris_[std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            auto it = map_.find(undirectedKey(x[std::size_t(k)], x[std::size_t((k + 1) % 3)]));
            if (it == map_.end()) continue;
            for (auto& slot : it->second.t)
                if (slot == t) slot = -1;
            // Dropping an edge without triangles makes find return null for it and keeps it out of
            // keys.
            if (it->second.t[0] < 0 && it->second.t[1] < 0) map_.erase(it);
        }
    }
    // The pointer refers into the map, and a flip erases the flipped edge's entry, so copy the
    // triangle indices out before flipping.
    const EdgeSlots* find(std::uint64_t key) const
    {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    // Returning a marks a triangle without a third corner; callers compare the result with a
    // before using it.
    std::uint32_t apex(std::int32_t t, std::uint32_t a, std::uint32_t b) const
    {
        for (std::uint32_t v : tris_[std::size_t(t)])
            if (v != a && v != b) return v;
        return a;  // degenerate: no third vertex
    }
    // True when a-b and w-d properly cross, so that swapping one for the other leaves two
    // triangles of nonzero area. For the unit square with a = (0, 0), b = (1, 1), w = (1, 0) and d
    // = (0, 1), s1 and s2 have opposite signs, as do s3 and s4. A zero, meaning three corners in
    // line, refuses the flip.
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
        // Ordering the ends by index gives t0 the lower one and t1 the higher, whichever way round
        // the caller names the edge.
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
    // A snapshot, because flips add and erase entries while the caller loops. Its order is the
    // hash map's, so a key may be gone by the time it is reached.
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
};

inline std::uint32_t lowOf(std::uint64_t k) { return std::uint32_t(k & 0xffffffffu); }
inline std::uint32_t highOf(std::uint64_t k) { return std::uint32_t(k >> 32); }

}  // namespace detail

inline void insertConstraintEdges(TriangleList& triangles, const PlanePoints& points, const EdgeList& constraints)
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
    // Without a constraint whose indices are both in range nothing changes, and the sliver filter
    // at the end does not run either.
    if (!any) return;
    std::vector<detail::Triple> tris(triangles.begin(), triangles.end());
    for (const detail::Triple& t : tris)
        if (t[0] >= n || t[1] >= n || t[2] >= n) return;  // not a triangulation of these points

    SegmentCellGrid grid;
    grid.reset(lo.x, lo.y, hi.x, hi.y, std::int64_t(tris.size()));
    for (const auto& c : constraints)
        if (c[0] < n && c[1] < n && c[0] != c[1]) grid.markSegment(points[c[0]], points[c[1]]);
    detail::ConstraintMesh mesh(tris, points);
    // The test uses the triangle's bounding box, so it may enter a few triangles that no
    // constraint touches. An edge between an entered triangle and one left out has a single slot
    // filled and is never flipped.
    for (std::size_t t = 0; t < tris.size(); ++t) {
        const glm::dvec2 &a = points[tris[t][0]], &b = points[tris[t][1]], &c = points[tris[t][2]];
        if (grid.anyMarkedIn(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                             std::max({a.y, b.y, c.y})))
            mesh.enter(std::int32_t(t));
    }

    std::unordered_set<std::uint64_t> fixed;
    for (const auto& c : constraints) {
        const std::uint32_t a = c[0], b = c[1];
        if (a >= n || b >= n || a == b) continue;
        const std::uint64_t ck = undirectedKey(a, b);
        // Recorded before the lookup, so a constraint that is already an edge is also protected
        // from later flips.
        fixed.insert(ck);
        if (mesh.find(ck)) continue;
        const glm::dvec2 &pa = points[a], &pb = points[b];
        const glm::dvec2 segLo = glm::min(pa, pb), segHi = glm::max(pa, pb);
        // Edges sharing an endpoint with the constraint do not count as crossing it. The box
        // comparison rejects distant edges cheaply before the segment test.
        auto crosses = [&](std::uint64_t key) {
            const std::uint32_t u = detail::highOf(key), v = detail::lowOf(key);
            if (u == a || u == b || v == a || v == b) return false;
            const glm::dvec2 &pu = points[u], &pv = points[v];
            if (std::max(pu.x, pv.x) < segLo.x || std::min(pu.x, pv.x) > segHi.x ||
                std::max(pu.y, pv.y) < segLo.y || std::min(pu.y, pv.y) > segHi.y)
                return false;
            return planSegmentsCross(pa, pb, pu, pv);
        };
        std::deque<std::uint64_t> work;
        for (std::uint64_t key : mesh.keys())
            if (crosses(key)) work.push_back(key);
        // Edges can be put back in the queue, so the number of steps is capped: 3 crossing edges
        // allow (3 + 4) * 64 = 448.
        const std::size_t budget = (work.size() + 4) * 64;
        for (std::size_t step = 0; step < budget && !work.empty(); ++step) {
            const std::uint64_t key = work.front();
            work.pop_front();
            const detail::EdgeSlots* s = mesh.find(key);
            // Skips keys that earlier flips made stale, edges with one triangle and earlier
            // constraints, which must not be flipped away.
            if (!s || s->t[0] < 0 || s->t[1] < 0 || fixed.count(key) || !crosses(key)) continue;
            const std::uint32_t u = detail::highOf(key), v = detail::lowOf(key);
            const std::int32_t t0 = s->t[0], t1 = s->t[1];
            const std::uint32_t w = mesh.apex(t0, u, v), d = mesh.apex(t1, u, v);
            if (w == u || d == u || w == d) continue;
            if (!mesh.strictlyConvex(u, v, w, d)) {
                // The flip is impossible while the quad is not strictly convex; flips of
                // neighbouring edges can change its corners, so it waits at the back of the queue.
                work.push_back(key);
                continue;
            }
            mesh.flip(t0, t1, u, v, w, d);
            const std::uint64_t made = undirectedKey(w, d);
            // The new diagonal may still cross the constraint and then needs a flip of its own.
            if (crosses(made)) work.push_back(made);
        }
    }

    // A flip can make a neighbouring edge fail the circle test, so the pass repeats until a round
    // flips nothing, or eight times at most.
    for (int round = 0; round < 8; ++round) {
        bool flipped = false;
        for (std::uint64_t key : mesh.keys()) {
            if (fixed.count(key)) continue;
            const detail::EdgeSlots* s = mesh.find(key);
            if (!s || s->t[0] < 0 || s->t[1] < 0) continue;
            const std::uint32_t u = detail::highOf(key), v = detail::lowOf(key);
            const std::int32_t t0 = s->t[0], t1 = s->t[1];
            const std::uint32_t w = mesh.apex(t0, u, v), d = mesh.apex(t1, u, v);
            if (w == u || d == u || w == d || !mesh.strictlyConvex(u, v, w, d)) continue;
            // The sign of the in-circle test depends on the winding, hence the counter-clockwise
            // order first. A strict > 0 leaves cocircular quads alone, as either diagonal is then
            // equally good.
            const detail::Triple first = mesh.ccw(u, v, w);
            if (incircle2d(points[first[0]], points[first[1]], points[first[2]], points[d]) > 0) {
                mesh.flip(t0, t1, u, v, w, d);
                flipped = true;
            }
        }
        if (!flipped) break;
    }

    triangles.clear();
    // orient2d is twice the signed area, so near-zero triangles are dropped here, including those
    // that never entered the table. The rest keep their order.
    for (const detail::Triple& t : tris)
        if (std::fabs(orient2d(points[t[0]], points[t[1]], points[t[2]])) >= 1e-18) triangles.push_back(t);
}

}  // namespace zelt::reference
