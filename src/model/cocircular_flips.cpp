#include "model/cocircular_flips.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "core/parallel.h"
#include "model/plane_predicates.h"

namespace zelt {

namespace {

constexpr std::uint32_t kNoApex = 0xFFFFFFFFu;

// apex[k] is the corner of triangle t[k] off the edge, kept with it so that testing an edge reads no triangle.
// An edge that is never flipped (a constraint, one of more than two triangles or of one point) has no triangles.
struct EdgeRecord {
    std::uint32_t lo = 0, hi = 0;
    std::int32_t t[2] = {-1, -1};
    std::uint32_t apex[2] = {kNoApex, kNoApex};
};

bool lexLess(const glm::dvec2& a, const glm::dvec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Whether the diagonal t-u of the quad with the apexes w (of the edge's first triangle) and d is to become w-d.
// The answer is the same whichever of the two triangles comes first: D is the apex of the larger point number,
// and the in-circle value is taken relative to it and scaled by its largest squared distance to the other three.
bool wantsFlip(const PlanePoints& points, const std::vector<double>& heights, std::uint32_t t, std::uint32_t u,
               std::uint32_t w, std::uint32_t d, double tolerance, bool tieBreak)
{
    if (w > d) std::swap(w, d);
    const glm::dvec2 &pt = points[t], &pu = points[u], &pw = points[w], &pd = points[d];
    // The in-circle value of D against (t, u, w), relative to D, scaled by S^2. Only its size counts, and
    // turning the triangle round only negates it exactly, so it is tested first: most edges fail here,
    // before the four orientation tests.
    const double adx = pt.x - pd.x, ady = pt.y - pd.y, bdx = pu.x - pd.x, bdy = pu.y - pd.y;
    const double cdx = pw.x - pd.x, cdy = pw.y - pd.y;
    const double la = adx * adx + ady * ady, lb = bdx * bdx + bdy * bdy, lc = cdx * cdx + cdy * cdy;
    const double det = la * (bdx * cdy - cdx * bdy) + lb * (cdx * ady - adx * cdy) + lc * (adx * bdy - bdx * ady);
    const double s = std::max({la, lb, lc});
    const double scaled = s > 1e-300 ? det / (s * s) : 0.0;
    if (std::fabs(scaled) > tolerance) return false;

    const double s1 = orient2d(pt, pu, pw), s2 = orient2d(pt, pu, pd);
    const double s3 = orient2d(pw, pd, pt), s4 = orient2d(pw, pd, pu);
    if (!(s1 != 0 && s2 != 0 && s3 != 0 && s4 != 0 && (s1 > 0) != (s2 > 0) && (s3 > 0) != (s4 > 0))) return false;

    const double along = std::fabs(heights[t] - heights[u]), across = std::fabs(heights[w] - heights[d]);
    if (along == across && tieBreak) {
        const glm::dvec2 current = lexLess(pt, pu) ? pt : pu, other = lexLess(pw, pd) ? pw : pd;
        return lexLess(other, current);
    }
    return along > across;
}

}  // namespace

std::size_t flipNearCocircular(TriangleList& triangles, const PlanePoints& points, const std::vector<double>& heights,
                               const EdgeList& constraints, double tolerance, bool tieBreak)
{
    const std::size_t n = points.size();
    if (triangles.size() < 2 || heights.size() != n) return 0;
    // Changed in place: nothing is written before the first flip.
    TriangleList& tris = triangles;
    for (const auto& t : tris)
        if (t[0] >= n || t[1] >= n || t[2] >= n) return 0;

    // Edge table by a counting sort over the smaller vertex; each triangle keeps its three edge ids. A side's
    // apex is noted while the triangles are read in order, and the edge ids go back to the sides they came from,
    // so building the table reads no triangle at random.
    auto apexOf = [&](std::int32_t ti, std::uint32_t a, std::uint32_t b) -> std::int64_t {
        if (ti < 0) return -1;
        for (std::uint32_t v : tris[std::size_t(ti)])
            if (v != a && v != b) return v;
        return -1;
    };
    struct Entry {
        std::uint32_t hi;
        std::uint32_t side;  // 3 x triangle + corner
        std::uint32_t apex;
    };
    std::vector<std::uint32_t> start(n + 1, 0);
    for (const auto& t : tris)
        for (int k = 0; k < 3; ++k) ++start[std::min(t[std::size_t(k)], t[std::size_t((k + 1) % 3)]) + 1];
    for (std::size_t v = 0; v < n; ++v) start[v + 1] += start[v];
    std::vector<Entry> entries(tris.size() * 3);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t ti = 0; ti < tris.size(); ++ti)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = tris[ti][std::size_t(k)], b = tris[ti][std::size_t((k + 1) % 3)];
            const std::int64_t apex = apexOf(std::int32_t(ti), a, b);
            entries[fill[std::min(a, b)]++] = {std::max(a, b), std::uint32_t(3 * ti + std::size_t(k)),
                                               apex < 0 ? kNoApex : std::uint32_t(apex)};
        }
    fill = {};
    std::vector<EdgeRecord> edges;
    // A plane triangulation has T + V - 1 edges (V the points it uses), its hull sides included: room for them
    // all at once, without the doubling a growing table would take.
    edges.reserve(std::min(tris.size() * 3, tris.size() + n + 1));
    // Each side's edge id, in the triangle's own slots; put in ascending order once the table is made.
    std::vector<std::array<std::int32_t, 3>> triEdges(tris.size(), {-1, -1, -1});
    for (std::size_t v = 0; v < n; ++v) {
        auto first = entries.begin() + start[v], last = entries.begin() + start[v + 1];
        std::sort(first, last, [](const Entry& x, const Entry& y) { return x.hi < y.hi || (x.hi == y.hi && x.side < y.side); });
        for (auto it = first; it != last;) {
            auto run = it;
            EdgeRecord r;
            r.lo = std::uint32_t(v);
            r.hi = it->hi;
            int count = 0;
            for (; run != last && run->hi == it->hi; ++run, ++count) {
                if (count < 2) {
                    r.t[count] = std::int32_t(run->side / 3);
                    r.apex[count] = run->apex;
                }
                triEdges[run->side / 3][run->side % 3] = std::int32_t(edges.size());
            }
            if (count > 2 || r.lo == r.hi) r.t[0] = r.t[1] = -1;
            edges.push_back(r);
            it = run;
        }
    }
    entries = {};
    for (auto& ids : triEdges) std::sort(ids.begin(), ids.end());
    auto findEdge = [&](std::uint32_t a, std::uint32_t b) -> std::int32_t {
        const EdgeRecord key{std::min(a, b), std::max(a, b)};
        auto it = std::lower_bound(edges.begin(), edges.end(), key, [](const EdgeRecord& x, const EdgeRecord& y) {
            return x.lo < y.lo || (x.lo == y.lo && x.hi < y.hi);
        });
        return it != edges.end() && it->lo == key.lo && it->hi == key.hi ? std::int32_t(it - edges.begin()) : -1;
    };
    for (const auto& c : constraints)
        if (c[0] < n && c[1] < n && c[0] != c[1])
            if (const std::int32_t e = findEdge(c[0], c[1]); e >= 0) edges[std::size_t(e)].t[0] = edges[std::size_t(e)].t[1] = -1;

    // The edge id of triangle ti that joins a and b.
    auto edgeOfTri = [&](std::int32_t ti, std::uint32_t a, std::uint32_t b) -> std::int32_t {
        for (std::int32_t e : triEdges[std::size_t(ti)])
            if (e >= 0) {
                const EdgeRecord& r = edges[std::size_t(e)];
                if (r.lo == std::min(a, b) && r.hi == std::max(a, b)) return e;
            }
        return -1;
    };
    auto orderCcw = [&](std::uint32_t w, std::uint32_t d, std::uint32_t x) {
        return orient2d(points[w], points[d], points[x]) < 0 ? std::array<std::uint32_t, 3>{w, x, d}
                                                              : std::array<std::uint32_t, 3>{w, d, x};
    };

    std::size_t flips = 0;
    for (int round = 0; round < 8; ++round) {
        std::size_t roundFlips = 0;
        for (std::size_t ei = 0; ei < edges.size(); ++ei) {
            EdgeRecord& r = edges[ei];
            if (r.t[0] < 0 || r.t[1] < 0) continue;
            const std::uint32_t t = r.lo, u = r.hi;
            const std::uint32_t w = r.apex[0], d = r.apex[1];
            if (w == kNoApex || d == kNoApex || w == d) continue;
            if (!wantsFlip(points, heights, t, u, w, d, tolerance, tieBreak)) continue;

            const std::int32_t t0 = r.t[0], t1 = r.t[1];
            const std::int32_t wt = edgeOfTri(t0, w, t), wu = edgeOfTri(t0, w, u);
            const std::int32_t td = edgeOfTri(t1, t, d), du = edgeOfTri(t1, d, u);
            if (wt < 0 || wu < 0 || td < 0 || du < 0) continue;
            tris[std::size_t(t0)] = orderCcw(w, d, t);
            tris[std::size_t(t1)] = orderCcw(w, d, u);
            r.lo = std::min(w, d);
            r.hi = std::max(w, d);
            // w-u moves from t0 to t1, t-D from t1 to t0.
            for (auto& slot : edges[std::size_t(wu)].t)
                if (slot == t0) slot = t1;
            for (auto& slot : edges[std::size_t(td)].t)
                if (slot == t1) slot = t0;
            triEdges[std::size_t(t0)] = {std::int32_t(ei), wt, td};
            triEdges[std::size_t(t1)] = {std::int32_t(ei), wu, du};
            for (const std::int32_t e : {std::int32_t(ei), wt, wu, td, du}) {
                EdgeRecord& changed = edges[std::size_t(e)];
                for (int k = 0; k < 2; ++k) {
                    const std::int64_t apex = apexOf(changed.t[k], changed.lo, changed.hi);
                    changed.apex[k] = apex < 0 ? kNoApex : std::uint32_t(apex);
                }
            }
            ++roundFlips;
        }
        flips += roundFlips;
        if (!roundFlips) break;
    }
    return flips;
}

std::size_t flipNearCocircular(TriangleList& triangles, const std::vector<std::int32_t>& twins, const PlanePoints& points,
                               const std::vector<double>& heights, double tolerance, bool tieBreak)
{
    const std::size_t n = points.size();
    if (twins.size() != 3 * triangles.size()) return flipNearCocircular(triangles, points, heights, {}, tolerance, tieBreak);
    if (triangles.size() < 2 || heights.size() != n) return 0;
    TriangleList& tris = triangles;
    for (const auto& t : tris)
        if (t[0] >= n || t[1] >= n || t[2] >= n) return 0;

    // An edge is named by the smaller of its two sides' numbers (its one side on the hull) and visited in the
    // order of its first two ends, as the edge table of the other form numbers them. An edge keeps the record the
    // triangulation gives it until a flip changes it; from then on its record is kept here.
    struct Edge {
        EdgeRecord rec;
        std::uint64_t key = 0;  // its ends before any flip: the order edges are visited in
    };
    auto nameOf = [&](std::uint32_t side) {
        const std::int32_t twin = twins[side];
        return twin >= 0 ? std::min(side, std::uint32_t(twin)) : side;
    };
    auto apexOf = [&](std::int32_t ti, std::uint32_t a, std::uint32_t b) -> std::uint32_t {
        if (ti < 0) return kNoApex;
        for (std::uint32_t v : tris[std::size_t(ti)])
            if (v != a && v != b) return v;
        return kNoApex;
    };
    // The record of an edge no flip has touched, read from the triangulation: its first triangle is the one of
    // the smaller number, as in the edge table.
    auto recordOfSide = [&](std::uint32_t side) {
        Edge e;
        const std::uint32_t ti = side / 3, k = side % 3;
        const std::uint32_t a = tris[ti][k], b = tris[ti][(k + 1) % 3];
        e.rec.lo = std::min(a, b);
        e.rec.hi = std::max(a, b);
        e.key = (std::uint64_t(e.rec.lo) << 32) | e.rec.hi;
        if (a == b) return e;
        e.rec.t[0] = std::int32_t(ti);
        e.rec.apex[0] = apexOf(e.rec.t[0], a, b);
        if (const std::int32_t twin = twins[side]; twin >= 0) {
            e.rec.t[1] = twin / 3;
            e.rec.apex[1] = apexOf(e.rec.t[1], a, b);
        }
        return e;
    };
    std::unordered_map<std::uint32_t, Edge> changed;
    std::unordered_map<std::uint32_t, std::array<std::uint32_t, 3>> flippedSides;
    auto edgeAt = [&](std::uint32_t name) {
        const auto it = changed.find(name);
        return it != changed.end() ? it->second : recordOfSide(name);
    };
    auto keep = [&](std::uint32_t name) -> Edge& {
        const auto it = changed.find(name);
        return it != changed.end() ? it->second : changed.emplace(name, recordOfSide(name)).first->second;
    };
    auto sidesOf = [&](std::int32_t ti) {
        const auto it = flippedSides.find(std::uint32_t(ti));
        if (it != flippedSides.end()) return it->second;
        const auto base = std::uint32_t(3 * ti);
        return std::array<std::uint32_t, 3>{nameOf(base), nameOf(base + 1), nameOf(base + 2)};
    };
    auto edgeOfTri = [&](std::int32_t ti, std::uint32_t a, std::uint32_t b) -> std::int64_t {
        for (const std::uint32_t name : sidesOf(ti)) {
            const Edge e = edgeAt(name);
            if (e.rec.lo == std::min(a, b) && e.rec.hi == std::max(a, b)) return name;
        }
        return -1;
    };
    auto flips = [&](const EdgeRecord& r) {
        if (r.t[0] < 0 || r.t[1] < 0) return false;
        const std::uint32_t w = r.apex[0], d = r.apex[1];
        if (w == kNoApex || d == kNoApex || w == d) return false;
        return wantsFlip(points, heights, r.lo, r.hi, w, d, tolerance, tieBreak);
    };
    auto orderCcw = [&](std::uint32_t w, std::uint32_t d, std::uint32_t x) {
        return orient2d(points[w], points[d], points[x]) < 0 ? std::array<std::uint32_t, 3>{w, x, d}
                                                              : std::array<std::uint32_t, 3>{w, d, x};
    };

    // The first round's flips are the edges that pass the test as triangulated; a flip changes five edges, and
    // only those can pass or fail anew: one still ahead in the round is looked at again there, one behind it in
    // the next round.
    // Nothing changes before the first flip, so the sides are tested at once on the worker pool, in chunks of
    // their own, and the edges that pass are put in order after.
    std::vector<char> passes(twins.size(), 0);
    parallelFor(twins.size(), parallelWorkerCount(twins.size()), [&](std::uint64_t, std::uint64_t first, std::uint64_t last) {
        for (auto side = std::uint32_t(first); side < last; ++side)
            if (twins[side] > std::int32_t(side)) passes[side] = flips(recordOfSide(side).rec);
    });
    std::set<std::pair<std::uint64_t, std::uint32_t>> ahead;
    for (std::uint32_t side = 0; side < twins.size(); ++side)
        if (passes[side]) ahead.insert({recordOfSide(side).key, side});
    passes = {};
    std::size_t total = 0;
    for (int round = 0; round < 8; ++round) {
        std::size_t roundFlips = 0;
        std::vector<std::uint32_t> behind;
        while (!ahead.empty()) {
            const auto [at, name] = *ahead.begin();
            ahead.erase(ahead.begin());
            const EdgeRecord r = edgeAt(name).rec;
            if (!flips(r)) continue;
            const std::uint32_t t = r.lo, u = r.hi, w = r.apex[0], d = r.apex[1];
            const std::int32_t t0 = r.t[0], t1 = r.t[1];
            const std::int64_t wt = edgeOfTri(t0, w, t), wu = edgeOfTri(t0, w, u);
            const std::int64_t td = edgeOfTri(t1, t, d), du = edgeOfTri(t1, d, u);
            if (wt < 0 || wu < 0 || td < 0 || du < 0) continue;
            const std::uint32_t touched[5] = {name, std::uint32_t(wt), std::uint32_t(wu), std::uint32_t(td), std::uint32_t(du)};
            for (const std::uint32_t e : touched) keep(e);  // read while the triangles are as they were
            tris[std::size_t(t0)] = orderCcw(w, d, t);
            tris[std::size_t(t1)] = orderCcw(w, d, u);
            EdgeRecord& flipped = keep(name).rec;
            flipped.lo = std::min(w, d);
            flipped.hi = std::max(w, d);
            for (auto& slot : keep(std::uint32_t(wu)).rec.t)
                if (slot == t0) slot = t1;
            for (auto& slot : keep(std::uint32_t(td)).rec.t)
                if (slot == t1) slot = t0;
            flippedSides[std::uint32_t(t0)] = {name, std::uint32_t(wt), std::uint32_t(td)};
            flippedSides[std::uint32_t(t1)] = {name, std::uint32_t(wu), std::uint32_t(du)};
            for (const std::uint32_t e : touched) {
                Edge& c = keep(e);
                for (int k = 0; k < 2; ++k) c.rec.apex[k] = apexOf(c.rec.t[k], c.rec.lo, c.rec.hi);
            }
            ++roundFlips;
            for (const std::uint32_t e : touched) {
                const Edge& c = keep(e);
                if (c.key <= at) behind.push_back(e);
                else if (flips(c.rec)) ahead.insert({c.key, e});
                else ahead.erase({c.key, e});
            }
        }
        total += roundFlips;
        if (!roundFlips) break;
        std::sort(behind.begin(), behind.end());
        behind.erase(std::unique(behind.begin(), behind.end()), behind.end());
        for (const std::uint32_t e : behind)
            if (const Edge& c = keep(e); flips(c.rec)) ahead.insert({c.key, e});
    }
    return total;
}

}  // namespace zelt
