// The second half of the boundary trace: cell-edge loops of the final occupancy grid, dropped below the noise
// threshold, smoothed by corner cutting, simplified, and given the heights of their nearest occupied cells.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "analysis/boundary_trace.h"
#include "core/plural.h"
#include "core/refusal.h"

namespace zelt {

// Treats the points as a closed ring, the last joined to the first. Each pass replaces every side
// by its points at one quarter and three quarters, so the count doubles and no old corner
// survives: the side from (0,0) to (4,0) becomes (1,0) and (3,0).
void chaikinSmoothLoop(std::vector<float>& xs, std::vector<float>& ys, int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        const std::size_t m = xs.size();
        if (m < 3) return;
        std::vector<float> nx, ny;
        nx.reserve(2 * m), ny.reserve(2 * m);
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t j = (i + 1) % m;
            nx.push_back(0.75f * xs[i] + 0.25f * xs[j]), ny.push_back(0.75f * ys[i] + 0.25f * ys[j]);
            nx.push_back(0.25f * xs[i] + 0.75f * xs[j]), ny.push_back(0.25f * ys[i] + 0.75f * ys[j]);
        }
        // Swapped only after the whole ring is done, so a pass reads nothing but the points of the
        // pass before it.
        xs.swap(nx), ys.swap(ny);
    }
}

// Marks in keep, one flag per point, those that stay. Spans wait on an explicit stack instead of
// recursion: each is split at its point farthest from the chord while that distance exceeds tol.
// Both end points always stay.
void simplifyPolylineRdp(const std::vector<float>& xs, const std::vector<float>& ys, float tol, std::vector<int>& keep)
{
    const std::size_t m = xs.size();
    keep.assign(m, 0);
    if (m <= 2) {
        std::fill(keep.begin(), keep.end(), 1);
        return;
    }
    keep[0] = keep[m - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, m - 1}};
    const float tol2 = tol * tol;
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (b - a < 2) continue;
        const float dx = xs[b] - xs[a], dy = ys[b] - ys[a];
        const float e = dx * dx + dy * dy;
        // Zero can mean "none found", as a candidate index is at least a + 1.
        std::size_t g = 0;
        float best = tol2;
        for (std::size_t i = a + 1; i < b; ++i) {
            const float px = xs[i] - xs[a], py = ys[i] - ys[a];
            float measure;
            // Ends that coincide give no line to measure from, as in the first span of a closed
            // loop whose first point is repeated at its end; the distance to that point is used
            // instead.
            if (e < 1e-12f) {
                measure = px * px + py * py;
            } else {
                const float c = px * dy - py * dx;
                // The cross product is distance times chord length, so its square over e is the
                // squared distance to the line, compared with tol2 without a root.
                measure = c * c / e;
            }
            if (measure > best) best = measure, g = i;
        }
        if (!g) continue;
        keep[g] = 1;
        stack.push_back({a, g});
        stack.push_back({g, b});
    }
}

namespace {

// One directed side of a cell, in cell corner coordinates, which run to w and h inclusive.
struct Edge {
    int x0, y0, x1, y1;
};

}  // namespace

bool traceBoundaryLoops(const BoundaryGrid& grid, BoundaryResult& result, std::string* err)
{
    const int w = grid.width, h = grid.height;
    auto occupied = [&](int x, int y) {
        // Cells outside the grid count as empty, so a region touching the border still gets its
        // sides there.
        return x >= 0 && y >= 0 && x < w && y < h && grid.occupancy[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    };
    std::vector<Edge> edges;
    edges.reserve(std::size_t(result.cells / 2 + 8));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!occupied(x, y)) continue;
            // The four sides run head to tail around the cell, so the occupied cell is on the same
            // side of every edge. An edge between two occupied cells is never made, and the rest
            // chain into loops.
            if (!occupied(x, y - 1)) edges.push_back({x, y, x + 1, y});
            if (!occupied(x + 1, y)) edges.push_back({x + 1, y, x + 1, y + 1});
            if (!occupied(x, y + 1)) edges.push_back({x + 1, y + 1, x, y + 1});
            if (!occupied(x - 1, y)) edges.push_back({x, y + 1, x, y});
        }
    if (edges.empty()) return refuse(err, "no boundary found");
    // x reaches w at most, so a row stride of w + 2 gives every corner its own key.
    auto vertexKey = [&](int x, int y) { return std::int64_t(y) * (w + 2) + x; };
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> starts;
    starts.reserve(edges.size() * 2);
    for (std::size_t e = 0; e < edges.size(); ++e) starts[vertexKey(edges[e].x0, edges[e].y0)].push_back(std::uint32_t(e));

    std::vector<std::uint8_t> usedEdge(edges.size(), 0);
    std::vector<std::vector<std::pair<int, int>>> traced;
    for (std::size_t first = 0; first < edges.size(); ++first) {
        if (usedEdge[first]) continue;
        std::vector<std::pair<int, int>> loop;
        std::size_t e = first;
        const int sx = edges[first].x0, sy = edges[first].y0;
        // As many edges end at a corner as start there, so the walk can go on until it is back at
        // its first corner.
        for (;;) {
            usedEdge[e] = 1;
            loop.emplace_back(edges[e].x0, edges[e].y0);
            if (edges[e].x1 == sx && edges[e].y1 == sy) break;
            const auto it = starts.find(vertexKey(edges[e].x1, edges[e].y1));
            if (it == starts.end()) break;
            std::int64_t next = -1;
            // Two edges start at a corner where occupied cells touch only diagonally; the first
            // unused one in scan order is taken.
            for (std::uint32_t c : it->second)
                if (!usedEdge[c]) {
                    next = c;
                    break;
                }
            if (next < 0) break;
            e = std::size_t(next);
        }
        if (loop.size() >= 4) traced.push_back(std::move(loop));
    }
    if (traced.empty()) return refuse(err, "no closed boundary loop found");

    const float s = grid.s;
    const int R = grid.offsetCells + 2;
    for (const auto& cellLoop : traced) {
        BoundaryLoop out;
        std::vector<float> xs, ys;
        for (const auto& [vx, vy] : cellLoop) {
            xs.push_back(float(vx) * s + float(grid.ox));
            ys.push_back(float(vy) * s + float(grid.oy));
        }
        // The sum is twice the signed area; dropping the sign lets outlines and holes, which run
        // opposite ways, be compared by size.
        double area = 0;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const std::size_t j = (i + 1) % xs.size();
            area += double(xs[i]) * ys[j] - double(ys[i]) * xs[j];
        }
        area = std::fabs(area) * 0.5;
        // Measured before smoothing changes the shape: a loop around two cells has 2 s² and is
        // dropped, one around four stays.
        if (3.0 * s * s > area) continue;
        chaikinSmoothLoop(xs, ys, 2);
        // The repeated first point brings the closing side into the simplification; the copy loop
        // below stops short of it.
        xs.push_back(xs.front()), ys.push_back(ys.front());
        std::vector<int> keep;
        simplifyPolylineRdp(xs, ys, 0.4f * s, keep);
        for (std::size_t i = 0; i + 1 < xs.size(); ++i)
            if (keep[i]) out.xs.push_back(xs[i]), out.ys.push_back(ys[i]);
        if (out.xs.size() < 3) continue;
        // Heights: the mean z of the nearest binned cell within R cells of each vertex.
        out.zs.assign(out.xs.size(), 0.0f);
        int firstFound = -1;
        float last = 0;
        for (std::size_t v = 0; v < out.xs.size(); ++v) {
            // Floor rather than truncation, so a vertex just below the origin falls in cell -1,
            // not 0.
            const int cx = int(std::floor((double(out.xs[v]) - grid.ox) / s));
            const int cy = int(std::floor((double(out.ys[v]) - grid.oy) / s));
            int best = 1 << 30;
            double height = 0;
            // The square grows until it holds a cell with points; among those in it the smallest
            // squared cell distance wins, the first scanned on a tie. Counts decide here, not
            // occupancy, as an occupied cell without points has no mean.
            for (int r = 0; r <= R && best == (1 << 30); ++r)
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const int x = cx + dx, y = cy + dy;
                        if (x < 0 || y < 0 || x >= w || y >= h) continue;
                        const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
                        if (!grid.counts[at] || dx * dx + dy * dy >= best) continue;
                        best = dx * dx + dy * dy;
                        // A sum of 7500 over 3 points gives 2.5.
                        height = (double(grid.sums[at]) / 1000) / grid.counts[at];
                    }
            if (best != (1 << 30)) {
                out.zs[v] = last = float(height);
                if (firstFound < 0) firstFound = int(v);
            } else {
                out.zs[v] = last;
            }
        }
        // Without any height the loop is dropped, which also keeps the index below from being -1.
        if (firstFound < 0) continue;
        // Vertices that found nothing took the last height before them; those ahead of the first
        // find take that one. None, none, 5, none becomes 5, 5, 5, 5.
        for (int v = 0; v < firstFound; ++v) out.zs[std::size_t(v)] = out.zs[std::size_t(firstFound)];
        out.area = area;
        result.loops.push_back(std::move(out));
    }
    if (result.loops.empty())
        return refuse(err, "every traced loop was smaller than the noise threshold -- try a larger sample length");
    std::size_t outer = 0, vertices = 0;
    for (std::size_t i = 0; i < result.loops.size(); ++i) {
        // Exactly one loop is marked outer, the first of the largest area, even when the grid
        // holds several separate regions.
        if (result.loops[i].area > result.loops[outer].area) outer = i;
        vertices += result.loops[i].xs.size();
    }
    result.loops[outer].outer = true;
    char text[256];
    const std::size_t loops = result.loops.size();
    std::snprintf(text, sizeof text, "%zu loop%s, %zu vertices, from %zu points in %zu cells (%d x %d grid, %zu interior void%s filled)",
                  loops, plural(loops), vertices, std::size_t(result.points), std::size_t(result.cells), w, h,
                  std::size_t(grid.voidsFilled), plural(grid.voidsFilled));
    result.summary = text;
    return true;
}

}  // namespace zelt
