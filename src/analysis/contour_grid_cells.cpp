#include "analysis/contour_grid_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
            const auto p00 = std::uint32_t(c * rows + r), p01 = p00 + 1, p10 = p00 + rows, p11 = p10 + 1;
            const double along = std::fabs(v[p00][2] - v[p11][2]), across = std::fabs(v[p01][2] - v[p10][2]);
            if (along <= across) {
                out.push_back({p00, p01, p11});
                out.push_back({p00, p10, p11});
            } else {
                out.push_back({p00, p01, p10});
                out.push_back({p01, p10, p11});
            }
        }
    return out;
}

}  // namespace zelt::hgrid
