/*
 * Grows a triangulation outward from one seed triangle: points are added by distance from the
 * seed's circumcentre, each is joined to the hull edges it can see, and edges are then flipped
 * until the in-circle test accepts them. delaunay2d makes a fresh SweepHull per call, because
 * used_ and the hull state are not reset between runs. run picks the seed and the order, then
 * alternates addTriangle and legalize, which share edges_ and hull_. Inside the sweep a point is
 * known by its place in the insertion order; original_ turns that back into the caller's index
 * only when the result is written.
 */
#include "model/delaunay2d.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include <glm/common.hpp>

#include "core/radix_sort.h"
#include "model/plane_predicates.h"

namespace zelt {

namespace {

using Index = std::int32_t;

// Works relative to a, so (x, y) is the offset from a to the centre. For (0,0), (2,0), (0,2), d is
// 0.125, the offset is (1, 1) and the result 2. Collinear corners divide by zero, and the
// non-finite result becomes the largest double, which run reads as no usable triangle.
double circumradius2(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c)
{
    const double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - a.x, ey = c.y - a.y;
    const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    const double d = 0.5 / (dx * ey - dy * ex);
    const double x = (ey * bl - dy * cl) * d, y = (dx * cl - ex * bl) * d;
    const double r = x * x + y * y;
    return std::isfinite(r) ? r : std::numeric_limits<double>::max();
}

glm::dvec2 circumcentre(const glm::dvec2& a, const glm::dvec2& b, const glm::dvec2& c)
{
    const double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - a.x, ey = c.y - a.y;
    const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    const double d = 0.5 / (dx * ey - dy * ex);
    return {a.x + (ey * bl - dy * cl) * d, a.y + (dx * cl - ex * bl) * d};
}

// Half-edge k of triangle t = k / 3 runs from triangles[k] to the next corner of t.
class SweepHull {
public:
    explicit SweepHull(const PlanePoints& p) : in_(p) {}
    TriangleList run(std::vector<std::int32_t>* twins);

private:
    const PlanePoints& in_;
    // The points in insertion order: an insertion reads the points of the sweep's front, added shortly before.
    PlanePoints p_;
    // original_[k] is the input index of p_[k].
    std::vector<std::uint32_t> original_;
    // A half-edge's start point and its twin side by side, and a point's hull links side by side: a flip or a
    // hull step reads them together.
    struct HalfEdge {
        std::uint32_t corner;
        Index twin;
    };
    // tri is the hull half-edge that leaves this point towards next. A point whose next is itself
    // has left the hull; its prev still holds, and repointHull relies on that.
    struct HullLinks {
        Index prev = 0, next = 0, tri = -1;
    };
    std::unique_ptr<HalfEdge[]> edges_;
    std::vector<HullLinks> hull_;
    // Hull points bucketed by direction from centre_. Entries are not removed when a point leaves
    // the hull, so a reader must check next before using one.
    std::vector<Index> hash_;
    Index hullStart_ = 0;
    Index inserting_ = -1;  // the point being added, whose hull edge is not spliced in yet
    glm::dvec2 centre_{};
    std::vector<Index> stack_;
    Index used_ = 0;  // half-edges in use

    // Maps a direction to a value that grows with the angle, without trigonometry: -x gives 0, -y
    // 0.25, +x 0.5 and +y 0.75. Just above the -x axis it can reach 1, which the remainder wraps
    // to bucket 0. A point on the centre itself takes r = 0 instead of dividing by zero.
    Index hashKey(const glm::dvec2& q) const
    {
        const double dx = q.x - centre_.x, dy = q.y - centre_.y;
        const double s = std::fabs(dx) + std::fabs(dy);
        const double r = s > 0 ? dx / s : 0.0;
        const double angle = dy > 0 ? (3.0 - r) / 4.0 : (1.0 + r) / 4.0;
        const auto size = Index(hash_.size());
        return Index(std::floor(angle * double(size))) % size;
    }
    // Keeps twins mutual. A negative b marks a as a hull side and has no second half to write.
    void link(Index a, Index b)
    {
        edges_[std::size_t(a)].twin = b;
        if (b >= 0) edges_[std::size_t(b)].twin = a;
    }
    // Corners must come counter-clockwise; a, b and c are the twins of sides i0-i1, i1-i2 and
    // i2-i0, or -1. Returns the first half-edge, not the triangle's number, so callers reach the
    // other sides as t + 1 and t + 2.
    Index addTriangle(Index i0, Index i1, Index i2, Index a, Index b,
                             Index c)
    {
        const Index t = used_;
        used_ += 3;
        edges_[std::size_t(t)].corner = std::uint32_t(i0);
        edges_[std::size_t(t) + 1].corner = std::uint32_t(i1);
        edges_[std::size_t(t) + 2].corner = std::uint32_t(i2);
        link(t, a);
        link(t + 1, b);
        link(t + 2, c);
        return t;
    }
    // The hull edge that was half-edge `from` is now half-edge `to`.
    void repointHull(Index from, Index to)
    {
        // The new point cannot be reached through the hull links until run splices it in, so the
        // walk below would miss its edge.
        if (inserting_ >= 0 && hull_[std::size_t(inserting_)].tri == from) {
            hull_[std::size_t(inserting_)].tri = to;
            return;
        }
        Index e = hullStart_;
        for (std::size_t guard = 0; guard <= p_.size(); ++guard) {
            if (hull_[std::size_t(e)].tri == from && hull_[std::size_t(e)].next != e) {
                hull_[std::size_t(e)].tri = to;
                return;
            }
            // Walks by prev because points dropped during an insertion only have next changed,
            // which leaves the prev chain whole until the splice.
            e = hull_[std::size_t(e)].prev;
            if (e == hullStart_) return;
        }
    }
    void legalize(Index a);
    std::vector<std::uint32_t> insertionOrder(const glm::dvec2& lo, const glm::dvec2& hi) const;
    std::vector<std::uint32_t> insertionOrderWithTies(const glm::dvec2& lo, const glm::dvec2& hi) const;
};

double distance2(const glm::dvec2& a, const glm::dvec2& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The points by distance from the centre. Where no two distances are equal the order is unique, so a radix sort
// of the distances' bits (a sum of squares is never negative, and a non-negative double's bits order as its
// value) gives the order any sort would. Equal distances take the tie order of the comparison sort below.
std::vector<std::uint32_t> SweepHull::insertionOrder(const glm::dvec2& lo, const glm::dvec2& hi) const
{
    const std::size_t n = in_.size();
    std::vector<KeyedIndex> keyed(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double d = distance2(in_[i], centre_);
        if (std::isnan(d)) return insertionOrderWithTies(lo, hi);
        keyed[i] = {std::bit_cast<std::uint64_t>(d), std::uint32_t(i)};
    }
    radixSortByKey(keyed);
    std::vector<std::uint32_t> order(n);
    for (std::size_t k = 0; k < n; ++k) {
        // After sorting, equal keys are neighbours, so comparing with the previous one finds every
        // tie.
        if (k > 0 && keyed[k].key == keyed[k - 1].key) return insertionOrderWithTies(lo, hi);
        order[k] = keyed[k].index;
    }
    return order;
}

// The order with equal distances in the order std::sort leaves them in when it sorts the points laid out in
// Morton order of the box: the triangles of cocircular and repeated points follow from that order, so it stays.
std::vector<std::uint32_t> SweepHull::insertionOrderWithTies(const glm::dvec2& lo, const glm::dvec2& hi) const
{
    const std::size_t n = in_.size();
    std::vector<KeyedIndex> morton(n);
    const glm::dvec2 extent = glm::max(hi - lo, glm::dvec2(1e-300));
    for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec2 r = (in_[i] - lo) / extent * 65535.0;
        // Puts a zero bit between the low 16 bits of x, so two coordinates can interleave: 3
        // (binary 11) becomes 5 (101). With ux = 3 and uy = 1 the code is 5 | 2 = 7.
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
    radixSortByKey(morton);  // by code, then index: no two alike, so the order of any sort
    std::vector<std::pair<double, std::uint32_t>> byDistance(n);
    for (std::size_t k = 0; k < n; ++k) byDistance[k] = {distance2(in_[morton[k].index], centre_), morton[k].index};
    // The comparison looks at distance alone. Adding the index as a tie-break would reorder equal
    // distances and so change the triangles.
    std::sort(byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::uint32_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = byDistance[k].second;
    return order;
}

// Restores the Delaunay condition outward from side a, which lies opposite the newly added point
// p0. A flip leaves two outer sides opposite p0 to test: the loop goes on with a and stacks the
// other, in place of recursion.
void SweepHull::legalize(Index a)
{
    stack_.clear();
    for (;;) {
        const Index b = edges_[std::size_t(a)].twin;
        // Sides of a triangle are numbered in threes: for a = 7, a0 is 6, the previous side ar is
        // 6 and the next side al is 8.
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
        const std::uint32_t p0 = edges_[std::size_t(ar)].corner, pr = edges_[std::size_t(a)].corner;
        const std::uint32_t pl = edges_[std::size_t(al)].corner, p1 = edges_[std::size_t(bl)].corner;
        // Strictly greater than zero: four points on one circle keep their diagonal, otherwise the
        // same edge could flip back and forth without end.
        if (incircle2d(p_[p0], p_[pr], p_[pl], p_[p1]) > 0) {
            edges_[std::size_t(a)].corner = p1;
            edges_[std::size_t(b)].corner = p0;
            // Both outer twins are read before the links below overwrite them.
            const Index hbl = edges_[std::size_t(bl)].twin;
            const Index har = edges_[std::size_t(ar)].twin;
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

TriangleList SweepHull::run(std::vector<std::int32_t>* twins)
{
    const std::size_t n = in_.size();
    if (n < 3) return {};
    glm::dvec2 lo(std::numeric_limits<double>::infinity()), hi(-std::numeric_limits<double>::infinity());
    for (const auto& q : in_) {
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
    }
    const glm::dvec2 c = (lo + hi) * 0.5;
    std::size_t i0 = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i)
        if (const double d = distance2(in_[i], c); d < best) best = d, i0 = i;
    std::size_t i1 = n, i2 = n;
    best = std::numeric_limits<double>::infinity();
    // d > 0 passes over copies of the first seed point; if nothing else remains, all points
    // coincide and there is no triangle.
    for (std::size_t i = 0; i < n; ++i)
        if (const double d = distance2(in_[i], in_[i0]); d > 0 && d < best) best = d, i1 = i;
    if (i1 == n) return {};
    // Starting at the largest double with a strict comparison means a degenerate triple is never
    // picked, so collinear input leaves i2 at n.
    best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < n; ++i) {
        if (i == i0 || i == i1) continue;
        if (const double r = circumradius2(in_[i0], in_[i1], in_[i]); r < best) best = r, i2 = i;
    }
    if (i2 == n || best == std::numeric_limits<double>::max()) return {};
    const double turn = orient2d(in_[i0], in_[i1], in_[i2]);
    if (turn == 0) return {};
    // The hull ring and the visibility tests below assume a counter-clockwise seed.
    if (turn < 0) std::swap(i1, i2);
    // Must be set before insertionOrder and hashKey, which both measure from it.
    centre_ = circumcentre(in_[i0], in_[i1], in_[i2]);

    std::vector<std::uint32_t> order = insertionOrder(lo, hi);
    p_.resize(n);
    const std::size_t seed0 = i0, seed1 = i1, seed2 = i2;
    // From here on i0, i1 and i2 are positions in the insertion order, like every other point
    // number in the sweep.
    for (std::size_t k = 0; k < n; ++k) {
        p_[k] = in_[order[k]];
        if (order[k] == seed0) i0 = k;
        if (order[k] == seed1) i1 = k;
        if (order[k] == seed2) i2 = k;
    }
    original_ = std::move(order);

    hull_.assign(n, HullLinks{});
    hash_.assign(std::max<std::size_t>(1, std::size_t(std::ceil(std::sqrt(double(n))))), -1);
    // At most 2n - 5 triangles; every half-edge is written when its triangle is made.
    edges_ = std::make_unique_for_overwrite<HalfEdge[]>(6 * n);
    hullStart_ = Index(i0);
    hull_[i0].next = hull_[i2].prev = Index(i1);
    hull_[i1].next = hull_[i0].prev = Index(i2);
    hull_[i2].next = hull_[i1].prev = Index(i0);
    hull_[i0].tri = 0;
    hull_[i1].tri = 1;
    hull_[i2].tri = 2;
    hash_[std::size_t(hashKey(p_[i0]))] = Index(i0);
    hash_[std::size_t(hashKey(p_[i1]))] = Index(i1);
    hash_[std::size_t(hashKey(p_[i2]))] = Index(i2);
    addTriangle(Index(i0), Index(i1), Index(i2), -1, -1, -1);

    const auto hashSize = Index(hash_.size());
    for (std::size_t idx = 0; idx < n; ++idx) {
        const auto i = Index(idx);
        const glm::dvec2 q = p_[idx];
        if ((idx > 0 && p_[idx - 1] == q) || idx == i0 || idx == i1 || idx == i2) continue;

        Index start = -1;
        const Index key = hashKey(q);
        for (Index j = 0; j < hashSize; ++j) {
            start = hash_[std::size_t((key + j) % hashSize)];
            // A stale entry, whose point has left the hull, is passed over and the next bucket is
            // tried.
            if (start >= 0 && start != hull_[std::size_t(start)].next) break;
            start = -1;
        }
        if (start < 0) continue;
        // One step back, so the walk begins before the nearest hull point. If the very first edge
        // is already visible, e stays at start and the visible run may extend further back.
        start = hull_[std::size_t(start)].prev;
        Index e = start, nxt;
        bool placed = true;
        // Looks for the first hull edge with q strictly on its outer, right-hand side. Coming back
        // to start means no edge sees q, and the point is left out.
        while (nxt = hull_[std::size_t(e)].next, !(orient2d(p_[std::size_t(e)], p_[std::size_t(nxt)], q) < 0)) {
            e = nxt;
            if (e == start) {
                placed = false;
                break;
            }
        }
        if (!placed) continue;

        inserting_ = i;
        Index t = addTriangle(e, i, hull_[std::size_t(e)].next, -1, -1, hull_[std::size_t(e)].tri);
        // Both new hull edges are recorded before legalize, since a flip may move a hull side to
        // another half-edge and repointHull finds it by its old number.
        hull_[std::size_t(i)].tri = t + 1;
        hull_[std::size_t(e)].tri = t;
        legalize(t + 2);

        Index nn = hull_[std::size_t(e)].next;
        // Goes forward over the hull while its edges still see q; each one gets a triangle glued
        // to the previous new one, and nn drops off the hull.
        while (nxt = hull_[std::size_t(nn)].next, orient2d(p_[std::size_t(nn)], p_[std::size_t(nxt)], q) < 0) {
            t = addTriangle(nn, i, nxt, hull_[std::size_t(i)].tri, -1, hull_[std::size_t(nn)].tri);
            hull_[std::size_t(i)].tri = t + 1;
            legalize(t + 2);
            hull_[std::size_t(nn)].next = nn;  // off the hull
            nn = nxt;
        }
        // Needed only if the search did not move: otherwise the edge before e was already tested
        // and found not visible.
        if (e == start) {
            Index pv;
            while (pv = hull_[std::size_t(e)].prev, orient2d(p_[std::size_t(pv)], p_[std::size_t(e)], q) < 0) {
                t = addTriangle(pv, i, e, -1, hull_[std::size_t(e)].tri, hull_[std::size_t(pv)].tri);
                hull_[std::size_t(pv)].tri = t;
                legalize(t + 2);
                hull_[std::size_t(e)].next = e;
                e = pv;
            }
        }
        inserting_ = -1;
        // Splices i between e and nn, the two ends of the covered run. hullStart_ moves to e
        // because the old start may have just left the hull.
        hullStart_ = hull_[std::size_t(i)].prev = e;
        hull_[std::size_t(e)].next = hull_[std::size_t(nn)].prev = i;
        hull_[std::size_t(i)].next = nn;
        hash_[std::size_t(hashKey(q))] = i;
        hash_[std::size_t(hashKey(p_[std::size_t(e)]))] = e;
    }

    TriangleList out(std::size_t(used_) / 3);
    for (std::size_t t = 0; t < out.size(); ++t)
        out[t] = {original_[edges_[3 * t].corner], original_[edges_[3 * t + 1].corner], original_[edges_[3 * t + 2].corner]};
    if (twins) {
        twins->resize(std::size_t(used_));
        // Half-edge numbers already match the output's sides, so unlike corners they need no
        // mapping.
        for (std::size_t h = 0; h < twins->size(); ++h) (*twins)[h] = edges_[h].twin;
    }
    return out;
}

}  // namespace

TriangleList delaunay2d(const PlanePoints& points, std::vector<std::int32_t>* twins)
{
    // run returns early without touching twins when no triangle can be made, so clearing here is
    // what leaves them empty.
    if (twins) twins->clear();
    return SweepHull(points).run(twins);
}

}  // namespace zelt
