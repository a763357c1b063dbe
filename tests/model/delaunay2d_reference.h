/*
 * Triangulates plane points by growing a convex hull outward from a seed triangle: each further
 * point is joined to the hull edges that face it, and legalize flips edges that fail the circle
 * test. Triangles live in flat half-edge arrays and the hull in a ring of point indices; hullTri_
 * ties the two together, so flips must keep it in step. A hash by angle finds where on the hull to
 * start looking. A SweepHull serves one run, since used_ is not reset.
 */
#pragma once
// The triangulation as first written, kept as the tests' reference: it sorts the points by distance from the seed
// circle's centre with std::sort over the points in Morton order, so equal distances come in the order that sort
// gives them. The kernel must give the same triangles in the same order.
#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/common.hpp>

#include "model/delaunay2d.h"
#include "model/plane_predicates.h"

namespace zelt::reference {

namespace detail {

using Index = std::int32_t;

// Works relative to a: for (0, 0), (2, 0), (0, 2), d is 0.125, the centre (1, 1) and the result 2.
// Collinear points divide by zero, and the non-finite value becomes the largest double, which run
// treats as no circle.
inline double circumradius2(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c)
{
    const double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - a.x, ey = c.y - a.y;
    const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    const double d = 0.5 / (dx * ey - dy * ex);
    const double x = (ey * bl - dy * cl) * d, y = (dx * cl - ex * bl) * d;
    const double r = x * x + y * y;
    return std::isfinite(r) ? r : std::numeric_limits<double>::max();
}

// Has no guard for collinear points; run calls it only after the seed has passed the radius and
// orientation checks.
inline glm::dvec2 circumcentre(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c)
{
    const double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - a.x, ey = c.y - a.y;
    const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    const double d = 0.5 / (dx * ey - dy * ex);
    return {a.x + (ey * bl - dy * cl) * d, a.y + (dx * cl - ex * bl) * d};
}

// Half-edge k of triangle t = k / 3 runs from triangles[k] to the next corner of t.
class SweepHull {
public:
    // Keeps a reference, so the points must outlive the object.
    explicit SweepHull(const PlanePoints& p) : in_(p) {}
    TriangleList run();

private:
    const PlanePoints& in_;
    // The points in a spatial (Morton) order, so that the points one insertion reads lie close in memory.
    PlanePoints p_;
    // original_[k] is the input index of p_[k]; corner_ and the hull arrays hold places in p_
    // until run translates them back.
    std::vector<std::uint32_t> original_;
    std::vector<std::uint32_t> corner_;
    std::vector<Index> twin_;
    // hullTri_[v] is the half-edge from v to hullNext_[v]. A point with hullNext_[v] == v has left
    // the hull, though hash_ may still name it.
    std::vector<Index> hullPrev_, hullNext_, hullTri_, hash_;
    Index hullStart_ = 0;
    Index inserting_ = -1;  // the point being added, whose hull edge is not spliced in yet
    glm::dvec2 centre_{};
    std::vector<Index> stack_;
    Index used_ = 0;  // half-edges in use

    // Maps the direction from the centre to a slot without trigonometry: left gives 0, down 0.25,
    // right 0.5, up 0.75. Just above left the angle can round to 1, which the remainder wraps to
    // slot 0.
    Index hashKey(const glm::dvec2& q) const
    {
        const double dx = q.x - centre_.x, dy = q.y - centre_.y;
        const double s = std::fabs(dx) + std::fabs(dy);
        const double r = s > 0 ? dx / s : 0.0;
        const double angle = dy > 0 ? (3.0 - r) / 4.0 : (1.0 + r) / 4.0;
        const auto size = Index(hash_.size());
        return Index(std::floor(angle * double(size))) % size;
    }
    // A negative b marks a as a hull edge, with no twin to write back to.
    void link(Index a, Index b)
    {
        twin_[std::size_t(a)] = b;
        if (b >= 0) twin_[std::size_t(b)] = a;
    }
    Index addTriangle(Index i0, Index i1, Index i2, Index a, Index b,
                             Index c)
    {
        const Index t = used_;
        used_ += 3;
        corner_[std::size_t(t)] = std::uint32_t(i0);
        corner_[std::size_t(t) + 1] = std::uint32_t(i1);
        corner_[std::size_t(t) + 2] = std::uint32_t(i2);
        link(t, a);
        link(t + 1, b);
        link(t + 2, c);
        return t;
    }
    // The hull edge that was half-edge `from` is now half-edge `to`.
    void repointHull(Index from, Index to)
    {
        // The new point is not in the ring yet, so the walk below would miss its edge.
        if (inserting_ >= 0 && hullTri_[std::size_t(inserting_)] == from) {
            hullTri_[std::size_t(inserting_)] = to;
            return;
        }
        Index e = hullStart_;
        for (std::size_t guard = 0; guard <= p_.size(); ++guard) {
            if (hullTri_[std::size_t(e)] == from && hullNext_[std::size_t(e)] != e) {
                hullTri_[std::size_t(e)] = to;
                return;
            }
            e = hullPrev_[std::size_t(e)];
            if (e == hullStart_) return;
        }
    }
    void legalize(Index a);
};

// Tests edge a against the corner beyond its twin. A flip leaves two outer edges to test: one
// stays at a for the next turn, the other goes on the stack, which replaces recursion.
inline void SweepHull::legalize(Index a)
{
    stack_.clear();
    for (;;) {
        const Index b = twin_[std::size_t(a)];
        // The half-edges of one triangle are three in a row: for a = 7, a0 is 6, the one before
        // (ar) is 6 and the one after (al) is 8.
        const Index a0 = a - a % 3;
        const Index ar = a0 + (a + 2) % 3;
        if (b < 0) {
            if (stack_.empty()) return;
            a = stack_.back();
            stack_.pop_back();
            continue;
        }
        const Index b0 = b - b % 3;
        const Index al = a0 + (a + 1) % 3;
        const Index bl = b0 + (b + 2) % 3;
        const std::uint32_t p0 = corner_[std::size_t(ar)], pr = corner_[std::size_t(a)];
        const std::uint32_t pl = corner_[std::size_t(al)], p1 = corner_[std::size_t(bl)];
        // Strictly greater, so four points on one circle keep their diagonal; flipping on zero
        // could go back and forth without end.
        if (incircle2d(p_[p0], p_[pr], p_[pl], p_[p1]) > 0) {
            corner_[std::size_t(a)] = p1;
            corner_[std::size_t(b)] = p0;
            const Index hbl = twin_[std::size_t(bl)];
            const Index har = twin_[std::size_t(ar)];
            // Hull edges ride along with the flip: p1 -> pl moves to a, p0 -> pr moves to b.
            if (hbl < 0) repointHull(bl, a);
            if (har < 0) repointHull(ar, b);
            link(a, hbl);
            link(b, har);
            link(ar, bl);
            stack_.push_back(b0 + (b + 1) % 3);
        } else {
            if (stack_.empty()) return;
            a = stack_.back();
            stack_.pop_back();
        }
    }
}

inline TriangleList SweepHull::run()
{
    const std::size_t n = in_.size();
    if (n < 3) return {};
    glm::dvec2 lo(std::numeric_limits<double>::infinity()), hi(-std::numeric_limits<double>::infinity());
    for (const auto& q : in_) {
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
    }
    const glm::dvec2 c = (lo + hi) * 0.5;
    auto dist2 = [](const glm::dvec2& a, const glm::dvec2& b) {
        const double dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    };
    std::size_t i0 = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i)
        if (const double d = dist2(in_[i], c); d < best) best = d, i0 = i;
    std::size_t i1 = n, i2 = n;
    best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i)
        if (const double d = dist2(in_[i], in_[i0]); d > 0 && d < best) best = d, i1 = i;
    if (i1 == n) return {};
    best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < n; ++i) {
        if (i == i0 || i == i1) continue;
        if (const double r = circumradius2(in_[i0], in_[i1], in_[i]); r < best) best = r, i2 = i;
    }
    if (i2 == n || best == std::numeric_limits<double>::max()) return {};
    const double turn = orient2d(in_[i0], in_[i1], in_[i2]);
    if (turn == 0) return {};
    // The seed must be counter-clockwise, because the facing tests below take a negative
    // orientation to mean outside the hull.
    if (turn < 0) std::swap(i1, i2);
    centre_ = circumcentre(in_[i0], in_[i1], in_[i2]);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> morton(n);
    const glm::dvec2 extent = glm::max(hi - lo, glm::dvec2(1e-300));
    for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec2 r = (in_[i] - lo) / extent * 65535.0;
        // Spreads 16 bits onto the even positions: 3 becomes 5. With ux = 3 and uy = 1 the key is
        // 5 | 2 = 7.
        auto spread = [](std::uint32_t x) {
            x &= 0xffff;
            x = (x | (x << 8)) & 0x00ff00ff;
            x = (x | (x << 4)) & 0x0f0f0f0f;
            x = (x | (x << 2)) & 0x33333333;
            return (x | (x << 1)) & 0x55555555;
        };
        const auto ux = std::uint32_t(std::clamp(r.x, 0.0, 65535.0)), uy = std::uint32_t(std::clamp(r.y, 0.0, 65535.0));
        morton[i] = {spread(ux) | (spread(uy) << 1), std::uint32_t(i)};
    }
    std::sort(morton.begin(), morton.end());
    p_.resize(n);
    original_.resize(n);
    std::vector<std::uint32_t> local(n);
    for (std::size_t k = 0; k < n; ++k) {
        original_[k] = morton[k].second;
        local[morton[k].second] = std::uint32_t(k);
        p_[k] = in_[morton[k].second];
    }
    i0 = local[i0];
    i1 = local[i1];
    i2 = local[i2];

    std::vector<std::pair<double, std::uint32_t>> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = {dist2(p_[i], centre_), std::uint32_t(i)};
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    hullPrev_.assign(n, 0);
    hullNext_.assign(n, 0);
    hullTri_.assign(n, -1);
    hash_.assign(std::max<std::size_t>(1, std::size_t(std::ceil(std::sqrt(double(n))))), -1);
    corner_.assign(6 * n, 0);  // at most 2n - 5 triangles
    twin_.assign(6 * n, -1);
    hullStart_ = Index(i0);
    hullNext_[i0] = hullPrev_[i2] = Index(i1);
    hullNext_[i1] = hullPrev_[i0] = Index(i2);
    hullNext_[i2] = hullPrev_[i1] = Index(i0);
    hullTri_[i0] = 0;
    hullTri_[i1] = 1;
    hullTri_[i2] = 2;
    hash_[std::size_t(hashKey(p_[i0]))] = Index(i0);
    hash_[std::size_t(hashKey(p_[i1]))] = Index(i1);
    hash_[std::size_t(hashKey(p_[i2]))] = Index(i2);
    addTriangle(Index(i0), Index(i1), Index(i2), -1, -1, -1);

    const auto hashSize = Index(hash_.size());
    Index previous = -1;
    for (const auto& [distance, idx] : order) {
        const auto i = Index(idx);
        const glm::dvec2 q = p_[idx];
        // A point equal to the one just before it in the order is left out, so its index does not
        // appear in the result.
        const bool repeat = previous >= 0 && p_[std::size_t(previous)] == q;
        previous = i;
        if (repeat || idx == i0 || idx == i1 || idx == i2) continue;

        Index start = -1;
        const Index key = hashKey(q);
        for (Index j = 0; j < hashSize; ++j) {
            start = hash_[std::size_t((key + j) % hashSize)];
            if (start >= 0 && start != hullNext_[std::size_t(start)]) break;
            start = -1;
        }
        if (start < 0) continue;
        start = hullPrev_[std::size_t(start)];
        Index e = start, nxt;
        bool placed = true;
        // Walks to the first edge that has q strictly on its outer side. After a full round
        // without one, q gets no triangle.
        while (nxt = hullNext_[std::size_t(e)], !(orient2d(p_[std::size_t(e)], p_[std::size_t(nxt)], q) < 0)) {
            e = nxt;
            if (e == start) {
                placed = false;
                break;
            }
        }
        if (!placed) continue;

        inserting_ = i;
        // Half-edge t runs from e to i, t + 1 from i to the next hull point, and t + 2 back along
        // the old hull edge, which is now inner and so is the one to legalize.
        Index t = addTriangle(e, i, hullNext_[std::size_t(e)], -1, -1, hullTri_[std::size_t(e)]);
        hullTri_[std::size_t(i)] = t + 1;
        hullTri_[std::size_t(e)] = t;
        legalize(t + 2);

        // Goes forward while the next edges also face q; each new triangle shares the edge between
        // i and nn with the one before.
        Index nn = hullNext_[std::size_t(e)];
        while (nxt = hullNext_[std::size_t(nn)], orient2d(p_[std::size_t(nn)], p_[std::size_t(nxt)], q) < 0) {
            t = addTriangle(nn, i, nxt, hullTri_[std::size_t(i)], -1, hullTri_[std::size_t(nn)]);
            hullTri_[std::size_t(i)] = t + 1;
            legalize(t + 2);
            hullNext_[std::size_t(nn)] = nn;  // off the hull
            nn = nxt;
        }
        // Edges behind e need a look only when the walk stopped at its first edge; otherwise the
        // one before e was already found not to face q.
        if (e == start) {
            Index pv;
            while (pv = hullPrev_[std::size_t(e)], orient2d(p_[std::size_t(pv)], p_[std::size_t(e)], q) < 0) {
                t = addTriangle(pv, i, e, -1, hullTri_[std::size_t(e)], hullTri_[std::size_t(pv)]);
                hullTri_[std::size_t(pv)] = t;
                legalize(t + 2);
                hullNext_[std::size_t(e)] = e;
                e = pv;
            }
        }
        // Cleared as i is spliced in, since repointHull can reach it through the ring from now on.
        inserting_ = -1;
        hullStart_ = hullPrev_[std::size_t(i)] = e;
        hullNext_[std::size_t(e)] = hullPrev_[std::size_t(nn)] = i;
        hullNext_[std::size_t(i)] = nn;
        hash_[std::size_t(hashKey(q))] = i;
        hash_[std::size_t(hashKey(p_[std::size_t(e)]))] = e;
    }

    TriangleList out(std::size_t(used_) / 3);
    for (std::size_t t = 0; t < out.size(); ++t)
        out[t] = {original_[corner_[3 * t]], original_[corner_[3 * t + 1]], original_[corner_[3 * t + 2]]};
    return out;
}

}  // namespace detail

// Gives an empty list for fewer than three points and for points that all coincide or lie on one
// line.
inline TriangleList delaunay2d(const PlanePoints& points)
{
    return detail::SweepHull(points).run();
}

}  // namespace zelt::reference
