/*
 * Turns a grid of node values into polylines along the zero crossings. A first pass cuts each
 * admitted square into segments between numbered grid edges, a map then links the segments that
 * share an edge, and a last pass walks those links into chains and converts edges to points.
 * Working with edge numbers until the end makes neighbouring squares meet exactly, with no
 * comparison of coordinates.
 */
#include "synth/river/contours.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

namespace zelt::synth::river {

// Appends to lines and closed without clearing them. The callback value is called again when
// points are made, so it must return the same numbers throughout.
void traceContours(int nx, int ny, double cell, const std::function<double(int, int)>& value,
                   const std::function<bool(int, int)>& include, std::vector<std::vector<Vec2>>& lines,
                   std::vector<bool>& closed)
{
    using Edge = std::int64_t;
    // Even numbers are edges running in i, odd ones edges running in j, both named by their lower
    // node. With nx = 10, node (3, 2) has edges 46 and 47, and toPoint recovers it from 46 / 2 =
    // 23.
    auto H = [nx](int i, int j) { return Edge(2) * (Edge(j) * nx + i); };
    auto V = [nx](int i, int j) { return Edge(2) * (Edge(j) * nx + i) + 1; };
    std::vector<std::pair<Edge, Edge>> segments;
    for (int j = 0; j + 1 < ny; ++j) {
        for (int i = 0; i + 1 < nx; ++i) {
            if (!include(i, j)) continue;
            const double v0 = value(i, j), v1 = value(i + 1, j), v2 = value(i + 1, j + 1), v3 = value(i, j + 1);
            // One bit per corner, counter-clockwise from the lower left. A value of exactly 0
            // counts as outside.
            const int c = (v0 > 0 ? 1 : 0) | (v1 > 0 ? 2 : 0) | (v2 > 0 ? 4 : 0) | (v3 > 0 ? 8 : 0);
            const Edge bottom = H(i, j), top = H(i, j + 1), left = V(i, j), right = V(i + 1, j);
            switch (c) {
            case 1: case 14: segments.push_back({left, bottom}); break;
            case 2: case 13: segments.push_back({bottom, right}); break;
            case 3: case 12: segments.push_back({left, right}); break;
            case 4: case 11: segments.push_back({right, top}); break;
            case 6: case 9: segments.push_back({bottom, top}); break;
            case 7: case 8: segments.push_back({top, left}); break;
            case 5: case 10: {
                // Two opposite corners are inside, so the mean decides whether they join. Values
                // 1, -3, 1, -3 sum to -4: the centre is outside and each inside corner is cut off
                // separately.
                const bool centreInside = v0 + v1 + v2 + v3 > 0;
                if (centreInside != (c == 5)) {
                    segments.push_back({left, bottom});
                    segments.push_back({right, top});
                } else {
                    segments.push_back({left, top});
                    segments.push_back({bottom, right});
                }
                break;
            }
            default: break;
            }
        }
    }
    // An edge borders at most two squares and so carries at most two segments; -1 marks a line's
    // open end.
    std::unordered_map<Edge, std::pair<long, long>> byEdge;
    byEdge.reserve(2 * segments.size());
    for (std::size_t s = 0; s < segments.size(); ++s) {
        for (Edge e : {segments[s].first, segments[s].second}) {
            auto it = byEdge.find(e);
            if (it == byEdge.end())
                byEdge.emplace(e, std::pair<long, long>{long(s), -1});
            else if (it->second.second == -1)
                it->second.second = long(s);
        }
    }
    std::vector<char> used(segments.size(), 0);
    auto other = [&](long s, Edge e) { return segments[std::size_t(s)].first == e ? segments[std::size_t(s)].second
                                                                                   : segments[std::size_t(s)].first; };
    auto toPoint = [&](Edge e) {
        const Edge n = e / 2;
        const int i0 = int(n % nx), j0 = int(n / nx);
        const int i1 = (e & 1) ? i0 : i0 + 1, j1 = (e & 1) ? j0 + 1 : j0;
        const double a = value(i0, j0), b = value(i1, j1);
        // The ends of a crossed edge lie on different sides of zero, so a - b is never 0. Values 3
        // and -1 place the point at 0.75.
        const double t = std::clamp(a / (a - b), 0.0, 1.0);
        return Vec2{(i0 + t * (i1 - i0)) * cell, (j0 + t * (j1 - j0)) * cell};
    };
    for (std::size_t s0 = 0; s0 < segments.size(); ++s0) {
        if (used[s0]) continue;
        used[s0] = 1;
        std::deque<Edge> chain{segments[s0].first, segments[s0].second};
        bool isClosed = false;
        // Follows the chain from one end; returns whether it came back to the first segment.
        auto extend = [&](bool back) {
            long cur = long(s0);
            for (;;) {
                const Edge e = back ? chain.back() : chain.front();
                const auto& entry = byEdge.at(e);
                const long next = entry.first != cur ? entry.first : entry.second;
                if (next == -1) return false;
                if (used[std::size_t(next)]) return next == long(s0) && chain.size() > 2;
                used[std::size_t(next)] = 1;
                const Edge o = other(next, e);
                if (back)
                    chain.push_back(o);
                else
                    chain.push_front(o);
                cur = next;
            }
        };
        isClosed = extend(true);
        // The first walk stopped at an open end, so the rest of the line lies beyond the other end
        // of the starting segment.
        if (!isClosed) extend(false);
        // A ring ends on the edge it began with. The repeated edge is dropped, so closed lines do
        // not repeat their first point.
        if (chain.size() > 2 && chain.front() == chain.back()) {
            isClosed = true;
            chain.pop_back();
        }
        std::vector<Vec2> line;
        line.reserve(chain.size());
        for (Edge e : chain) line.push_back(toPoint(e));
        lines.push_back(std::move(line));
        closed.push_back(isClosed);
    }
}

}  // namespace zelt::synth::river
