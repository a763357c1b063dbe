/*
 * Turns the points of a cloud into a footprint grid and hands it over to be traced into loops.
 * traceBoundary goes over the points twice with the same test: once for the plan bounds, which
 * size the grid, and once to bin counts and heights. fillInteriorVoids then closes the holes, and
 * a non-zero offset grows or shrinks the footprint by comparing the output of
 * squaredDistanceTransform with the squared offset. The order matters, because holes left open
 * would be eaten wider by a negative offset. Refusals return early with a sentence in err, and
 * traceBoundaryLoops does the last step.
 */
#include "analysis/boundary_trace.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "core/parallel.h"
#include "core/refusal.h"

namespace zelt {

std::uint64_t fillInteriorVoids(std::vector<std::uint8_t>& occ, int w, int h)
{
    // A scanline flood fill of the empty cells reached from the border: each seed is widened to its whole run
    // of empty cells in its row, and the runs above and below it seed in turn.
    std::vector<std::uint8_t> visited(occ.size(), 0);
    const std::size_t W = std::size_t(w);
    // An occupied cell is never open, so the fill cannot cross a wall, and a visited one is not
    // taken twice.
    auto open = [&](std::size_t i) { return !occ[i] && !visited[i]; };
    std::vector<std::size_t> stack;
    // Pushes one seed for each run of open cells between l and r, not one a cell, which keeps the
    // stack small. A run that began left of l still gets its seed at l, and the widening after the
    // pop finds its true ends.
    auto seedRuns = [&](std::size_t row, int l, int r) {
        for (int x = l; x <= r; ++x)
            if (open(row * W + std::size_t(x)) && (x == l || !open(row * W + std::size_t(x) - 1)))
                stack.push_back(row * W + std::size_t(x));
    };
    if (w > 0 && h > 0) {
        seedRuns(0, 0, w - 1);
        seedRuns(std::size_t(h - 1), 0, w - 1);
        // The side columns are seeded cell by cell. Corners, and both sides of a grid one cell
        // wide, may be pushed twice; the test after the pop drops the repeats.
        for (int y = 0; y < h; ++y)
            for (int x : {0, w - 1})
                if (open(std::size_t(y) * W + std::size_t(x))) stack.push_back(std::size_t(y) * W + std::size_t(x));
    }
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        // Two seeds can lie in one run when it touches several runs above or below, so a seed may
        // be used up before its turn.
        if (!open(i)) continue;
        const std::size_t y = i / W;
        int l = int(i % W), r = l;
        while (l > 0 && open(y * W + std::size_t(l) - 1)) --l;
        while (r + 1 < w && open(y * W + std::size_t(r) + 1)) ++r;
        std::fill(visited.begin() + std::ptrdiff_t(y * W) + l, visited.begin() + std::ptrdiff_t(y * W) + r + 1, 1);
        if (y > 0) seedRuns(y - 1, l, r);
        // The neighbours tried span exactly l to r, without the diagonals, so a wall whose cells
        // meet only at corners still holds the fill out.
        if (y + 1 < std::size_t(h)) seedRuns(y + 1, l, r);
    }
    std::uint64_t filled = 0;
    // What is empty and was not reached has no side-connected way to the border, so it is a void.
    for (std::size_t i = 0; i < occ.size(); ++i)
        if (!occ[i] && !visited[i]) occ[i] = 1, ++filled;
    return filled;
}

namespace {

// The lower envelope of the parabolas (q - i)^2 + f[i]; pos and bound are the caller's scratch (m and m + 1).
void distanceTransform1d(const float* f, float* d, int m, int* pos, float* bound)
{
    // pos[0..j] holds the cells whose parabolas form the envelope, and parabola j is the lowest
    // from bound[j] to bound[j + 1]. f and d must not overlap, since f is read again while d is
    // written.
    int j = 0;
    pos[0] = 0;
    bound[0] = -1e20f;
    bound[1] = 1e20f;
    for (int q = 1; q < m; ++q) {
        const float fq = f[q] + float(q) * float(q);
        // Where the parabolas of q and pos[j] cross. With f = 0, 1e20, 1e20, 0 the ones in the
        // middle are popped and 0 meets 3 at 9 / 6 = 1.5, so d becomes 0, 1, 1, 0.
        float x = (fq - (f[pos[j]] + float(pos[j]) * float(pos[j]))) / float(2 * q - 2 * pos[j]);
        // A crossing at or before the start of parabola j means that it is nowhere lowest. For f
        // from 0 to 1e20 the crossing stays above -1e20, as the divisor is at least 2, so j stops
        // at 0.
        while (x <= bound[j]) {
            --j;
            x = (fq - (f[pos[j]] + float(pos[j]) * float(pos[j]))) / float(2 * q - 2 * pos[j]);
        }
        ++j;
        pos[j] = q;
        bound[j] = x;
        bound[j + 1] = 1e20f;
    }
    j = 0;
    for (int q = 0; q < m; ++q) {
        while (bound[j + 1] < float(q)) ++j;
        const float dq = float(q - pos[j]);
        d[q] = dq * dq + f[pos[j]];
    }
}

// One thread for each full 200000 items, at least one and no more than the hardware has: 399999
// items run on one, 1000000 on up to five.
std::uint64_t passThreads(std::uint64_t items) { return std::max<std::uint64_t>(1, std::min(items / 200000, hardwareThreads())); }

}  // namespace

void squaredDistanceTransform(std::vector<float>& grid, int w, int h)
{
    const std::uint64_t threads = passThreads(std::uint64_t(w) * std::uint64_t(h));
    const std::size_t W = std::size_t(w);
    // The squared distance is dx * dx + dy * dy, so it splits into a pass down the columns and a
    // pass along the rows that takes the column results as its f. Chunks share no column, and each
    // has its own scratch.
    parallelFor(std::uint64_t(w), threads, [&](std::uint64_t, std::uint64_t first, std::uint64_t last) {
        const std::size_t H = std::size_t(h);
        std::vector<int> pos(H);
        std::vector<float> bound(H + 1), in(H), out(H);
        for (std::uint64_t x = first; x < last; ++x) {
            for (std::size_t y = 0; y < std::size_t(h); ++y) in[y] = grid[y * W + x];
            distanceTransform1d(in.data(), out.data(), h, pos.data(), bound.data());
            for (std::size_t y = 0; y < std::size_t(h); ++y) grid[y * W + x] = out[y];
        }
    });
    parallelFor(std::uint64_t(h), threads, [&](std::uint64_t, std::uint64_t first, std::uint64_t last) {
        std::vector<int> pos(W);
        std::vector<float> bound(W + 1), out(W);
        for (std::uint64_t y = first; y < last; ++y) {
            float* row = grid.data() + y * W;
            distanceTransform1d(row, out.data(), w, pos.data(), bound.data());
            std::copy(out.begin(), out.end(), row);
        }
    });
}

bool traceBoundary(const LoadedOctree& cloud, const BoundaryFilter& filter, std::span<const std::uint8_t> mask,
                   const BoundaryOptions& options, BoundaryResult* result, std::string* err)
{
    if (!result) return refuse(err, "no output");
    *result = BoundaryResult{};
    if (cloud.points.empty()) return refuse(err, "the cloud has no points");
    const float s = options.sampleLength;
    // Written as a negation so that NaN is refused too.
    if (!(s > 0)) return refuse(err, "sample length must be greater than zero");
    const float o = std::fabs(options.offset) / s;
    // Only growth needs more room in the grid: an offset of 1.2 at a sample length of 0.5 gives o
    // = 2.4 and 3 cells, while a negative offset gives 0.
    const int offsetCells = options.offset > 0 ? int(std::ceil(o)) : 0;
    if (o > 4096) return refuse(err, "offset is over 4096 cells -- use a larger sample length");
    const bool masked = !mask.empty();
    const std::uint64_t n = masked ? std::min<std::uint64_t>(cloud.points.size(), mask.size()) : cloud.points.size();
    const std::uint64_t threads = passThreads(n);
    // Both passes must use this one test, or points would be binned that the bounds never saw. It
    // runs on the worker threads, so the filter has to bear calls from several at once.
    auto used = [&](std::uint64_t i) {
        const OctPoint& p = cloud.points[i];
        if (masked && !mask[i]) return false;
        if (std::isnan(p.x)) return false;
        return !filter || filter(p.x, p.y, p.z);
    };

    struct Bounds {
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        std::uint64_t count = 0;
    };
    // A chunk writes only its own entry, so no lock is needed. One without points keeps its
    // inverted limits, which change nothing in the merge.
    std::vector<Bounds> parts(threads);
    parallelFor(n, threads, [&](std::uint64_t chunk, std::uint64_t first, std::uint64_t last) {
        Bounds& b = parts[chunk];
        for (std::uint64_t i = first; i < last; ++i) {
            if (!used(i)) continue;
            const OctPoint& p = cloud.points[i];
            b.lo[0] = std::min(b.lo[0], p.x), b.lo[1] = std::min(b.lo[1], p.y);
            b.hi[0] = std::max(b.hi[0], p.x), b.hi[1] = std::max(b.hi[1], p.y);
            ++b.count;
        }
    });
    Bounds all;
    for (const Bounds& b : parts) {
        for (int a = 0; a < 2; ++a) all.lo[a] = std::min(all.lo[a], b.lo[a]), all.hi[a] = std::max(all.hi[a], b.hi[a]);
        all.count += b.count;
    }
    if (all.count == 0) return refuse(err, "no points to trace -- everything is hidden, or the selection is empty");
    result->points = all.count;

    // Leaves an empty rim beyond the growth, so the flood fill can go all round the footprint.
    // With x from 10 to 12, s = 0.5 and no offset, ox is 9.5 and the width 7: points fall in
    // columns 1 to 5, and 0 and 6 stay empty.
    const float K = float(offsetCells + 1) * s;
    const float ox = all.lo[0] - K, oy = all.lo[1] - K;
    const double widthD = std::ceil((double(all.hi[0] + K) - double(ox)) / double(s)) + 1;
    const double heightD = std::ceil((double(all.hi[1] + K) - double(oy)) / double(s)) + 1;
    if (widthD < 3 || heightD < 3) return refuse(err, "sample length is larger than the cloud -- try a smaller value");
    // Tested in double before the sizes become int and before anything is allocated for the cells.
    if (widthD * heightD > double(kBoundaryCellCap)) {
        char text[192];
        std::snprintf(text, sizeof text,
                      "sample length %.3f needs a %.0f x %.0f grid (%.1f M cells, cap %.1f M) -- use a larger sample length",
                      double(s), widthD, heightD, widthD * heightD / 1000000, double(kBoundaryCellCap) / 1000000);
        return refuse(err, text);
    }
    BoundaryGrid grid;
    grid.width = int(widthD);
    grid.height = int(heightD);
    result->gridWidth = grid.width;
    result->gridHeight = grid.height;
    grid.ox = ox, grid.oy = oy, grid.s = s, grid.offsetCells = offsetCells;
    const std::size_t cells = std::size_t(grid.width) * std::size_t(grid.height);
    // Points of one cell can come from different threads, hence the atomics. Heights are summed as
    // integers so that the total does not depend on the order of the additions, as a float sum
    // would.
    std::vector<std::atomic<std::uint32_t>> counts(cells);
    std::vector<std::atomic<std::int64_t>> sums(cells);
    parallelFor(n, threads, [&](std::uint64_t, std::uint64_t first, std::uint64_t last) {
        for (std::uint64_t i = first; i < last; ++i) {
            if (!used(i)) continue;
            const OctPoint& p = cloud.points[i];
            const long long c = (long long)((p.x - ox) / s), r = (long long)((p.y - oy) / s);
            if (c < 0 || r < 0 || c >= grid.width || r >= grid.height) continue;
            const std::size_t at = std::size_t(r) * std::size_t(grid.width) + std::size_t(c);
            counts[at].fetch_add(1, std::memory_order_relaxed);
            sums[at].fetch_add(std::llround(double(p.z) * 1000), std::memory_order_relaxed);
        }
    });
    grid.counts.resize(cells);
    grid.sums.resize(cells);
    grid.occupancy.assign(cells, 0);
    for (std::size_t i = 0; i < cells; ++i) {
        grid.counts[i] = counts[i].load(std::memory_order_relaxed);
        grid.sums[i] = sums[i].load(std::memory_order_relaxed);
        // result->cells counts the cells that hold points, before voids are filled or the offset
        // is applied.
        if (grid.counts[i]) grid.occupancy[i] = 1, ++result->cells;
    }
    // Swapping with an empty vector gives the memory back now, before the distance grid is
    // allocated; clear() would keep it.
    std::vector<std::atomic<std::uint32_t>>().swap(counts);
    std::vector<std::atomic<std::int64_t>>().swap(sums);
    if (result->cells == 0) return refuse(err, "no occupied cells -- try a larger sample length");
    grid.voidsFilled = fillInteriorVoids(grid.occupancy, grid.width, grid.height);

    if (o > 0) {
        const bool grow = options.offset > 0;
        std::vector<float> dist(cells);
        // The zeros are the cells to measure from: the occupied ones when growing, the empty ones
        // when shrinking.
        for (std::size_t i = 0; i < cells; ++i) dist[i] = (grid.occupancy[i] != 0) == grow ? 0.0f : 1e20f;
        squaredDistanceTransform(dist, grid.width, grid.height);
        const float o2 = o * o;
        if (grow) {
            for (std::size_t i = 0; i < cells; ++i)
                if (o2 >= dist[i]) grid.occupancy[i] = 1;
            // Growth can close a bay into a new void, so the fill runs again; voidsFilled keeps
            // the count of the first fill.
            fillInteriorVoids(grid.occupancy, grid.width, grid.height);
        } else {
            bool any = false;
            for (std::size_t i = 0; i < cells; ++i) {
                // With o = 1 a cell beside an empty one has distance 1 and goes, so a long strip
                // three cells wide keeps only its middle line.
                grid.occupancy[i] = grid.occupancy[i] && dist[i] > o2;
                any = any || grid.occupancy[i];
            }
            if (!any) return refuse(err, "the negative offset erased the whole footprint -- use a smaller offset");
        }
    }
    return traceBoundaryLoops(grid, *result, err);
}

}  // namespace zelt
