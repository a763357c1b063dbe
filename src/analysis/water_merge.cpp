/*
 * Merges the shore of a new detection into the shore drawn before. Old segments that run along new
 * water inside the seen rectangle are dropped or cut at its edge, and then loose ends of the new
 * lines are snapped to old ends or to each other. Connections are found through millimetre end
 * keys, not stored links. The merge only describes the change, as indices into the old list plus
 * segments to add; applying it needs that same list, in the same order.
 */
#include "analysis/water_merge.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zelt::water {

using Ends = std::array<std::array<double, 3>, 2>;

// Negative values wrap: -0.001 becomes -1 and keeps 0xFFFFFFFF. Rounding decides equality, so
// 1.2344 and 1.2346 get different keys (1234 and 1235), while positions exactly 2^32 mm apart on
// an axis share one.
std::uint64_t endKey(double x, double y)
{
    const auto low = [](double v) { return std::uint64_t(std::uint32_t(std::uint64_t(std::llround(v * 1000)))); };
    return (low(x) << 32) | low(y);
}

// Entry i stands for segment i; the merge's removed and addedFrom indices rely on this.
std::vector<Ends> segmentEnds(const std::vector<WaterSegment>& segments)
{
    std::vector<Ends> out;
    out.reserve(segments.size());
    for (const WaterSegment& s : segments) out.push_back({s.a, s.b});
    return out;
}

namespace {

// A loose end that may be joined. (nx, ny) is its segment's direction turned a quarter left, not
// normalised, as only signs are compared.
struct LineEnd {
    std::array<double, 3> at;
    double nx, ny;
    bool isNew;
    std::size_t line = 0;  // new ends: the line and which end (0 first, 1 last)
    int which = 0;
};

bool inside(const std::array<double, 3>& p, const std::array<double, 2>& lo, const std::array<double, 2>& hi)
{
    return p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1];
}

std::array<double, 3> along(const Ends& s, double t)
{
    return {s[0][0] + (s[1][0] - s[0][0]) * t, s[0][1] + (s[1][1] - s[0][1]) * t, s[0][2] + (s[1][2] - s[0][2]) * t};
}

// The part of the segment's plan inside the rectangle, as parameters v <= u; false when none.
bool clip(const Ends& s, const std::array<double, 2>& lo, const std::array<double, 2>& hi, double* v, double* u)
{
    // Narrows the range 0 to 1 axis by axis. A segment from x = 0 to 10 against an area from 4 to
    // 20 gives 0.4 and 2 on x, so v = 0.4 and u = 1 if y does not limit it further.
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 2; ++k) {
        const double p = s[0][std::size_t(k)], d = s[1][std::size_t(k)] - p;
        // A segment parallel to this axis's bounds would divide by almost zero; it is either
        // within them for its whole length or outside.
        if (std::fabs(d) < 1e-12) {
            if (p < lo[std::size_t(k)] || p > hi[std::size_t(k)]) return false;
            continue;
        }
        double a = (lo[std::size_t(k)] - p) / d, b = (hi[std::size_t(k)] - p) / d;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a), t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    *v = t0, *u = t1;
    return true;
}

}  // namespace

// Old segments are in world coordinates, the result is relative to origin. The steps depend on
// their order: loose old ends can be found only once all drops and cuts are settled, and new ends
// must follow old ones in the list of ends.
void mergeShoreLines(const std::vector<Ends>& old, const Result& result, const std::array<double, 3>& origin,
                     const std::array<double, 2>& lo, const std::array<double, 2>& hi, ShoreMerge& out)
{
    out = ShoreMerge{};
    const double c = result.cell > 0 ? result.cell : 1.0;
    // Search radius in cells, covering at least 3 m and at least 3 cells: 6 for a 0.5 m cell, 3
    // for a 2 m cell.
    const int r = std::max(int(std::ceil(std::max(3 * c, 3.0) / c)), 1);
    const bool hasGrid = !result.cellKinds.empty() && result.gridCols > 0;
    auto nearWater = [&](double x, double y) {
        // Without a grid every place counts as near water, so all old shore inside the area is
        // replaced.
        if (!hasGrid) return true;
        const long long col = (long long)std::floor((x - origin[0] - result.gridOriginX) / c);
        const long long row = (long long)std::floor((y - origin[1] - result.gridOriginY) / c);
        for (int j = -r; j <= r; ++j)
            for (int k = -r; k <= r; ++k) {
                if (j * j + k * k > r * r) continue;
                const long long cc = col + k, rr = row + j;
                if (cc < 0 || rr < 0 || cc >= result.gridCols || rr >= result.gridRows) continue;
                if (result.cellKinds[std::size_t(rr) * std::size_t(result.gridCols) + std::size_t(cc)] & 4) return true;
            }
        return false;
    };

    // Old segments the new water covers; their parts outside the area are kept.
    std::vector<char> dropped(old.size(), 0);
    // Parallel lists: keptFrom[i] is the old segment that keptParts[i] was cut from.
    std::vector<Ends> keptParts;
    std::vector<std::int64_t> keptFrom;
    for (std::size_t i = 0; i < old.size(); ++i) {
        const Ends& s = old[i];
        double v, u;
        // This also passes over a segment that merely touches the rectangle at a point.
        if (!clip(s, lo, hi, &v, &u) || u - v < 1e-9) continue;
        const double planLength = std::hypot(s[1][0] - s[0][0], s[1][1] - s[0][1]);
        // One sample per 2 m or less of the clipped length, each in the middle of its share: 9 m
        // gives 5 samples. Half of them near water is enough to drop, so 3 of 5 drops and 2 of 5
        // keeps.
        const int n = std::max(int(std::ceil(planLength * (u - v) * 0.5)), 1);
        int near = 0;
        for (int k = 0; k < n; ++k) {
            const auto p = along(s, v + (k + 0.5) / n * (u - v));
            near += nearWater(p[0], p[1]) ? 1 : 0;
        }
        if (2 * near < n) continue;
        dropped[i] = 1;
        out.removed.push_back(i);
        ++out.replaced;
        // The stretches before v and after u lie outside the area and survive. A segment crossing
        // the whole rectangle leaves two, and trimmed counts both.
        if (v > 1e-6) keptParts.push_back({s[0], along(s, v)}), keptFrom.push_back(std::int64_t(i)), ++out.trimmed;
        if (u < 0.999999) keptParts.push_back({along(s, u), s[1]}), keptFrom.push_back(std::int64_t(i)), ++out.trimmed;
    }

    // Left-overs inside the area: chains of old segments wholly inside that touch a dropped segment go too.
    std::unordered_map<std::uint64_t, char> droppedEnds;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (dropped[i])
            for (const auto& e : old[i]) droppedEnds[endKey(e[0], e[1])] = 1;
    std::unordered_multimap<std::uint64_t, std::size_t> byEnd;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (!dropped[i])
            for (const auto& e : old[i]) byEnd.emplace(endKey(e[0], e[1]), i);
    std::vector<char> chained(old.size(), 0);
    for (std::size_t first = 0; first < old.size(); ++first) {
        if (dropped[first] || chained[first]) continue;
        // The chain is also the work queue: segments sharing an end key with a member are appended
        // while it is walked by index, until the whole connected piece is collected.
        std::vector<std::size_t> chain{first};
        chained[first] = 1;
        for (std::size_t at = 0; at < chain.size(); ++at)
            for (const auto& e : old[chain[at]]) {
                auto range = byEnd.equal_range(endKey(e[0], e[1]));
                for (auto it = range.first; it != range.second; ++it)
                    if (!chained[it->second]) chained[it->second] = 1, chain.push_back(it->second);
            }
        bool allInside = true, touches = false;
        for (std::size_t i : chain) {
            allInside &= inside(old[i][0], lo, hi) && inside(old[i][1], lo, hi);
            for (const auto& e : old[i]) touches |= droppedEnds.count(endKey(e[0], e[1])) != 0;
        }
        // A chain that leaves the area anywhere is kept whole, and so is one with no link to a
        // dropped segment, such as a separate pond away from the new water.
        if (!allInside || !touches) continue;
        for (std::size_t i : chain) {
            dropped[i] = 1;
            out.removed.push_back(i);
            ++out.replaced;
        }
    }

    // Loose old ends: a key used once among the kept old segments and kept parts.
    std::vector<LineEnd> ends;
    {
        // Counted over whole kept segments and cut parts together, so a cut part still connected
        // to its outer neighbour is loose at the cut but not at the far end.
        std::unordered_map<std::uint64_t, int> uses;
        std::vector<Ends> kept;
        for (std::size_t i = 0; i < old.size(); ++i)
            if (!dropped[i]) kept.push_back(old[i]);
        kept.insert(kept.end(), keptParts.begin(), keptParts.end());
        for (const Ends& s : kept)
            for (const auto& e : s) ++uses[endKey(e[0], e[1])];
        for (const Ends& s : kept) {
            const double nx = -(s[1][1] - s[0][1]), ny = s[1][0] - s[0][0];
            for (const auto& e : s)
                if (uses[endKey(e[0], e[1])] == 1) ends.push_back({e, nx, ny, false});
        }
    }

    // New lines in world coordinates, and their ends.
    std::vector<ShoreLine> lines;
    for (const ShoreLine& l : result.lines) {
        if (l.points.size() < 2) continue;
        ShoreLine w = l;
        for (auto& p : w.points)
            for (int k = 0; k < 3; ++k) p[std::size_t(k)] += origin[std::size_t(k)];
        lines.push_back(std::move(w));
    }
    // Ends before this index are old, the rest new. Pairing starts its second index here, so two
    // old ends are never joined and the second of a pair is always new.
    const std::size_t firstNew = ends.size();
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const ShoreLine& l = lines[li];
        if (l.closed) continue;
        const auto& p0 = l.points[0];
        const auto& p1 = l.points[1];
        const auto& q0 = l.points[l.points.size() - 2];
        const auto& q1 = l.points.back();
        // Both ends use the direction in which the line runs, not the direction away from the
        // line.
        ends.push_back({p0, -(p1[1] - p0[1]), p1[0] - p0[0], true, li, 0});
        ends.push_back({q1, -(q1[1] - q0[1]), q1[0] - q0[0], true, li, 1});
    }

    // Pairs to join: near each other, or further along the same side of the area facing the same way.
    const double t = std::max(4 * c, 3.0), far = std::max(15.0, t), sideTol = 1.5 * c + 0.001;
    auto sideOf = [&](const LineEnd& e) {
        if (std::fabs(e.at[0] - lo[0]) <= sideTol) return 0;
        if (std::fabs(e.at[0] - hi[0]) <= sideTol) return 1;
        if (std::fabs(e.at[1] - lo[1]) <= sideTol) return 2;
        if (std::fabs(e.at[1] - hi[1]) <= sideTol) return 3;
        return -1;
    };
    struct Pair {
        double d;
        std::size_t k, l;
    };
    std::vector<Pair> pairs;
    for (std::size_t k = 0; k < ends.size(); ++k)
        for (std::size_t l = std::max(k + 1, firstNew); l < ends.size(); ++l) {
            const double d = std::hypot(ends[k].at[0] - ends[l].at[0], ends[k].at[1] - ends[l].at[1]);
            bool candidate = d <= t;
            if (!candidate && d <= far) {
                const int sk = sideOf(ends[k]), sl = sideOf(ends[l]);
                if (sk >= 0 && sk == sl) {
                    // Compares the normals' components along the shared side: ny on the two x
                    // sides, nx on the two y sides. 2 and 3 agree, -2 and 3 do not, which keeps
                    // opposite banks of a channel apart.
                    const double along = sk < 2 ? ends[k].ny * ends[l].ny : ends[k].nx * ends[l].nx;
                    candidate = along > 0;
                }
            }
            if (candidate) pairs.push_back({d, k, l});
        }
    // Nearest pairs are served first and each end joins once; the stable sort keeps equal
    // distances in the order found, so the outcome is repeatable.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.d < b.d; });
    std::vector<char> used(ends.size(), 0);
    for (const Pair& p : pairs) {
        if (used[p.k] || used[p.l]) continue;
        used[p.k] = used[p.l] = 1;
        ++out.joined;
        LineEnd& a = ends[p.k];
        LineEnd& b = ends[p.l];
        auto moveEnd = [&](const LineEnd& e, const std::array<double, 3>& to) {
            ShoreLine& l = lines[e.line];
            (e.which == 0 ? l.points.front() : l.points.back()) = to;
        };
        // An old end stays put, since kept shore hangs on it, and the new end takes its position,
        // height included. Two new ends meet halfway.
        if (!a.isNew) {
            moveEnd(b, a.at);
        } else {
            const std::array<double, 3> mid{(a.at[0] + b.at[0]) / 2, (a.at[1] + b.at[1]) / 2, (a.at[2] + b.at[2]) / 2};
            moveEnd(a, mid);
            moveEnd(b, mid);
        }
    }
    for (std::size_t k = firstNew; k < ends.size(); ++k) out.looseNew += used[k] ? 0 : 1;

    // The kept parts first, then the new shore.
    for (std::size_t i = 0; i < keptParts.size(); ++i) {
        out.added.push_back(keptParts[i]);
        out.addedConfidence.push_back(-2);
        out.addedFrom.push_back(keptFrom[i]);
    }
    for (const ShoreLine& l : lines) {
        const std::size_t m = l.points.size(), segs = l.closed ? m : m - 1;
        for (std::size_t k = 0; k < segs; ++k) {
            const auto& a = l.points[k];
            const auto& b = l.points[(k + 1) % m];
            // Snapping can shrink a segment to nothing. The confidence is looked up by k, so
            // skipping one does not shift the others.
            if (std::hypot(b[0] - a[0], b[1] - a[1]) < 1e-6) continue;
            out.added.push_back({a, b});
            out.addedConfidence.push_back(k < l.confidence.size() ? l.confidence[k] : 1.0f);
            out.addedFrom.push_back(-1);
        }
    }
}

// Builds the new list beside the old and swaps last, because kept parts still read their source
// segment from the old one.
void applyShoreMerge(std::vector<WaterSegment>& segments, const ShoreMerge& merge)
{
    std::vector<char> removed(segments.size(), 0);
    for (std::size_t i : merge.removed)
        if (i < segments.size()) removed[i] = 1;
    std::vector<WaterSegment> next;
    next.reserve(segments.size() + merge.added.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (!removed[i]) next.push_back(segments[i]);
    for (std::size_t k = 0; k < merge.added.size(); ++k) {
        WaterSegment s;
        s.a = merge.added[k][0], s.b = merge.added[k][1];
        const std::int64_t from = k < merge.addedFrom.size() ? merge.addedFrom[k] : -1;
        // A part of an old segment inherits that segment's confidence and drawn line, not the -2
        // stored in the merge.
        if (from >= 0 && std::size_t(from) < segments.size()) {
            s.confidence = segments[std::size_t(from)].confidence;
            s.oldIndex = segments[std::size_t(from)].oldIndex;
        } else {
            s.confidence = k < merge.addedConfidence.size() ? merge.addedConfidence[k] : 1.0f;
            s.oldIndex = -1;
        }
        // The added geometry differs from any line in the drawing, even where it was cut from one.
        s.drawn = false;
        next.push_back(s);
    }
    segments.swap(next);
}

}  // namespace zelt::water
