/*
 * Turns a point cloud into a plan grid of ground heights and slopes. Points are binned into square
 * cells, a cell's height is the median of its points, sparse cells are filled from measured ones,
 * and planes fitted over neighbouring cells give the slopes. noiseGroundGrid does this twice, the
 * second time with heights levelled along the first slopes, so that points spread unevenly over a
 * tilted cell distort its median less. Cell state 0 is unknown, 1 filled and 2 measured. The
 * parallel loops return nothing on cancel, so callers read run.cancel before they use the results.
 */
#include "render/ground_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/parallel.h"

namespace zelt {

namespace {

constexpr double kMaxCells = 16777216.0;  // 2^24

// A 3 x 3 weighted least-squares fit of dz = a + sx dc + sy dr over the entries still in; false when it is
// singular or has fewer than three entries.
struct SlopeEntry {
    int dc, dr;
    double dz, w;
    bool in = true;
};
// Sums the normal equations m * (a, sx, sy) = v and solves them by Cramer's rule. The outputs are
// written on success only.
bool fitPlane(const SlopeEntry* e, int n, double& a, double& sx, double& sy)
{
    double m[3][3] = {}, v[3] = {};
    int used = 0;
    for (int i = 0; i < n; ++i) {
        if (!e[i].in) continue;
        ++used;
        const double row[3] = {1.0, double(e[i].dc), double(e[i].dr)};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += e[i].w * row[r] * row[c];
            v[r] += e[i].w * row[r] * e[i].dz;
        }
    }
    if (used < 3) return false;
    auto det3 = [](const double x[3][3]) {
        return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) - x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
               x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
    };
    const double d = det3(m);
    // Entries on a single line, such as three cells of one row, leave the tilt across that line
    // open; the determinant is then about zero and the division would give meaningless slopes.
    if (std::abs(d) < 1e-9) return false;
    double out[3];
    for (int k = 0; k < 3; ++k) {
        double t[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) t[r][c] = c == k ? v[r] : m[r][c];
        out[k] = det3(t) / d;
    }
    a = out[0];
    sx = out[1];
    sy = out[2];
    return true;
}

// The parallel passes: workers take chunks, read the cancel flag at the start of their range and every
// `interval` items, and stop their range once it is set.
template <class Body>
void pass(std::uint64_t n, std::uint64_t threads, std::uint64_t interval, JobProgress& run, Body&& body)
{
    // A worker that stops leaves the rest of its range unwritten, so the output of a cancelled
    // pass is incomplete. interval is a divisor and must not be zero. The chunk number lets a body
    // keep results per chunk without locking.
    parallelFor(n, threads, [&](std::uint64_t chunk, std::uint64_t b, std::uint64_t e) {
        for (std::uint64_t i = b; i < e; ++i) {
            if ((i - b) % interval == 0 && run.cancel.load(std::memory_order_relaxed)) return;
            body(chunk, i);
        }
    });
}

}  // namespace

// The quotient rounds down: 450000 items at 200000 per thread allow two threads, while 150000 give
// zero, which the outer max lifts to one.
std::uint64_t workerCountFor(std::uint64_t n, std::uint64_t perThread)
{
    const std::uint64_t hardware = hardwareThreads();
    return std::max<std::uint64_t>(1, std::min<std::uint64_t>(hardware, n / std::max<std::uint64_t>(perThread, 1)));
}

// The bounds, counting and bucketing passes repeat this test and need the same answer for a point
// each time: a point admitted after the counting would be written into another cell's range of
// heights.
bool visibleForNoise(const OctPoint& p, std::span<const ClipSlab> slabs)
{
    if (std::isnan(p.x)) return false;
    if (slabs.empty()) return true;
    for (const ClipSlab& s : slabs)
        if (std::abs(s.normal.x * p.x + s.normal.y * p.y + s.normal.z * p.z - s.offset) <= s.halfThickness) return true;
    return false;
}

// Row-major index. Points on the far edge, or rounded past it, are clamped into the last column or
// row. With minX 0, cells of 2 and 10 columns, x = 5 gives column 2 and, in row 3, index 32.
std::int64_t GroundGrid::cellOf(float x, float y) const
{
    const std::int64_t c = std::clamp<std::int64_t>(std::int64_t((x - minX) / cellSize), 0, cols - 1);
    const std::int64_t r = std::clamp<std::int64_t>(std::int64_t((y - minY) / cellSize), 0, rows - 1);
    return r * cols + c;
}

// Workers take whole rows and write only their own cells, so the outputs need no lock. Both are
// zeroed first, and a cell whose plane cannot be fitted keeps slope zero.
void GroundGrid::fitSlopes(const std::vector<float>& ground, const std::vector<std::uint8_t>& cellState, bool measuredOnly,
                           JobProgress& run, std::vector<float>& slopeX, std::vector<float>& slopeY) const
{
    slopeX.assign(std::size_t(cols * rows), 0.0f);
    slopeY.assign(std::size_t(cols * rows), 0.0f);
    const double step = std::max(0.1, double(cellSize) / 4);
    static const int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    pass(std::uint64_t(rows), workerCountFor(std::uint64_t(rows), 64), 64, run, [&](std::uint64_t, std::uint64_t row) {
        for (std::int64_t col = 0; col < cols; ++col) {
            const std::size_t centre = std::size_t(std::int64_t(row) * cols + col);
            if (measuredOnly && cellState[centre] != 2) continue;
            SlopeEntry e[9];
            int n = 0;
            // The centre has double weight, which draws the plane towards it without forcing it
            // through; it can be thrown out below like any neighbour.
            e[n++] = {0, 0, 0.0, 2.0};
            for (const auto& d : kNeighbours) {
                const std::int64_t c = col + d[0], r = std::int64_t(row) + d[1];
                if (c < 0 || r < 0 || c >= cols || r >= rows) continue;
                const std::size_t k = std::size_t(r * cols + c);
                // A filled cell is itself an estimate, so it pulls on the plane with 0.3 against
                // the 1.0 of a measured one. State 0 has no height to offer.
                if (cellState[k] == 0 || (measuredOnly && cellState[k] != 2)) continue;
                e[n++] = {d[0], d[1], double(ground[k]) - double(ground[centre]), cellState[k] == 2 ? 1.0 : 0.3};
            }
            double a = 0, sx = 0, sy = 0;
            if (!fitPlane(e, n, a, sx, sy)) continue;
            // A neighbour off the plane by more than a step (a wall, a spike, a terrace edge) leaves the fit.
            bool fitted = true;
            // Entries leave one at a time with a refit after each, because one far outlier tilts
            // the plane and makes good neighbours look bad. After the fourth removal the last
            // plane is kept, even if an entry is still off by more than the step.
            for (int removed = 0; removed < 4; ++removed) {
                int worst = -1;
                double worstOff = -1;
                for (int i = 0; i < n; ++i) {
                    if (!e[i].in) continue;
                    const double off = std::abs(e[i].dz - (a + sx * e[i].dc + sy * e[i].dr));
                    if (off > worstOff) {
                        worstOff = off;
                        worst = i;
                    }
                }
                if (worstOff <= step) break;
                e[worst].in = false;
                if (!fitPlane(e, n, a, sx, sy)) {
                    fitted = false;
                    break;
                }
            }
            if (!fitted) continue;
            // The fit works in whole cells, so sx is the rise per column: a rise of 1 with cells
            // of 2 is a slope of 0.5.
            slopeX[centre] = float(std::clamp(sx / cellSize, -3.73, 3.73));
            slopeY[centre] = float(std::clamp(sy / cellSize, -3.73, 3.73));
        }
    });
}

// Works in two stages. A pyramid of coarser and coarser averages first gives each hole a height,
// however far it is from data; holes within 12 cells of a measured one then get a better estimate
// from the measured planes. Measured cells keep their heights. A cancel in the second stage
// returns with the pyramid's heights already in ground and cellState unchanged.
bool fillGroundHoles(const GroundGrid& grid, JobProgress& run, std::vector<float>& ground, std::vector<std::uint8_t>& cellState)
{
    struct Level {
        std::int64_t cols, rows;
        std::vector<float> value, weight;
    };
    std::vector<Level> levels;
    levels.push_back({grid.cols, grid.rows, ground, std::vector<float>(ground.size(), 0.0f)});
    for (std::size_t i = 0; i < ground.size(); ++i) levels[0].weight[i] = cellState[i] == 2 ? 1.0f : 0.0f;
    // Both sides are halved, rounding up so that an odd last row or column is kept: 5 x 3 becomes
    // 3 x 2, 2 x 1, then 1 x 1.
    while (levels.back().cols * levels.back().rows > 1) {
        const Level& f = levels.back();
        Level c{(f.cols + 1) / 2, (f.rows + 1) / 2, {}, {}};
        c.value.assign(std::size_t(c.cols * c.rows), 0.0f);
        c.weight.assign(c.value.size(), 0.0f);
        for (std::int64_t r = 0; r < c.rows; ++r)
            for (std::int64_t k = 0; k < c.cols; ++k) {
                double w = 0, wv = 0;
                for (int dr = 0; dr < 2; ++dr)
                    for (int dk = 0; dk < 2; ++dk) {
                        const std::int64_t fr = 2 * r + dr, fk = 2 * k + dk;
                        if (fr >= f.rows || fk >= f.cols) continue;
                        const std::size_t i = std::size_t(fr * f.cols + fk);
                        w += f.weight[i];
                        wv += double(f.weight[i]) * f.value[i];
                    }
                // Only known cells enter the average, so holes do not drag it towards zero:
                // heights 4 and 6 beside two holes give 5. The cap keeps weights at 0 or 1, and a
                // block without data stays at 0.
                if (w > 0) {
                    c.value[std::size_t(r * c.cols + k)] = float(wv / w);
                    c.weight[std::size_t(r * c.cols + k)] = float(std::min(w, 1.0));
                }
            }
        // f refers into levels, and push_back may move the elements, so the new level is appended
        // after the last read of f.
        levels.push_back(std::move(c));
        if (run.cancel.load()) return false;
    }
    // Runs from the second coarsest level to the finest, so the level being sampled is already
    // complete. A pyramid of one level skips the loop.
    for (std::size_t l = levels.size() - 1; l-- > 0;) {
        Level& f = levels[l];
        const Level& c = levels[l + 1];
        for (std::int64_t row = 0; row < f.rows; ++row)
            for (std::int64_t col = 0; col < f.cols; ++col) {
                const std::size_t i = std::size_t(row * f.cols + col);
                if (f.weight[i] >= 1) continue;
                // Maps the cell's centre to coarse coordinates, where whole numbers are coarse
                // centres. Column 3 gives u = 1.25 and blends coarse columns 1 and 2 as 75 to 25;
                // column 0 gives -0.25, which the clamps turn into coarse column 0 alone.
                const double u = (col + 0.5) * 0.5 - 0.5, v = (row + 0.5) * 0.5 - 0.5;
                const std::int64_t c0 = std::clamp<std::int64_t>(std::int64_t(std::floor(u)), 0, c.cols - 1);
                const std::int64_t c1 = std::min(c0 + 1, c.cols - 1);
                const std::int64_t r0 = std::clamp<std::int64_t>(std::int64_t(std::floor(v)), 0, c.rows - 1);
                const std::int64_t r1 = std::min(r0 + 1, c.rows - 1);
                const double fu = std::clamp(u - double(c0), 0.0, 1.0), fv = std::clamp(v - double(r0), 0.0, 1.0);
                auto V = [&](std::int64_t k, std::int64_t r) { return double(c.value[std::size_t(r * c.cols + k)]); };
                const double sample = ((1 - fu) * V(c0, r0) + fu * V(c1, r0)) * (1 - fv) + ((1 - fu) * V(c0, r1) + fu * V(c1, r1)) * fv;
                f.value[i] = float(sample * (1 - f.weight[i]) + f.weight[i] * f.value[i]);
                f.weight[i] = 1;
            }
        if (run.cancel.load()) return false;
    }
    ground = levels[0].value;
    levels.clear();

    // Holes take the planes of the nearest measured cells around them, carried to their centres.
    std::vector<float> sx, sy;
    grid.fitSlopes(ground, cellState, true, run, sx, sy);
    if (run.cancel.load()) return false;
    std::vector<float> filled = ground;
    const float cs = grid.cellSize;
    pass(std::uint64_t(grid.rows), workerCountFor(std::uint64_t(grid.rows), 64), 64, run, [&](std::uint64_t, std::uint64_t row) {
        for (std::int64_t col = 0; col < grid.cols; ++col) {
            const std::size_t i = std::size_t(std::int64_t(row) * grid.cols + col);
            if (cellState[i] == 2) continue;
            // Square rings are searched outwards, and the first one with a measured cell decides
            // the height. If 12 rings hold none, the pyramid's height, already copied into filled,
            // stays.
            for (int d = 1; d <= 12; ++d) {
                double wsum = 0, vsum = 0;
                for (int dr = -d; dr <= d; ++dr)
                    for (int dc = -d; dc <= d; ++dc) {
                        if (std::max(std::abs(dc), std::abs(dr)) != d) continue;
                        const std::int64_t c = col + dc, r = std::int64_t(row) + dr;
                        if (c < 0 || r < 0 || c >= grid.cols || r >= grid.rows) continue;
                        const std::size_t k = std::size_t(r * grid.cols + c);
                        if (cellState[k] != 2) continue;
                        // Corners of a ring lie farther away and count less than its sides. The
                        // neighbour's plane is then followed back to the hole: height 5 at dc = 2,
                        // slope 0.5 and cells of 1 give 5 - 2 * 0.5 = 4.
                        const double w = 1.0 / double(dc * dc + dr * dr);
                        wsum += w;
                        vsum += w * (double(ground[k]) - dc * cs * double(sx[k]) - dr * cs * double(sy[k]));
                    }
                if (wsum > 0) {
                    filled[i] = float(vsum / wsum);
                    break;
                }
            }
        }
    });
    if (run.cancel.load()) return false;
    ground = std::move(filled);
    // The passes above tell holes by their state, so the marking waits until they are done.
    for (auto& s : cellState)
        if (s != 2) s = 1;
    return true;
}

bool noiseGroundGrid(std::span<const OctPoint> points, std::span<const ClipSlab> slabs, float cellSize,
                     std::uint64_t pointsGeneration, JobProgress& run, GroundModel& model, std::string& error,
                     LengthText lengths)
{
    const std::uint64_t n = points.size();
    const std::uint64_t threads = workerCountFor(n, 200000);
    auto cancelled = [&] {
        if (!run.cancel.load()) return false;
        error = "cancelled";
        return true;
    };
    // 1. Bounds of the visible points.
    struct Box {
        std::uint64_t count = 0;
        float minX = std::numeric_limits<float>::infinity(), minY = std::numeric_limits<float>::infinity();
        float maxX = -std::numeric_limits<float>::infinity(), maxY = -std::numeric_limits<float>::infinity();
    };
    // One box per chunk avoids locking. The infinite start values give way to the first point, and
    // a box without points changes nothing in the merge.
    std::vector<Box> boxes(std::max<std::uint64_t>(threads, 1));
    pass(n, threads, 65536, run, [&](std::uint64_t c, std::uint64_t i) {
        const OctPoint& p = points[i];
        if (!visibleForNoise(p, slabs)) return;
        Box& b = boxes[c];
        ++b.count;
        b.minX = std::min(b.minX, p.x), b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y), b.maxY = std::max(b.maxY, p.y);
    });
    if (cancelled()) return false;
    Box all;
    for (const Box& b : boxes) {
        all.count += b.count;
        all.minX = std::min(all.minX, b.minX), all.maxX = std::max(all.maxX, b.maxX);
        all.minY = std::min(all.minY, b.minY), all.maxY = std::max(all.maxY, b.maxY);
    }
    // 2.
    if (all.count < 10) return error = "fewer than 10 visible points", false;
    // Counts and offsets are 32-bit, and this is the largest total they can hold.
    if (all.count > 4294967295ull) return error = "more than 4 billion visible points", false;
    run.progress = 0.06f;
    // 3. The grid.
    const double spanX = double(all.maxX) - all.minX, spanY = double(all.maxY) - all.minY;
    // The extra one gives the far edge a cell: a span of 10 with cells of 1 makes 11 columns, and
    // the maximum falls in column 10. The sizes stay in double until they have passed the limit.
    const double colsD = std::floor(spanX / cellSize) + 1, rowsD = std::floor(spanY / cellSize) + 1;
    if (colsD > kMaxCells || rowsD > kMaxCells || colsD * rowsD > kMaxCells) {
        // The cell size at which the area alone fills the limit, plus 3 percent, rounded up to two
        // decimals: 10000 by 10000 gives 2.4414, then 2.5147, then 2.52.
        const double least = std::ceil(std::sqrt(spanX * spanY / kMaxCells) * 1.03 * 100) / 100;
        error = lengths.format("cell size %g m is too small for this extent (the grid would have %.0f million cells); it "
                               "must be at least %.2f m here",
                               double(cellSize), colsD * rowsD / 1e6, least);
        return false;
    }
    GroundGrid grid{std::int64_t(colsD), std::int64_t(rowsD), cellSize, all.minX, all.minY};
    const std::size_t cells = std::size_t(grid.cols * grid.rows);
    // 4. Points per cell.
    auto counts = std::make_unique<std::atomic<std::uint32_t>[]>(cells);
    for (std::size_t k = 0; k < cells; ++k) counts[k].store(0, std::memory_order_relaxed);
    pass(n, threads, 65536, run, [&](std::uint64_t, std::uint64_t i) {
        const OctPoint& p = points[i];
        if (visibleForNoise(p, slabs)) counts[std::size_t(grid.cellOf(p.x, p.y))].fetch_add(1, std::memory_order_relaxed);
    });
    if (cancelled()) return false;
    run.progress = 0.2f;
    // 5. Offsets and the histogram of the cells' counts.
    std::vector<std::uint32_t> offsets(cells + 1, 0);
    std::vector<std::uint64_t> histogram(4096, 0);
    std::uint64_t nonEmpty = 0;
    for (std::size_t k = 0; k < cells; ++k) {
        const std::uint32_t c = counts[k].load(std::memory_order_relaxed);
        // Counts of 3, 0 and 5 give offsets 0, 3, 3 and 8: cell k owns the heights from offsets[k]
        // up to, but not including, offsets[k + 1].
        offsets[k + 1] = offsets[k] + c;
        if (c) {
            ++histogram[std::min<std::uint32_t>(c, 4095)];
            ++nonEmpty;
        }
    }
    if (offsets[cells] != all.count) return error = "internal: bin count mismatch", false;
    // 6. The typical count and the points a measured cell needs.
    std::int32_t typical = 4095;
    std::uint64_t sum = 0;
    // Finds the median count of the non-empty cells. For counts 1, 4, 4, 9 and 20 the sum reaches
    // 3 at k = 4, and 2 * 3 >= 5 makes 4 the typical count.
    for (int k = 1; k <= 4095; ++k) {
        sum += histogram[std::size_t(k)];
        if (2 * sum >= nonEmpty) {
            typical = k;
            break;
        }
    }
    // A quarter of the typical count, rounded up and held within limits: 40 needs 10, 4 needs 3
    // and 1000 needs 32.
    const std::uint32_t need = std::clamp<std::uint32_t>(std::uint32_t(typical + 3) / 4, 3, 32);
    std::vector<float> heights(all.count);
    std::vector<float> ground, slopeX(cells, 0.0f), slopeY(cells, 0.0f);
    std::vector<std::uint8_t> state;
    // The counts are reused as write cursors that start at each cell's offset. fetch_add hands out
    // a slot once, so workers never share one; the order within a cell varies, which does not
    // affect the median.
    auto bucket = [&](bool carried) {
        for (std::size_t k = 0; k < cells; ++k) counts[k].store(offsets[k], std::memory_order_relaxed);
        pass(n, threads, 65536, run, [&](std::uint64_t, std::uint64_t i) {
            const OctPoint& p = points[i];
            if (!visibleForNoise(p, slabs)) return;
            const std::int64_t cell = grid.cellOf(p.x, p.y);
            float z = p.z;
            // Levels the height to the cell's centre: a point at z 10, 0.4 past the centre in x on
            // a slope of 0.5, becomes 9.8.
            if (carried) {
                const float cx = (float(cell % grid.cols) + 0.5f) * grid.cellSize + grid.minX;
                const float cy = (float(cell / grid.cols) + 0.5f) * grid.cellSize + grid.minY;
                z = p.z - (p.x - cx) * slopeX[std::size_t(cell)] - (p.y - cy) * slopeY[std::size_t(cell)];
            }
            heights[counts[std::size_t(cell)].fetch_add(1, std::memory_order_relaxed)] = z;
        });
    };
    // nth_element reorders heights within the cell's own range. For an even count the upper middle
    // value is taken, the third smallest of four. Cells below need stay at state 0 for
    // fillGroundHoles.
    auto medians = [&] {
        ground.assign(cells, 0.0f);
        state.assign(cells, 0);
        std::atomic<std::uint64_t> measured{0};
        pass(cells, workerCountFor(cells, 50000), 4096, run, [&](std::uint64_t, std::uint64_t k) {
            const std::uint32_t b = offsets[k], e = offsets[k + 1];
            if (e - b < need) return;
            float* first = heights.data() + b;
            float* middle = first + (e - b) / 2;
            std::nth_element(first, middle, heights.data() + e);
            ground[k] = *middle;
            state[k] = 2;
            measured.fetch_add(1, std::memory_order_relaxed);
        });
        return measured.load();
    };
    // 7, 8. Each cell's median height.
    bucket(false);
    if (cancelled()) return false;
    run.progress = 0.32f;
    if (medians() == 0) {
        // A cancelled pass can also end with no measured cell, so this is ruled out before the
        // cell size is blamed.
        if (cancelled()) return false;
        char text[200];
        std::snprintf(text, sizeof text,
                      "no cell holds enough points to measure the ground (a typical cell has %.0f, %.0f are needed) -- "
                      "raise the cell size",
                      double(typical), double(need));
        error = text;
        return false;
    }
    if (cancelled()) return false;
    // 10, 11. Holes filled, first slopes.
    if (!fillGroundHoles(grid, run, ground, state) && cancelled()) return false;
    grid.fitSlopes(ground, state, false, run, slopeX, slopeY);
    if (cancelled()) return false;
    run.progress = 0.5f;
    // 12, 13. The medians again of the heights carried along each cell's slope to its centre.
    bucket(true);
    if (cancelled()) return false;
    // bucket writes through counts, so it must not be called after this.
    counts.reset();
    run.progress = 0.62f;
    const std::uint64_t measured = medians();
    if (cancelled()) return false;
    heights = {};
    // 14. Final fill and slopes.
    if (!fillGroundHoles(grid, run, ground, state) && cancelled()) return false;
    grid.fitSlopes(ground, state, false, run, slopeX, slopeY);
    if (cancelled()) return false;
    // 15.
    GroundModel m;
    m.pointsData = points.data();
    m.pointCount = n;
    m.cellSize = cellSize;
    m.slabs.assign(slabs.begin(), slabs.end());
    m.pointsGeneration = pointsGeneration;
    m.cols = std::int32_t(grid.cols);
    m.rows = std::int32_t(grid.rows);
    m.minX = grid.minX;
    m.minY = grid.minY;
    m.ground = std::move(ground);
    m.slopeX = std::move(slopeX);
    m.slopeY = std::move(slopeY);
    m.cellState = std::move(state);
    m.visibleCount = all.count;
    m.measuredCells = measured;
    m.typicalPerCell = typical;
    m.minPerCell = need;
    // The caller's model is replaced in one step, after the last point at which the build can
    // fail.
    model = std::move(m);
    run.progress = 0.78f;
    return true;
}

}  // namespace zelt
