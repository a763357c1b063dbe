#include "analysis/contour_grid_cells.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "analysis/contour_engine.h"
#include "analysis/key_tables.h"
#include "model/cocircular_flips.h"

namespace zelt::hgrid {

GridShape completeGridShape(const std::vector<std::array<double, 3>>& v)
{
    const std::size_t n = v.size();
    std::size_t rows = 1;
    while (rows < n && v[rows][0] == v[0][0]) ++rows;
    if (rows < 2 || n % rows != 0 || n / rows < 2 || n / rows > 0xFFFFFFFFu) return {};
    for (std::size_t c = rows; c < n; c += rows) {
        if (!(v[c][0] > v[c - rows][0])) return {};
        for (std::size_t r = 0; r < rows; ++r)
            if (v[c + r][0] != v[c][0] || v[c + r][1] != v[r][1]) return {};
    }
    return {std::uint32_t(n / rows), std::uint32_t(rows)};
}

namespace {

// The cells [first, last] along one axis whose closed span [at(k), at(k + 1)] meets the closed range [lo, hi];
// a cell that only touches the range is included, its triangles fail the caller's centroid test.
std::pair<std::int64_t, std::int64_t> cellSpan(std::uint32_t count, double lo, double hi,
                                                const auto& at)
{
    std::int64_t first = 0, last = std::int64_t(count) - 2;
    while (first <= last && at(first + 1) < lo) ++first;
    while (last >= first && at(last) > hi) --last;
    return {first, last};
}

// A cell's two triangles, corners (c, r), (c, r + 1), (c + 1, r), (c + 1, r + 1) in that order (their vertex
// numbers ascending): along the diagonal whose two heights differ less, on a tie the one through the first corner.
void pushCellTriangles(const std::vector<std::array<double, 3>>& v, std::uint32_t p00, std::uint32_t p01,
                       std::uint32_t p10, std::uint32_t p11, TriangleList& out)
{
    const double along = std::fabs(v[p00][2] - v[p11][2]), across = std::fabs(v[p01][2] - v[p10][2]);
    if (along <= across) {
        out.push_back({p00, p01, p11});
        out.push_back({p00, p10, p11});
    } else {
        out.push_back({p00, p01, p10});
        out.push_back({p01, p10, p11});
    }
}

}  // namespace

std::pair<std::size_t, std::size_t> nodesOfCellsMeeting(const std::vector<float>& values, double lo, double hi)
{
    // Cell k meets the range when node k + 1 is at lo or past it and node k at hi or before it: from the last
    // node before lo to the first one past hi.
    const auto before = std::lower_bound(values.begin(), values.end(), lo, [](float v, double x) { return double(v) < x; });
    const auto past = std::upper_bound(values.begin(), values.end(), hi, [](double x, float v) { return x < double(v); });
    const std::size_t first = before == values.begin() ? 0 : std::size_t(before - values.begin()) - 1;
    const std::size_t last = std::min(std::size_t(past - values.begin()), values.size() - 1);
    return {first, last};
}

GridCellSides gridCellSides(const std::vector<std::array<double, 3>>& v, GridShape shape)
{
    GridCellSides sides;
    if (shape.columns < 2 || shape.rows < 2) return sides;
    const std::size_t rows = shape.rows, last = std::size_t(shape.columns - 1) * rows;
    sides.shortestX = sides.shortestY = std::numeric_limits<double>::infinity();
    for (std::size_t c = rows; c <= last; c += rows) {
        const double side = v[c][0] - v[c - rows][0];
        sides.shortestX = std::min(sides.shortestX, side), sides.longestX = std::max(sides.longestX, side);
    }
    for (std::size_t r = 1; r < rows; ++r) {
        const double side = v[r][1] - v[r - 1][1];
        sides.shortestY = std::min(sides.shortestY, side), sides.longestY = std::max(sides.longestY, side);
    }
    sides.largestCoordinate = std::max({std::fabs(v[0][0]), std::fabs(v[last][0]), std::fabs(v[0][1]),
                                        std::fabs(v[rows - 1][1])});
    return sides;
}

TriangleList gridCellTriangles(const std::vector<std::array<double, 3>>& v, GridShape shape, double x0, double y0,
                               double x1, double y1)
{
    TriangleList out;
    if (shape.columns < 2 || shape.rows < 2) return out;
    const std::uint32_t rows = shape.rows;
    const auto [c0, c1] = cellSpan(shape.columns, x0, x1, [&](std::int64_t c) { return v[std::size_t(c) * rows][0]; });
    const auto [r0, r1] = cellSpan(rows, y0, y1, [&](std::int64_t r) { return v[std::size_t(r)][1]; });
    if (c0 > c1 || r0 > r1) return out;
    out.reserve(std::size_t(c1 - c0 + 1) * std::size_t(r1 - r0 + 1) * 2);
    for (std::int64_t c = c0; c <= c1; ++c)
        for (std::int64_t r = r0; r <= r1; ++r) {
            const auto p00 = std::uint32_t(c * rows + r);
            pushCellTriangles(v, p00, p00 + 1, p00 + rows, p00 + rows + 1, out);
        }
    return out;
}

}  // namespace zelt::hgrid

namespace zelt::hgrid {

namespace {

// Every gap between neighbouring values at least a hundredth of the widest: no node then lies near the circle of
// a cell it is not a corner of, whatever the cocircular test's tolerance lets pass.
bool evenEnough(const std::vector<double>& values)
{
    double narrowest = std::numeric_limits<double>::infinity(), widest = 0;
    for (std::size_t k = 1; k < values.size(); ++k) {
        const double gap = values[k] - values[k - 1];
        narrowest = std::min(narrowest, gap), widest = std::max(widest, gap);
    }
    return values.size() >= 2 && narrowest > 0 && narrowest >= 0.01 * widest;
}

}  // namespace

bool partialGridTriangles(const std::vector<std::array<double, 3>>& v, double jitterScale, double x0, double y0,
                          double x1, double y1, TriangleList& out, double rimShare)
{
    const std::size_t n = v.size();
    if (n < 4 || n > 0x7FFFFFFFu) return false;
    // Columns: the runs of one x (the vertices come by x, then y). Rows: the distinct y values.
    std::vector<double> xs, ys;
    std::vector<std::uint32_t> columnStart;
    for (std::size_t i = 0; i < n; ++i)
        if (i == 0 || v[i][0] != v[i - 1][0]) {
            if (i > 0 && !(v[i][0] > v[i - 1][0])) return false;
            xs.push_back(v[i][0]);
            columnStart.push_back(std::uint32_t(i));
        } else if (!(v[i][1] > v[i - 1][1])) {
            return false;
        }
    columnStart.push_back(std::uint32_t(n));
    const std::size_t most = 4 * n;  // nodes in the grid's box, a quarter of them at least there
    {
        KeyNumbers seen(std::min<std::size_t>(n, 1 << 16));
        for (std::size_t i = 0; i < n; ++i) {
            if (seen.numberOf(std::bit_cast<std::uint64_t>(v[i][1] == 0 ? 0.0 : v[i][1])).second) ys.push_back(v[i][1]);
            if (ys.size() * xs.size() > most) return false;
        }
    }
    std::sort(ys.begin(), ys.end());
    const std::size_t columns = xs.size(), rows = ys.size();
    if (columns < 2 || rows < 2 || columns * rows > most || columns * rows == n) return false;
    if (!evenEnough(xs) || !evenEnough(ys)) return false;
    // The vertex at each node, or none.
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> node(columns * rows, kNone);
    for (std::size_t c = 0; c < columns; ++c) {
        std::size_t r = std::size_t(std::lower_bound(ys.begin(), ys.end(), v[columnStart[c]][1]) - ys.begin());
        for (std::uint32_t i = columnStart[c]; i < columnStart[c + 1]; ++i) {
            while (ys[r] < v[i][1]) ++r;
            node[c * rows + r] = i;
        }
    }
    auto full = [&](std::size_t c, std::size_t r) {
        const std::size_t k = c * rows + r;
        return node[k] != kNone && node[k + 1] != kNone && node[k + rows] != kNone && node[k + rows + 1] != kNone;
    };
    std::vector<char> fullCell((columns - 1) * (rows - 1));
    for (std::size_t c = 0; c + 1 < columns; ++c)
        for (std::size_t r = 0; r + 1 < rows; ++r) fullCell[c * (rows - 1) + r] = full(c, r);
    auto cellIsFull = [&](std::int64_t c, std::int64_t r) {
        return c >= 0 && r >= 0 && c + 1 < std::int64_t(columns) && r + 1 < std::int64_t(rows) &&
               fullCell[std::size_t(c) * (rows - 1) + std::size_t(r)];
    };
    // The rims' nodes: a corner of a cell that is not full, a cell past the grid's edge included.
    std::vector<std::uint32_t> rim;
    for (std::size_t c = 0; c < columns; ++c)
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint32_t i = node[c * rows + r];
            if (i == kNone) continue;
            const auto ci = std::int64_t(c), ri = std::int64_t(r);
            if (!(cellIsFull(ci - 1, ri - 1) && cellIsFull(ci - 1, ri) && cellIsFull(ci, ri - 1) && cellIsFull(ci, ri)))
                rim.push_back(i);
        }
    if (double(rim.size()) > rimShare * double(n)) return false;
    std::sort(rim.begin(), rim.end());  // in vertex order, so the flips meet the edges in the same order

    TriangleList holes;
    if (rim.size() >= 3) {
        PlanePoints jittered(rim.size()), plan(rim.size());
        std::vector<double> heights(rim.size());
        for (std::size_t k = 0; k < rim.size(); ++k) {
            const std::array<double, 3>& q = v[rim[k]];
            const std::array<double, 2> j = meshJitter(float(q[0]), float(q[1]));
            jittered[k] = {q[0] + jitterScale * j[0], q[1] + jitterScale * j[1]};
            plan[k] = {q[0], q[1]};
            heights[k] = q[2];
        }
        TriangleList all = delaunay2d(jittered);
        // A triangle of the rims' triangulation over full cells stands for the cells' own: the one whose centroid
        // lies in a full cell is left out (a triangle lies wholly in the full cells or wholly out of them, as the
        // cells' sides along a rim are edges of both triangulations).
        for (const auto& t : all) {
            const double cx = (plan[t[0]].x + plan[t[1]].x + plan[t[2]].x) / 3;
            const double cy = (plan[t[0]].y + plan[t[1]].y + plan[t[2]].y) / 3;
            const auto c = std::int64_t(std::upper_bound(xs.begin(), xs.end(), cx) - xs.begin()) - 1;
            const auto r = std::int64_t(std::upper_bound(ys.begin(), ys.end(), cy) - ys.begin()) - 1;
            if (!cellIsFull(c, r)) holes.push_back(t);
        }
        // No rim edge is ever flipped (the circle of a cell's triangle holds no node but the cell's corners), so
        // the holes' triangles flip among themselves as they would among all.
        flipNearCocircular(holes, plan, heights, {}, 1e-6, true);
    }
    out.clear();
    const auto [c0, c1] = cellSpan(std::uint32_t(columns), x0, x1, [&](std::int64_t c) { return xs[std::size_t(c)]; });
    const auto [r0, r1] = cellSpan(std::uint32_t(rows), y0, y1, [&](std::int64_t r) { return ys[std::size_t(r)]; });
    out.reserve(holes.size() + (c0 <= c1 && r0 <= r1 ? 2 * std::size_t(c1 - c0 + 1) * std::size_t(r1 - r0 + 1) : 0));
    for (std::int64_t c = c0; c <= c1; ++c)
        for (std::int64_t r = r0; r <= r1; ++r) {
            if (!cellIsFull(c, r)) continue;
            const std::size_t k = std::size_t(c) * rows + std::size_t(r);
            pushCellTriangles(v, node[k], node[k + 1], node[k + rows], node[k + rows + 1], out);
        }
    for (auto t : holes) {
        for (auto& i : t) i = rim[i];
        std::sort(t.begin(), t.end());
        out.push_back(t);
    }
    return true;
}

}  // namespace zelt::hgrid
