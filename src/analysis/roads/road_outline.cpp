/*
 * Turns the cells of the road area into edge lines in the grid's coordinates. traceLoops walks the
 * cell borders into closed loops, smoothLoop rounds off their steps, and traceRoadOutline cuts out
 * the points lying in a box across each free end. What is left, whole loops or open runs, goes
 * through simplify and then withHeights before it is appended to the result. Smoothing comes
 * before cutting because it treats a loop as a ring.
 */
#include "analysis/roads/road_outline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace zelt::roads {

namespace {

// One side of a cell, in cell corner units, running with the set cell on its left when y points
// up. dir is 0 for +x, 1 for +y, 2 for -x and 3 for -y, so outer borders run anticlockwise and
// holes clockwise.
struct BoundaryEdge {
    std::int32_t sx, sy, ex, ey, dir;
};

// (x, y) is the free end and (ux, uy) points out of the road there; reach is measured to each side
// of the centre line.
struct EdgeCap {
    double x, y, ux, uy, reach;
    std::size_t chain;
    bool atStart;
};

// The border beside a free end is the end's own only where no other road's centre line lies nearer than the
// end's own stretch of centre line: a road that ends just short of another road is cut open across its end,
// never across the other road's edge (which may belong to the same chain, past a bend).
bool besideOtherRoad(const CentreNetwork& net, const EdgeCap& cap, double reach, double x, double y)
{
    double own = std::numeric_limits<double>::infinity(), other = own;
    for (std::size_t c = 0; c < net.chains.size(); ++c) {
        const Polyline& line = net.chains[c].points;
        double total = 0;
        for (std::size_t k = 1; k < line.size(); ++k) total += std::hypot(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y);
        double s = 0;
        for (std::size_t k = 1; k < line.size(); ++k) {
            const double length = std::hypot(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y);
            // A segment counts as a whole: it is the end's own if it begins less than reach from
            // the start, or finishes less than reach before the last point. The rest of the same
            // chain counts as another road.
            const bool endStretch = c == cap.chain && (cap.atStart ? s < reach : s + length > total - reach);
            const double d = pointSegmentDistance(x, y, line[k - 1], line[k]);
            (endStretch ? own : other) = std::min(endStretch ? own : other, d);
            s += length;
        }
    }
    return other < own;
}

using Loop = std::vector<std::array<double, 2>>;

std::int32_t keyX(std::uint64_t key) { return std::int32_t(std::uint32_t(key >> 32)); }
std::int32_t keyY(std::uint64_t key) { return std::int32_t(std::uint32_t(key & 0xffffffffu)); }

bool emptyOrMissing(const ByteTileGrid& g, std::int32_t x, std::int32_t y)
{
    std::uint8_t missing = 0;
    return byteCellAt(g, x, y, &missing) == 0 || missing;
}

std::vector<Loop> traceLoops(const ByteTileGrid& area, const HeightGrid& grid)
{
    std::vector<BoundaryEdge> edges;
    // At most two sides start at one corner, and two do so where set cells touch only diagonally;
    // -1 marks the second slot unused.
    std::unordered_map<std::uint64_t, std::array<std::int32_t, 2>> corners;
    auto add = [&](std::int32_t sx, std::int32_t sy, std::int32_t ex, std::int32_t ey, std::int32_t dir) {
        const std::int32_t n = std::int32_t(edges.size());
        edges.push_back({sx, sy, ex, ey, dir});
        auto [it, added] = corners.emplace(tileKey(sx, sy), std::array<std::int32_t, 2>{n, -1});
        if (!added) it->second[1] = n;
    };
    // The tile map has no fixed order, so sorting the keys keeps the order and starting points of
    // the loops the same from run to run.
    std::vector<std::uint64_t> keys;
    for (const auto& [k, t] : area.tiles) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    for (std::uint64_t key : keys)
        for (int r = 0; r < kTile; ++r)
            for (int c = 0; c < kTile; ++c) {
                const std::int32_t x = keyX(key) * kTile + c, y = keyY(key) * kTile + r;
                if (byteCellAt(area, x, y) == 0) continue;
                if (emptyOrMissing(area, x, y - 1)) add(x, y, x + 1, y, 0);
                if (emptyOrMissing(area, x + 1, y)) add(x + 1, y, x + 1, y + 1, 1);
                if (emptyOrMissing(area, x, y + 1)) add(x + 1, y + 1, x, y + 1, 2);
                if (emptyOrMissing(area, x - 1, y)) add(x, y + 1, x, y, 3);
            }
    std::vector<std::uint8_t> visited(edges.size(), 0);
    std::vector<Loop> loops;
    for (std::size_t first = 0; first < edges.size(); ++first) {
        if (visited[first]) continue;
        Loop loop;
        std::int32_t cur = std::int32_t(first);
        for (;;) {
            visited[std::size_t(cur)] = 1;
            const BoundaryEdge& e = edges[std::size_t(cur)];
            loop.push_back({grid.originX + e.sx * grid.cellSize, grid.originY + e.sy * grid.cellSize});
            const auto it = corners.find(tileKey(e.ex, e.ey));
            if (it == corners.end()) break;
            std::int32_t next = it->second[0];
            if (it->second[1] >= 0) {
                const std::int32_t a = it->second[0], b = it->second[1];
                // Where two cells touch at a corner the walk turns right, across to the other
                // cell, so both end up in one loop. Arriving with dir 1 it looks for (1 + 3) % 4 =
                // 0, the bottom side of the diagonal cell.
                const std::int32_t preferred = edges[std::size_t(a)].dir == (e.dir + 3) % 4 ? a : b;
                const std::int32_t other = preferred == a ? b : a;
                next = visited[std::size_t(preferred)] ? other : preferred;
            }
            if (visited[std::size_t(next)]) break;
            cur = next;
        }
        if (loop.size() >= 4) loops.push_back(std::move(loop));
    }
    return loops;
}

// Each point becomes the mean of itself and three neighbours on each side, wrapping round the
// ring, twice over. Reading from a copy keeps points already moved out of the later means.
void smoothLoop(Loop& loop)
{
    const std::size_t n = loop.size();
    for (int pass = 0; pass < 2; ++pass) {
        const Loop before = loop;
        for (std::size_t i = 0; i < n; ++i) {
            double sx = 0, sy = 0;
            for (long k = -3; k <= 3; ++k) {
                const auto& q = before[std::size_t((long(i) + k % long(n) + long(n)) % long(n))];
                sx += q[0], sy += q[1];
            }
            loop[i] = {sx / 7, sy / 7};
        }
    }
}

// Douglas-Peucker with a stack in place of recursion: both ends stay, and the point farthest from
// the chord splits a span if it lies beyond the tolerance.
Loop simplify(const Loop& p, double tolerance)
{
    const std::size_t n = p.size();
    if (n < 2) return p;
    std::vector<std::uint8_t> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (a + 1 >= b) continue;
        const double cx = p[b][0] - p[a][0], cy = p[b][1] - p[a][1], l = std::hypot(cx, cy);
        double best = -1;
        std::size_t at = a;
        for (std::size_t j = a + 1; j < b; ++j) {
            const double vx = p[j][0] - p[a][0], vy = p[j][1] - p[a][1];
            // A closed line starts and ends on the same point, so its first chord has no length
            // and the distance from that point is used; the first split then falls at the far side
            // of the loop.
            const double d = l > 1e-9 ? std::abs(vx * cy - vy * cx) / l : std::hypot(vx, vy);
            if (d > best) best = d, at = j;
        }
        if (best > tolerance) {
            keep[at] = 1;
            stack.push_back({a, at});
            stack.push_back({at, b});
        }
    }
    Loop out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(p[i]);
    return out;
}

Polyline withHeights(const Loop& line, const HeightGrid& grid, const ByteTileGrid& area, const Params& p)
{
    const std::size_t n = line.size();
    std::vector<double> h(n, std::nan(""));
    // The first ground found round the point, nearest first; with roadOnly only that of road cells. An outline
    // runs along the edges of the area's cells, so the cell under a point is as often the kerb beyond the road
    // as the road: the road's own cells beside it give the edge the road's height.
    auto search = [&](std::size_t i, bool roadOnly) {
        auto ground = [&](double x, double y) {
            if (roadOnly && byteCellAt(area, grid.cellX(x), grid.cellY(y)) == 0) return std::nanf("");
            return grid.sample(x, y).ground;
        };
        for (int k = 0;; ++k) {
            const double rho = k * double(p.cellSize);
            if (rho > 1.000000001) break;
            if (k == 0) {
                const float g = ground(line[i][0], line[i][1]);
                if (!std::isnan(g)) h[i] = g;
            } else {
                for (int d = 0; d < 8 && std::isnan(h[i]); ++d) {
                    const float g = ground(line[i][0] + rho * std::cos(d * M_PI / 4), line[i][1] + rho * std::sin(d * M_PI / 4));
                    if (!std::isnan(g)) h[i] = g;
                }
            }
            if (!std::isnan(h[i])) break;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        search(i, true);
        if (std::isnan(h[i])) search(i, false);
    }
    std::size_t first = n, last = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(h[i])) first = std::min(first, i), last = i;
    if (first == n) {
        std::fill(h.begin(), h.end(), 0.0);  // no ground within 1 m of any point: drawn at height 0
    } else {
        for (std::size_t i = 0; i < first; ++i) h[i] = h[first];
        for (std::size_t i = last + 1; i < n; ++i) h[i] = h[last];
        // Gaps are filled evenly by point count, not by distance: with 10 at i = 2 and 13 at j =
        // 5, points 3 and 4 get 11 and 12. The scan for j ends at last at the latest, whose height
        // is known.
        for (std::size_t i = first; i < last;) {
            std::size_t j = i + 1;
            while (std::isnan(h[j])) ++j;
            for (std::size_t k = i + 1; k < j; ++k) h[k] = h[i] + (h[j] - h[i]) * double(k - i) / double(j - i);
            i = j;
        }
    }
    // The median of up to five heights drops a lone spike (1.0, 1.0, 1.6, 1.0, 1.0 gives 1.0),
    // then the mean of three softens the steps it leaves. The windows are cut short at the ends of
    // the line and do not wrap.
    std::vector<double> median(n), mean(n);
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> v;
        for (long k = long(j) - 2; k <= long(j) + 2; ++k)
            if (k >= 0 && k < long(n)) v.push_back(h[std::size_t(k)]);
        std::sort(v.begin(), v.end());
        median[j] = v[v.size() / 2];
    }
    for (std::size_t j = 0; j < n; ++j) {
        double s = 0;
        int c = 0;
        for (long k = long(j) - 1; k <= long(j) + 1; ++k)
            if (k >= 0 && k < long(n)) s += median[std::size_t(k)], ++c;
        mean[j] = s / c;
    }
    Polyline out;
    for (std::size_t j = 0; j < n; ++j) out.push_back({line[j][0], line[j][1], mean[j]});
    return out;
}

}  // namespace

void traceRoadOutline(const CentreNetwork& net, const std::vector<ChainEdges>& edges, const HeightGrid& grid,
                      const ByteTileGrid& area, const Params& p, Result& result)
{
    std::vector<Loop> loops = traceLoops(area, grid);
    for (Loop& l : loops) smoothLoop(l);
    std::vector<EdgeCap> caps;
    for (std::size_t c = 0; c < net.chains.size(); ++c) {
        const std::vector<Station>& st = net.stations[c];
        if (st.size() < 2 || edges[c].left.size() != st.size()) continue;
        const CentreChain& chain = net.chains[c];
        // Station directions run along the chain, so the start's is negated to point outwards. The
        // reach goes 2 m past the wider side: 3.5 left and 4 right give 6.
        if (chain.freeStart)
            caps.push_back({chain.points.front().x, chain.points.front().y, -st.front().dx, -st.front().dy,
                            std::max(edges[c].left.front(), edges[c].right.front()) + 2, c, true});
        if (chain.freeEnd)
            caps.push_back({chain.points.back().x, chain.points.back().y, st.back().dx, st.back().dy,
                            std::max(edges[c].left.back(), edges[c].right.back()) + 2, c, false});
    }
    std::vector<std::pair<Loop, bool>> pieces;  // the line and whether it is closed
    for (const Loop& loop : loops) {
        const std::size_t n = loop.size();
        std::vector<std::uint8_t> flagged(n, 0);
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (const EdgeCap& cap : caps) {
                const double vx = loop[i][0] - cap.x, vy = loop[i][1] - cap.y;
                const double along = vx * cap.ux + vy * cap.uy, across = std::abs(cap.ux * vy - cap.uy * vx);
                // With the default parameters the box runs from 1 m behind the end to 5 m beyond
                // it. besideOtherRoad walks all centre segments, so it is asked last, only for
                // points inside the box.
                if (along > -p.capBack && along < p.cornerRadius + 2 && across < cap.reach &&
                    !besideOtherRoad(net, cap, cap.reach + p.cornerRadius + 2, loop[i][0], loop[i][1])) {
                    flagged[i] = 1, ++count;
                    break;
                }
            }
        if (count == 0) {
            Loop closed = loop;
            closed.push_back(loop.front());
            pieces.push_back({std::move(closed), true});
            continue;
        }
        if (count == n) continue;
        // Starting just after a flagged point keeps a run that passes the loop's first index in
        // one piece: with n = 10 and points 4 and 5 flagged, the run is 6 to 9, then 0 to 3. The
        // last step comes back to f, which is flagged and so files the run.
        const std::size_t f = std::size_t(std::find(flagged.begin(), flagged.end(), 1) - flagged.begin());
        Loop run;
        for (std::size_t k = 1; k <= n; ++k) {
            const std::size_t i = (f + k) % n;
            if (!flagged[i]) {
                run.push_back(loop[i]);
                continue;
            }
            if (run.size() >= 2) pieces.push_back({run, false});
            run.clear();
        }
        if (run.size() >= 2) pieces.push_back({run, false});
    }
    for (const auto& [line, closed] : pieces) {
        const Loop kept = simplify(line, p.simplifyTolerance);
        if (kept.size() < 2) continue;
        Polyline out = withHeights(kept, grid, area, p);
        // withHeights smooths the two ends of a line separately, so the closing point takes over
        // the first one's height to meet it.
        if (closed) out.back() = out.front();
        for (std::size_t i = 1; i < out.size(); ++i) result.edgeLength += std::hypot(out[i].x - out[i - 1].x, out[i].y - out[i - 1].y);
        result.lines.push_back(std::move(out));
    }
}

}  // namespace zelt::roads
