// The last stage of water detection: the result's figures and grids, the edges of the water traced into loops,
// and each loop turned into a smoothed shore or island line with one confidence per segment.
#include "analysis/water_shore.h"

#include "analysis/water_detect.h"
#include "analysis/water_grid.h"
#include "analysis/water_refine.h"
#include "core/plural.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace zelt::water {

int confidenceClass(float c) { return c >= 0.8f ? 2 : c >= 0.45f ? 1 : 0; }

void smoothPolyline(std::vector<std::array<double, 2>>& pts, bool closed, int passes)
{
    const std::size_t n = pts.size();
    if (n < 3) return;
    std::vector<std::array<double, 2>> next(n);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!closed && (i == 0 || i + 1 == n)) {
                next[i] = pts[i];
                continue;
            }
            const auto& a = pts[(i + n - 1) % n];
            const auto& b = pts[(i + 1) % n];
            for (int k = 0; k < 2; ++k) next[i][std::size_t(k)] = 0.5 * pts[i][std::size_t(k)] + 0.25 * (a[std::size_t(k)] + b[std::size_t(k)]);
        }
        pts.swap(next);
    }
}

// Near an open line's ends the window shrinks, and the count shrinks with it: with radius 1 the
// values 1, 1, 0 become 1, 0.67, 0.5. The count is at least 1 because the window holds the value
// itself. On a ring shorter than the window, values are counted more than once.
void movingAverage(std::vector<float>& values, bool closed, int radius)
{
    const std::ptrdiff_t n = std::ptrdiff_t(values.size());
    if (n == 0 || radius <= 0) return;
    std::vector<float> out(values.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double sum = 0;
        int count = 0;
        for (std::ptrdiff_t j = i - radius; j <= i + radius; ++j) {
            std::ptrdiff_t k = j;
            // The remainder of a negative j is negative in C++, so n is added and the remainder
            // taken again: with n = 5, j = -1 gives 4.
            if (closed) k = ((j % n) + n) % n;
            else if (j < 0 || j >= n) continue;
            sum += values[std::size_t(k)];
            ++count;
        }
        out[std::size_t(i)] = float(sum / count);
    }
    values.swap(out);
}

// Splits a stretch at its farthest point from the chord and goes on with both halves until no
// point is farther than the tolerance. Marks are only added, never cleared, and the two ends are
// not marked here, so the caller has to keep them itself.
void douglasPeucker(const std::vector<std::array<double, 2>>& pts, std::size_t first, std::size_t last,
                    double tolerance, std::vector<char>& keep)
{
    std::vector<std::pair<std::size_t, std::size_t>> work{{first, last}};
    while (!work.empty()) {
        const auto [a, b] = work.back();
        work.pop_back();
        if (b <= a + 1) continue;
        const double ax = pts[a][0], ay = pts[a][1];
        const double dx = pts[b][0] - ax, dy = pts[b][1] - ay;
        const double len = std::hypot(dx, dy);
        double best = -1;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double px = pts[i][0] - ax, py = pts[i][1] - ay;
            // When both ends coincide there is no chord direction to divide by, so the plain
            // distance from that point is used.
            const double d = len < 1e-12 ? std::hypot(px, py) : std::fabs(dx * py - dy * px) / len;
            if (d > best) best = d, at = i;
        }
        if (best > tolerance) {
            keep[at] = 1;
            // The left half first, then the right: the same marks as the recursive form.
            work.emplace_back(at, b);
            work.emplace_back(a, at);
        }
    }
}

namespace {

// One side of a water cell that borders on something else. The corners are in whole grid steps,
// and the direction from (x0, y0) to (x1, y1) has the water on its left; the turn choice and the
// island test both rest on that.
struct Edge {
    int x0, y0, x1, y1;
    std::size_t cell;
    bool beyondOutside;
    float confidence;
    float vegetation;
};

// Turns the water cells into lines. figures() has to run before trace(), since refineShore may add
// water cells while the lines are drawn and traceShores adds those to the area afterwards. The
// edges are collected in full before the first line is refined, so such cells do not change the
// loops being traced.
struct Tracer {
    WaterRun& w;
    Result& r;
    double clearance;
    std::vector<Edge> edges;

    explicit Tracer(WaterRun& run) : w(run), r(run.r), clearance(run.clearance()) {}

    float levelOf(std::size_t cell) const
    {
        return std::isnan(w.level[cell]) ? float(w.level0) : w.level[cell];
    }

    // The first matching case wins, from least to most certain. Before averaging, 0.15 and 0.3
    // fall into confidence class 0, 0.6 into class 1 and 1.0 into class 2. The grid check must
    // come first, as the index is not valid for a neighbour off the grid.
    float edgeConfidence(std::size_t cell, int nc, int nr) const
    {
        if (!w.onGrid(nc, nr)) return 0.15f;
        const std::size_t n = w.index(nc, nr);
        if (w.kind[n] == 0) return 0.15f;
        if (w.ground[n] > levelOf(cell) + clearance || w.vegStand[n]) return 0.3f;
        if (w.underTrees[cell]) return 0.6f;
        return 1.0f;
    }

    void figures()
    {
        std::size_t waterCells = 0;
        for (std::size_t i = 0; i < w.cells; ++i) {
            if (!w.water[i]) continue;
            ++waterCells;
            // Water cells without a level still count towards the area but must not reach the
            // minimum and maximum.
            if (!std::isnan(w.level[i])) {
                r.levelMin = std::min<double>(r.levelMin, w.level[i]);
                r.levelMax = std::max<double>(r.levelMax, w.level[i]);
            }
        }
        if (w.p.keepGrids) {
            r.cellKinds.resize(w.cells);
            r.levelGrid.assign(w.cells, WaterRun::nan());
            for (std::size_t i = 0; i < w.cells; ++i) {
                // The water flag is the bit of value 4 on top of the kind: kind 1 under water is
                // stored as 5. traceShores later tests that bit, so the kinds have to stay below
                // 4.
                r.cellKinds[i] = std::uint8_t((w.water[i] ? 4 : 0) + w.kind[i]);
                if (w.water[i]) r.levelGrid[i] = w.level[i];
            }
            r.gridCols = w.columns, r.gridRows = w.rows;
            r.gridOriginX = w.originX, r.gridOriginY = w.originY;
            r.groundGrid = w.ground;
        }
        r.area = double(waterCells) * w.cell * w.cell;
        r.waterPoints = w.waterPoints;
    }

    void collectEdges()
    {
        for (int rw = 0; rw < w.rows; ++rw)
            for (int c = 0; c < w.columns; ++c) {
                const std::size_t i = w.index(c, rw);
                if (!w.water[i]) continue;
                struct Side {
                    int nc, nr, x0, y0, x1, y1;
                };
                // The sides run counter-clockwise around the cell: lower, right, upper, left.
                // Outer edges therefore join into counter-clockwise loops and the edges of a hole
                // into clockwise ones.
                const Side sides[4] = {{c, rw - 1, c, rw, c + 1, rw},
                                       {c + 1, rw, c + 1, rw, c + 1, rw + 1},
                                       {c, rw + 1, c + 1, rw + 1, c, rw + 1},
                                       {c - 1, rw, c, rw + 1, c, rw}};
                for (const Side& s : sides) {
                    if (w.onGrid(s.nc, s.nr) && w.water[w.index(s.nc, s.nr)]) continue;
                    Edge e{s.x0, s.y0, s.x1, s.y1, i, w.outsideCell(s.nc, s.nr), edgeConfidence(i, s.nc, s.nr), 0};
                    if (w.onGrid(s.nc, s.nr) && w.vegStand[w.index(s.nc, s.nr)]) e.vegetation = 1;
                    edges.push_back(e);
                }
            }
    }

    // Corner columns run from 0 to w.columns, one more than the cells have, so a row stride of
    // w.columns would give two corners one key. With 10 columns, corner (10, 0) gets 10 and corner
    // (0, 1) gets 12.
    std::int64_t cornerKey(int c, int rw) const { return std::int64_t(rw) * (w.columns + 2) + c; }

    std::array<double, 2> corner(int c, int rw) const { return {c * w.cell + w.originX, rw * w.cell + w.originY}; }
    std::array<double, 2> midpoint(const Edge& e) const
    {
        return {(e.x0 + e.x1) / 2.0 * w.cell + w.originX, (e.y0 + e.y1) / 2.0 * w.cell + w.originY};
    }

    // Chains the edges end to start into loops, using each edge once. As many edges leave a corner
    // as arrive there, so a walk comes back to where it began; it stops when the corner reached
    // has no unused edge left.
    std::vector<std::vector<std::size_t>> loops()
    {
        std::unordered_multimap<std::int64_t, std::size_t> starts;
        starts.reserve(edges.size());
        for (std::size_t i = 0; i < edges.size(); ++i) starts.emplace(cornerKey(edges[i].x0, edges[i].y0), i);
        std::vector<char> used(edges.size(), 0);
        std::vector<std::vector<std::size_t>> out;
        for (std::size_t first = 0; first < edges.size(); ++first) {
            if (used[first]) continue;
            std::vector<std::size_t> loop{first};
            used[first] = 1;
            std::size_t at = first;
            for (;;) {
                const Edge& e = edges[at];
                const int dx = e.x1 - e.x0, dy = e.y1 - e.y0;
                const int lx = -dy, ly = dx;  // a quarter turn counter-clockwise
                std::size_t left = SIZE_MAX, straight = SIZE_MAX, other = SIZE_MAX;
                auto range = starts.equal_range(cornerKey(e.x1, e.y1));
                for (auto it = range.first; it != range.second; ++it) {
                    const std::size_t k = it->second;
                    if (used[k]) continue;
                    const int kx = edges[k].x1 - edges[k].x0, ky = edges[k].y1 - edges[k].y0;
                    if (kx == lx && ky == ly) left = std::min(left, k);
                    else if (kx == dx && ky == dy) straight = std::min(straight, k);
                    else other = std::min(other, k);
                }
                // Up to two edges leave a corner where water cells touch diagonally. Turning left
                // stays on the same cell, so cells that meet at just a corner are traced apart.
                // Taking the lowest index within a case keeps the result independent of the
                // multimap's order.
                const std::size_t next = left != SIZE_MAX ? left : straight != SIZE_MAX ? straight : other;
                if (next == SIZE_MAX) break;
                used[next] = 1;
                loop.push_back(next);
                at = next;
            }
            out.push_back(std::move(loop));
        }
        return out;
    }

    // The kept vertices of a line to the tolerance, with the marks already set.
    void keepMarks(const std::vector<std::array<double, 2>>&, const std::vector<float>& conf,
                   const std::vector<float>& veg, std::vector<char>& keep, std::size_t from, std::size_t to) const
    {
        // Keeps a vertex where the confidence class or the vegetation majority changes, so
        // simplification cannot merge stretches of different kinds: 0.78 followed by 0.82 marks
        // the second. The caller's range must start at 1 or later because of v - 1.
        for (std::size_t v = from; v < to; ++v)
            if (confidenceClass(conf[v]) != confidenceClass(conf[v - 1]) || (veg[v] >= 0.5f) != (veg[v - 1] >= 0.5f))
                keep[v] = 1;
    }

    // Needs the first and last vertices marked already. Marks added by douglasPeucker lie before
    // v, so this loop does not meet them again and each stretch is simplified once, to half a
    // cell.
    void simplifyBetweenKept(const std::vector<std::array<double, 2>>& pts, std::vector<char>& keep) const
    {
        std::size_t prev = 0;
        for (std::size_t v = 1; v < pts.size(); ++v)
            if (keep[v]) {
                douglasPeucker(pts, prev, v, w.cell / 2, keep);
                prev = v;
            }
    }

    // The segments' confidences from the kept vertices: the mean over a up to the next kept index less one.
    static float meanOver(const std::vector<float>& v, std::size_t a, std::size_t b)
    {
        if (b <= a + 1) return v[a];
        double s = 0;
        for (std::size_t i = a; i < b; ++i) s += v[i];
        return float(s / double(b - a));
    }

    // A pass spreads a point by a variance of half a squared step, so 2 / cell² passes smooth over
    // about one unit of length whatever the cell size: 2 passes at cell 1, 8 at cell 0.5. The
    // clamp limits this to 40, which cells of 0.2 already reach.
    int passes() const { return std::clamp(int(std::lround(2 / (w.cell * w.cell))), 2, 40); }

    // Draws one run of edges that stops at the outside. The positions, levels, confidences and
    // vegetation values are parallel arrays. The run's two end corners are added to the edge
    // midpoints, so the line reaches the place where the outside begins, and smoothing leaves
    // those ends fixed.
    void openLine(const std::vector<std::size_t>& run, bool island, double area, bool* drew)
    {
        std::vector<std::array<double, 2>> pts;
        std::vector<float> lv, conf, veg;
        auto add = [&](std::array<double, 2> at, const Edge& e) {
            pts.push_back(at);
            lv.push_back(levelOf(e.cell));
            conf.push_back(e.confidence);
            veg.push_back(e.vegetation);
        };
        const Edge& head = edges[run.front()];
        add(corner(head.x0, head.y0), head);
        for (std::size_t k : run) add(midpoint(edges[k]), edges[k]);
        const Edge& tail = edges[run.back()];
        add(corner(tail.x1, tail.y1), tail);
        smoothPolyline(pts, false, passes());
        movingAverage(conf, false, w.rings());
        movingAverage(veg, false, w.rings());
        const std::size_t n = pts.size();
        std::vector<char> keep(n, 0);
        keep[0] = keep[n - 1] = 1;
        // The changes of class must be marked before simplifying, and after averaging, since
        // averaging moves them.
        keepMarks(pts, conf, veg, keep, 1, n - 1);
        simplifyBetweenKept(pts, keep);
        ShoreLine line;
        line.closed = false;
        line.island = island;
        line.area = area;
        std::vector<std::size_t> kept;
        for (std::size_t v = 0; v < n; ++v)
            if (keep[v]) kept.push_back(v);
        std::vector<std::uint8_t> vegFlags;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            line.points.push_back({pts[kept[k]][0], pts[kept[k]][1], lv[kept[k]]});
            if (k + 1 < kept.size()) {
                line.confidence.push_back(meanOver(conf, kept[k], kept[k + 1]));
                vegFlags.push_back(meanOver(veg, kept[k], kept[k + 1]) >= 0.5f ? 1 : 0);
            }
        }
        if (line.points.size() < 2) return;
        refineShore(w, line, vegFlags);
        r.lines.push_back(std::move(line));
        *drew = true;
    }

    // Draws a loop that nowhere touches the outside, through its edge midpoints. Smoothing and
    // averaging wrap around, so they run before the first vertex is repeated at the end; with the
    // repeat in place that vertex would count twice.
    void ring(const std::vector<std::size_t>& loop, bool island, double area)
    {
        const std::size_t n = loop.size();
        std::vector<std::array<double, 2>> pts;
        std::vector<float> lv, conf, veg;
        for (std::size_t k : loop) {
            pts.push_back(midpoint(edges[k]));
            lv.push_back(levelOf(edges[k].cell));
            conf.push_back(edges[k].confidence);
            veg.push_back(edges[k].vegetation);
        }
        smoothPolyline(pts, true, passes());
        movingAverage(conf, true, w.rings());
        movingAverage(veg, true, w.rings());
        pts.push_back(pts[0]);
        conf.push_back(conf[0]);
        veg.push_back(veg[0]);
        std::vector<char> keep(n + 1, 0);
        keep[0] = keep[n] = 1;
        // The ring starts and ends at one point, which gives no chord to simplify against. The
        // vertex farthest from it is kept as a second anchor and splits the ring into two
        // stretches.
        std::size_t far = 0;
        double farD = -1;
        for (std::size_t v = 0; v < n; ++v) {
            const double d = std::hypot(pts[v][0] - pts[0][0], pts[v][1] - pts[0][1]);
            if (d > farD) farD = d, far = v;
        }
        keep[far] = 1;
        keepMarks(pts, conf, veg, keep, 1, n);
        simplifyBetweenKept(pts, keep);
        ShoreLine line;
        line.closed = true;
        line.island = island;
        line.area = area;
        std::vector<std::size_t> kept;
        for (std::size_t v = 0; v <= n; ++v)
            if (keep[v]) kept.push_back(v);
        std::vector<std::uint8_t> vegFlags;
        // Stops before the repeated vertex: a closed line has as many segments as points, the last
        // one leading back to the first.
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            line.points.push_back({pts[kept[k]][0], pts[kept[k]][1], lv[kept[k]]});
            line.confidence.push_back(meanOver(conf, kept[k], kept[k + 1]));
            vegFlags.push_back(meanOver(veg, kept[k], kept[k + 1]) >= 0.5f ? 1 : 0);
        }
        if (line.points.size() <= 2) return;
        refineShore(w, line, vegFlags);
        if (island) ++r.islands;
        r.lines.push_back(std::move(line));
    }

    void trace()
    {
        collectEdges();
        for (const std::vector<std::size_t>& loop : loops()) {
            if (loop.size() < 4) continue;
            double twice = 0;
            // The shoelace sum in grid steps, twice the signed area: a lone water cell gives 2, a
            // one-cell hole -2. The sign tells an island from an outer shore.
            for (std::size_t k : loop) twice += double(edges[k].x0) * edges[k].y1 - double(edges[k].x1) * edges[k].y0;
            const bool island = twice < 0;
            const double area = std::fabs(twice / 2) * w.cell * w.cell;
            std::size_t outsideEdges = 0;
            for (std::size_t k : loop) outsideEdges += edges[k].beyondOutside ? 1 : 0;
            // Water bounded by nothing but the outside has no shore to draw.
            if (outsideEdges == loop.size()) continue;
            if (outsideEdges == 0) {
                ring(loop, island, area);
                continue;
            }
            // Runs of edges not beyond the outside, starting after the first place where an outside edge is
            // followed by one that is not.
            const std::size_t n = loop.size();
            // Without this rotation a run that crosses the loop's stored beginning would be drawn
            // as two lines. With edges shore, shore, outside, shore the walk starts at the fourth
            // and finds one run of three.
            std::size_t start = 0;
            for (std::size_t k = 0; k < n; ++k)
                if (edges[loop[k]].beyondOutside && !edges[loop[(k + 1) % n]].beyondOutside) {
                    start = (k + 1) % n;
                    break;
                }
            bool drew = false;
            std::vector<std::size_t> run;
            // The extra step at s == n closes a run that is still open; its edge index wraps to
            // the start and is not used.
            for (std::size_t s = 0; s <= n; ++s) {
                const bool end = s == n;
                const std::size_t k = loop[(start + s) % n];
                if (!end && !edges[k].beyondOutside) {
                    run.push_back(k);
                    continue;
                }
                if (!run.empty()) openLine(run, island, area, &drew);
                run.clear();
            }
            // An island cut into several open lines by the outside still counts once.
            if (island && drew) ++r.islands;
        }
    }
};

}  // namespace

bool traceShores(WaterRun& run, std::string* error)
{
    Tracer t(run);
    t.figures();
    t.trace();
    Result& r = run.r;
    if (r.crownCells > 0) {
        // figures() counted the area before the crown lines took in their cells, so these are
        // added here.
        r.area += double(r.crownCells) * run.cell * run.cell;
        // The cells the crown lines took in join the grids kept.
        if (run.p.keepGrids && r.cellKinds.size() == run.cells)
            for (std::size_t i = 0; i < run.cells; ++i)
                if (run.water[i] && !(r.cellKinds[i] & 4)) {
                    r.cellKinds[i] = std::uint8_t(r.cellKinds[i] | 4);
                    r.levelGrid[i] = run.level[i];
                }
    }
    if (r.lines.empty()) return failWith(error, "the water found has no edge to draw");
    std::size_t shores = 0;
    // Counts drawn lines, not water bodies: one shore cut by the outside into three pieces counts
    // as three.
    for (const ShoreLine& l : r.lines) shores += l.island ? 0 : 1;
    char text[96];
    std::snprintf(text, sizeof text, "%zu shore line%s, %zu island%s", shores, plural(shores),
                  std::size_t(r.islands), plural(r.islands));
    r.summary = text;
    return true;
}

}  // namespace zelt::water
