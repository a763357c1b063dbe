/*
 * Turns cell layers and point sets into the measurements the room plan needs: distances to seed
 * cells, a filled region, its outline, a rasterised line, a fitted wall and a histogram peak. A
 * layer is a flat row-major vector with one entry per grid cell, so the layers passed in must be
 * grid.cells() long; they are indexed without a size check. Cell numbers turn back into column and
 * row by remainder and quotient with grid.columns. The functions share no state: results are
 * returned, except that drawCellLine writes into the caller's layer.
 */
#include "analysis/rooms/room_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <deque>

namespace zelt::roomplan {

// The count is odd so that one cell is centred on the origin. With cellSize 0.5 and halfSize 2, h
// is 4, giving 9 columns from -2.25, and column 4 spans -0.25 to 0.25.
RoomGrid RoomGrid::around(float cellSize, float halfSize)
{
    RoomGrid g;
    const float c = std::max(cellSize, 0.01f);
    const std::int32_t h = std::int32_t(std::ceil(halfSize / c));
    g.columns = g.rows = 2 * h + 1;
    g.cellSize = c;
    g.originX = g.originY = -(float(h) + 0.5f) * c;
    return g;
}

// Rounding must go down, not toward zero: a point just left of originX has to give -1, which
// contains() rejects, and not column 0.
int RoomGrid::column(float x) const { return int(std::floor((x - originX) / cellSize)); }
int RoomGrid::row(float y) const { return int(std::floor((y - originY) / cellSize)); }

std::optional<std::pair<double, double>> RoomWall::intersect(const RoomWall& o) const
{
    // Both directions are unit vectors, so d is the sine of the angle between them and near zero
    // means parallel.
    const double d = dx * o.dy - dy * o.dx;
    if (std::abs(d) < 1e-9) return std::nullopt;
    // s is the distance along this wall from its reference point. The extents t0 and t1 play no
    // part, so the crossing may lie beyond either wall's end.
    const double s = ((o.x0 - x0) * o.dy - (o.y0 - y0) * o.dx) / d;
    return std::make_pair(x0 + s * dx, y0 + s * dy);
}

int bitCount(std::uint32_t word) { return std::popcount(word); }

// A breadth-first search from all seeds at once. Cells leave the queue in order of distance, so
// the first value a cell receives is already its smallest and it is queued only once.
std::vector<std::uint16_t> stepDistance(const RoomGrid& grid, const std::vector<std::uint8_t>& seeds, std::uint16_t cap)
{
    std::vector<std::uint16_t> d(grid.cells(), cap);
    std::deque<std::size_t> queue;
    for (std::size_t i = 0; i < d.size(); ++i)
        if (seeds[i]) d[i] = 0, queue.push_back(i);
    while (!queue.empty()) {
        const std::size_t c = queue.front();
        queue.pop_front();
        const int next = d[c] + 1;
        // Cells start at cap, so a step that reaches cap could improve nothing; stopping here also
        // limits the search to the neighbourhood of the seeds.
        if (next >= cap) continue;
        const int cx = int(c % std::size_t(grid.columns)), cy = int(c / std::size_t(grid.columns));
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x) {
                if ((x == cx && y == cy) || !grid.contains(x, y)) continue;
                const std::size_t k = grid.index(x, y);
                if (d[k] > next) d[k] = std::uint16_t(next), queue.push_back(k);
            }
    }
    return d;
}

// Two sweeps over the grid replace a queue: the first carries distances right and down, the second
// left and up. Together they cover paths in every direction.
std::vector<std::uint16_t> chamferDistance(const RoomGrid& grid, const std::vector<std::uint8_t>& seeds, std::uint16_t cap)
{
    // Distances are held in thirds of a cell, 3 for a straight step and 4 for a diagonal one, so
    // the cap is scaled by 3 too.
    const int far = 3 * int(cap);
    std::vector<int> v(grid.cells());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = seeds[i] ? 0 : far;
    const int w = grid.columns, h = grid.rows;
    auto at = [&](int x, int y) { return v[grid.index(x, y)]; };
    // Looks only at the left neighbour and the row above, which this sweep has already settled;
    // the scan order must match those neighbours.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int& c = v[grid.index(x, y)];
            if (c == 0) continue;
            if (x > 0) c = std::min(c, at(x - 1, y) + 3);
            if (y > 0) {
                c = std::min(c, at(x, y - 1) + 3);
                if (x > 0) c = std::min(c, at(x - 1, y - 1) + 4);
                if (x + 1 < w) c = std::min(c, at(x + 1, y - 1) + 4);
            }
            c = std::min(c, far);
        }
    // The mirror image, reading the right neighbour and the row below, and so it must run in
    // reverse order.
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            int& c = v[grid.index(x, y)];
            if (c == 0) continue;
            if (x + 1 < w) c = std::min(c, at(x + 1, y) + 3);
            if (y + 1 < h) {
                c = std::min(c, at(x, y + 1) + 3);
                if (x + 1 < w) c = std::min(c, at(x + 1, y + 1) + 4);
                if (x > 0) c = std::min(c, at(x - 1, y + 1) + 4);
            }
            c = std::min(c, far);
        }
    std::vector<std::uint16_t> out(v.size());
    // Rounds thirds to the nearest cell: one diagonal step (4) gives 1, a diagonal plus a straight
    // step (7) gives 2, two diagonals (8) give 3.
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = std::uint16_t(std::min((v[i] + 1) / 3, int(cap)));
    return out;
}

FloodFill floodFillRoom(const RoomGrid& grid, const std::vector<std::uint8_t>& open, int seedColumn, int seedRow)
{
    FloodFill f;
    f.mask.assign(grid.cells(), 0);
    // A seed outside the grid or on a closed cell gives a full-size mask of zeros and a count of
    // 0.
    if (!grid.contains(seedColumn, seedRow) || !open[grid.index(seedColumn, seedRow)]) return f;
    std::vector<std::size_t> stack{grid.index(seedColumn, seedRow)};
    f.mask[stack.back()] = 1;
    while (!stack.empty()) {
        const std::size_t c = stack.back();
        stack.pop_back();
        ++f.cells;
        const int cx = int(c % std::size_t(grid.columns)), cy = int(c / std::size_t(grid.columns));
        // Reaching the edge of the grid is only recorded; the fill carries on and the mask stays
        // complete.
        if (cx == 0 || cx == grid.columns - 1 || cy == 0 || cy == grid.rows - 1) f.touchedBorder = true;
        // Without diagonal moves the fill cannot slip through the corner contacts in a line whose
        // cells are closed, such as the diagonal steps drawCellLine makes.
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : steps) {
            const int x = cx + s[0], y = cy + s[1];
            if (!grid.contains(x, y)) continue;
            const std::size_t k = grid.index(x, y);
            // Marking on push rather than on pop keeps a cell from being stacked twice and counted
            // twice.
            if (open[k] && !f.mask[k]) f.mask[k] = 1, stack.push_back(k);
        }
    }
    return f;
}

std::vector<std::size_t> traceOutline(const RoomGrid& grid, const std::vector<std::uint8_t>& mask)
{
    // Consecutive entries are neighbouring directions, clockwise when rows grow downwards. The
    // search in step relies on this order.
    static constexpr int kDir[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    std::vector<std::size_t> out;
    const auto first = std::find_if(mask.begin(), mask.end(), [](std::uint8_t v) { return v != 0; });
    if (first == mask.end()) return out;
    const std::size_t start = std::size_t(first - mask.begin());
    const int w = grid.columns;
    auto set = [&](int x, int y) { return grid.contains(x, y) && mask[grid.index(x, y)] != 0; };
    auto directionTo = [](int fx, int fy, int tx, int ty) {
        for (int j = 0; j < 8; ++j)
            if (fx + kDir[j][0] == tx && fy + kDir[j][1] == ty) return j;
        return 0;
    };
    // From (cx, cy) with the back cell (bx, by): the next set neighbour clockwise after the back cell, and the
    // new back cell; false for a lone cell.
    auto step = [&](int cx, int cy, int bx, int by, int& nx, int& ny, int& nbx, int& nby) {
        const int j = directionTo(cx, cy, bx, by);
        for (int k = 1; k <= 8; ++k) {
            const int d = (j + k) % 8;
            const int x = cx + kDir[d][0], y = cy + kDir[d][1];
            if (!set(x, y)) continue;
            // The cell looked at just before the hit becomes the new back cell. It touches the new
            // cell as well, so directionTo finds it on the next step.
            const int before = (d + 7) % 8;
            nx = x, ny = y, nbx = cx + kDir[before][0], nby = cy + kDir[before][1];
            return true;
        }
        return false;
    };
    const int sx = int(start % std::size_t(w)), sy = int(start / std::size_t(w));
    out.push_back(start);
    // The start is the first set cell in row order, so the cell to its left is unset or off the
    // grid and can serve as the first back cell.
    int cx = sx, cy = sy, bx = sx - 1, by = sy;
    const std::size_t limit = 4 * grid.cells() + 16;
    while (out.size() < limit) {
        int nx, ny, nbx, nby;
        if (!step(cx, cy, bx, by, nx, ny, nbx, nby)) break;
        // Returning to the start is not enough to stop, as a narrow region can pass through it
        // several times. The trace ends when the next move would also repeat the first one,
        // out[1].
        if (nx == sx && ny == sy && out.size() > 1) {
            int ax, ay, abx, aby;
            if (step(sx, sy, nbx, nby, ax, ay, abx, aby) && grid.index(ax, ay) == out[1]) break;
        }
        out.push_back(grid.index(nx, ny));
        cx = nx, cy = ny, bx = nbx, by = nby;
    }
    return out;
}

void drawCellLine(const RoomGrid& grid, std::vector<std::uint8_t>& layer, double x0, double y0, double x1, double y1)
{
    int cx = grid.column(float(x0)), cy = grid.row(float(y0));
    const int ex = grid.column(float(x1)), ey = grid.row(float(y1));
    // Bresenham's line with ddy kept negative, so one error term serves both axes. From (0, 0) to
    // (3, 1) it sets (0, 0), (1, 0), (2, 1) and (3, 1).
    const int ddx = std::abs(ex - cx), ddy = -std::abs(ey - cy);
    const int sx = cx < ex ? 1 : -1, sy = cy < ey ? 1 : -1;
    int err = ddx + ddy;
    const long limit = 4L * (ddx - ddy) + 4;
    for (long n = 0; n < limit; ++n) {
        // Cells off the grid are stepped through but not written, so a line may start or end
        // outside.
        if (grid.contains(cx, cy)) layer[grid.index(cx, cy)] = 1;
        if (cx == ex && cy == ey) break;
        const int e2 = 2 * err;
        if (e2 >= ddy) err += ddy, cx += sx;
        if (e2 <= ddx) err += ddx, cy += sy;
    }
}

bool lintelAbove(const RoomGrid& grid, const std::vector<std::uint8_t>& underCeiling, const RoomWall& wall, double fromT,
                 double toT)
{
    // An empty range counts as continued wall.
    if (fromT > toT) return true;
    int samples = 0, hits = 0;
    for (double t = fromT; t <= toT; t += grid.cellSize) {
        ++samples;
        const int c = grid.column(float(wall.x0 + t * wall.dx)), r = grid.row(float(wall.y0 + t * wall.dy));
        bool hit = false;
        // Searches two cells either way, so a small offset between the wall line and the
        // under-ceiling cells still counts as a hit.
        for (int y = r - 2; y <= r + 2 && !hit; ++y)
            for (int x = c - 2; x <= c + 2 && !hit; ++x) hit = grid.contains(x, y) && underCeiling[grid.index(x, y)];
        hits += hit;
    }
    return 2 * hits >= samples;
}

RoomWall fitWallLine(const std::vector<PlanPoint>& points, const std::vector<std::uint32_t>& indices)
{
    RoomWall w;
    // With no points the default wall comes back, along x through the origin.
    if (indices.empty()) return w;
    double mx = 0, my = 0;
    for (std::uint32_t i : indices) mx += points[i].x, my += points[i].y;
    mx /= double(indices.size()), my /= double(indices.size());
    double sxx = 0, syy = 0, sxy = 0;
    for (std::uint32_t i : indices) {
        const double ax = points[i].x - mx, ay = points[i].y - my;
        sxx += ax * ax, syy += ay * ay, sxy += ax * ay;
    }
    // Half the angle of the doubled covariance is the direction of greatest spread. For points on
    // a 45 degree line sxx equals syy and sxy is positive, so atan2 gives 90 degrees and a is 45.
    // A single point gives 0.
    const double a = std::atan2(2 * sxy, sxx - syy) / 2;
    w.x0 = mx, w.y0 = my, w.dx = std::cos(a), w.dy = std::sin(a);
    return w;
}

double wallDeviation(double directionDegrees, const RoomWall& wall)
{
    // Adding 360 keeps fmod's input positive. A wall at 170 degrees against 5 gives 530 mod 90 =
    // 80, then 75, folded to -15. One fold is enough while directionDegrees lies within 0 to 90.
    double a = std::fmod(std::atan2(wall.dy, wall.dx) * 180.0 / M_PI + 360.0, 90.0) - directionDegrees;
    if (a > 45) a -= 90;
    if (a < -45) a += 90;
    return a;
}

// The result is not limited to the histogram, so it must be clipped before use as an index, as
// peakInRange does.
int heightBin(double z) { return int((z + 1.0) / 0.02); }

Peak peakInRange(const HeightHistogram& histogram, double zFrom, double zTo)
{
    Peak p;
    const int from = std::max(0, heightBin(zFrom)), to = std::min(heightBin(zTo), kHeightBins);
    // The bin holding zTo is left out. The strict comparison keeps the lowest of equal bins, and
    // index stays -1 when the range is empty or holds no points.
    for (int i = from; i < to; ++i)
        if (histogram[std::size_t(i)] > p.count) p.index = i, p.count = histogram[std::size_t(i)];
    return p;
}

}  // namespace zelt::roomplan
