/*
 * Resamples a large area block by block on one level grid, optionally cut by a boundary of
 * segments that is tested in xy with the even-odd rule. For each block resampleBlocks reads the
 * points with a margin around it, resamples them, and passes on just the results whose cell
 * belongs to the block, so neighbouring blocks neither overlap nor leave a gap. The boundary
 * narrows the area, rules out blocks and clips the resampling. Its bounds must be current before
 * containment or block tests, so computeBounds has to follow a change to the segments.
 */
#include "analysis/height_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "platform/memory_info.h"
#include "render/job_progress.h"

namespace zelt::hgrid {

namespace {

// One end above or at y, the other below: the segment crosses the scan line at height y.
bool straddles(double y0, double y1, double y) { return (y0 >= y) != (y1 >= y); }

// Call it only for a segment that straddles y: its ends then differ in y and the division is
// defined. From (0, 0) to (4, 2), y = 1 gives x = 2.
double crossingX(const BoundarySegment& s, double y) { return s[0] + (s[3] - s[0]) * (y - s[1]) / (s[4] - s[1]); }

// The per-block even-odd table: for each cell row, the sorted crossings of its centre line.
struct ScanLineTable {
    std::int64_t firstRow = 0, lastRow = -1;
    double s = 1;
    std::vector<std::vector<double>> rows;
    const Boundary* boundary = nullptr;

    // An odd number of crossings to the left of the cell centre means inside: with crossings at 1
    // and 3, a centre at 2 has one and is inside, a centre at 4 has two and is outside.
    // lower_bound counts strictly smaller values, as contains does, so both answer alike. Rows the
    // table does not hold go to contains.
    bool inside(std::int64_t i, std::int64_t j) const
    {
        const double cx = (double(i) + 0.5) * s;
        if (j < firstRow || j > lastRow) return boundary->contains(cx, (double(j) + 0.5) * s);
        const std::vector<double>& xs = rows[std::size_t(j - firstRow)];
        const auto smaller = std::lower_bound(xs.begin(), xs.end(), cx) - xs.begin();
        return (smaller & 1) != 0;
    }
};

}  // namespace

void Boundary::computeBounds()
{
    // Without segments the minimum stays above the maximum, so contains is false everywhere and
    // resampleBlocks reports that the boundary misses the cloud.
    minX = minY = 1e300;
    maxX = maxY = -1e300;
    for (const BoundarySegment& s : segments) {
        minX = std::min({minX, s[0], s[3]});
        maxX = std::max({maxX, s[0], s[3]});
        minY = std::min({minY, s[1], s[4]});
        maxY = std::max({maxY, s[1], s[4]});
    }
}

bool Boundary::contains(double x, double y) const
{
    if (x < minX || x > maxX || y < minY || y > maxY) return false;
    bool in = false;
    // straddles counts an end lying exactly at y as above. A corner on the scan line where the
    // outline passes through therefore counts once, and one where it turns back counts twice or
    // not at all, which keeps the parity right.
    for (const BoundarySegment& s : segments)
        if (straddles(s[1], s[4], y) && crossingX(s, y) < x) in = !in;
    return in;
}

// Narrows the part of the segment inside the box, as fractions of its length, one axis at a time.
// From (0, 0) to (10, 0) with a box from x = 2 to 4 around y = 0, the result is 0.2 to 0.4. Merely
// touching the box counts as a hit, and the outputs are written on a hit only.
bool clipSegment(const BoundarySegment& s, const double box[4], double* t0Out, double* t1Out)
{
    double t0 = 0, t1 = 1;
    const double p[2] = {s[0], s[1]}, d[2] = {s[3] - s[0], s[4] - s[1]};
    for (int axis = 0; axis < 2; ++axis) {
        const double lo = box[axis], hi = box[axis + 2];
        // A segment that hardly moves along this axis cannot be divided by its step: it is either
        // outside the slab for its whole length or not limited by it.
        if (std::fabs(d[axis]) < 1e-12) {
            if (p[axis] < lo || p[axis] > hi) return false;
            continue;
        }
        double a = (lo - p[axis]) / d[axis], b = (hi - p[axis]) / d[axis];
        // A segment running towards smaller coordinates meets the high side first.
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    if (t0 > t1) return false;
    if (t0Out) *t0Out = t0;
    if (t1Out) *t1Out = t1;
    return true;
}

bool Boundary::overlapsBlock(double x0, double y0, double x1, double y1) const
{
    if (x1 < minX || x0 > maxX || y1 < minY || y0 > maxY) return false;
    const double box[4] = {x0, y0, x1, y1};
    for (const BoundarySegment& s : segments)
        if (clipSegment(s, box)) return true;
    // No segment touches the block, so it lies wholly inside or wholly outside and its centre
    // speaks for all of it.
    return contains(0.5 * (x0 + x1), 0.5 * (y0 + y1));
}

void Boundary::segmentsNear(const double box[4], std::vector<BoundarySegment>& out, double widened[4]) const
{
    std::copy(box, box + 4, widened);
    for (const BoundarySegment& s : segments) {
        if (!clipSegment(s, box)) continue;
        out.push_back(s);
        // Grows to the whole segment, not just the part in the box, so widened can reach far
        // beyond box.
        widened[0] = std::min({widened[0], s[0], s[3]});
        widened[1] = std::min({widened[1], s[1], s[4]});
        widened[2] = std::max({widened[2], s[0], s[3]});
        widened[3] = std::max({widened[3], s[1], s[4]});
    }
}

bool closedLoops(const std::vector<BoundarySegment>& segments, double tolerance, unsigned* looseEndsOut,
                 unsigned* loopsOut)
{
    // Ends that round to the same multiple of the tolerance count as one corner: at 0.01, x =
    // 1.231 and x = 1.234 both become 123. Negative multiples wrap to 32 unsigned bits, so both
    // halves fit in one key.
    auto key = [&](double x, double y) {
        const auto kx = std::uint32_t(std::uint64_t(std::llround(x / tolerance)));
        const auto ky = std::uint32_t(std::uint64_t(std::llround(y / tolerance)));
        return (std::uint64_t(kx) << 32) | ky;
    };
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> ends;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        // Ends are numbered 2k and 2k + 1, so halving the number gives the segment back.
        ends[key(segments[k][0], segments[k][1])].push_back(2 * k);
        ends[key(segments[k][3], segments[k][4])].push_back(2 * k + 1);
    }
    std::vector<std::size_t> parent(segments.size());
    std::iota(parent.begin(), parent.end(), std::size_t(0));
    // Union-find root lookup; each step also shortens the path, which keeps later lookups quick.
    auto find = [&](std::size_t a) {
        while (parent[a] != a) {
            parent[a] = parent[parent[a]];
            a = parent[a];
        }
        return a;
    };
    unsigned loose = 0;
    for (const auto& [k, list] : ends) {
        // A sound corner joins exactly two ends. A single end is open, and three or more are a
        // branch whose ends all count as loose. A square of four segments has four corners of two
        // ends: nothing loose, one group.
        if (list.size() == 1) loose += 1;
        if (list.size() >= 3) loose += unsigned(list.size());
        for (std::size_t i = 1; i < list.size(); ++i) {
            const std::size_t a = find(list[0] / 2), b = find(list[i] / 2);
            if (a != b) parent[a] = b;
        }
    }
    unsigned groups = 0;
    // Each connected group has exactly one segment that is its own parent, so counting those
    // counts the groups.
    for (std::size_t k = 0; k < segments.size(); ++k)
        if (find(k) == k) ++groups;
    if (looseEndsOut) *looseEndsOut = loose;
    if (loopsOut) *loopsOut = groups;
    return loose == 0 && !segments.empty();
}

bool resampleBlocks(ResParams params, const double areaMin[2], const double areaMax[2], double blockSize,
                    double margin, const BoxReader& reader, const BoxHasPoints& hasPoints, const ResampleSink& sink,
                    const Counters& counters, Stats& stats, std::string* error, const Boundary* boundary)
{
    params.worldAxes = true;  // the grid is level, whatever the work plane
    params.spacing = std::max(params.spacing, 0.01f);
    const double s = params.spacing;
    const std::int64_t fill = params.interpolateEmpty ? (params.maxFillDistance == 0 ? 200 : params.maxFillDistance) : 0;
    // Margin in cells, at least the one asked for and wide enough for the gap filling. At spacing
    // 0.1 with a margin of 1 it is 10 cells without filling, but 510 with a fill distance of 200,
    // which raises a 50 wide block from 500 to 1530 cells.
    const std::int64_t m = std::max<std::int64_t>(std::int64_t(std::ceil(margin / s)), (5 * fill) / 2 + 10);
    std::int64_t b = std::max<std::int64_t>(std::llround(blockSize / s), 3 * m);
    // The upper limit wins over the three-margin rule, so with very wide margins a block can be
    // narrower than that.
    b = std::clamp<std::int64_t>(b, 16, 8192);

    double lo[2] = {areaMin[0], areaMin[1]}, hi[2] = {areaMax[0], areaMax[1]};
    if (boundary) {
        lo[0] = std::max(lo[0], boundary->minX), lo[1] = std::max(lo[1], boundary->minY);
        hi[0] = std::min(hi[0], boundary->maxX), hi[1] = std::min(hi[1], boundary->maxY);
        if (lo[0] > hi[0] || lo[1] > hi[1]) {
            if (error) *error = "the boundary does not reach the cloud";
            return false;
        }
    }
    // Cells are counted from coordinate zero, not from the corner of the area, so a cell keeps its
    // place when the area changes.
    const std::int64_t c0 = std::int64_t(std::floor(lo[0] / s)), r0 = std::int64_t(std::floor(lo[1] / s));
    // The last block may reach past the area: with c0 = 0, a last cell of 250 and b = 100, there
    // are 3 blocks.
    const std::int64_t columns = (std::int64_t(std::floor(hi[0] / s)) - c0) / b + 1;
    const std::int64_t rowsOfBlocks = (std::int64_t(std::floor(hi[1] / s)) - r0) / b + 1;
    const double total = double(columns) * double(rowsOfBlocks);
    if (counters.totalBlocks)
        counters.totalBlocks->exchange(std::int32_t(std::min(total, double(std::numeric_limits<std::int32_t>::max()))));
    auto blockDone = [&] {
        if (counters.blocksDone) counters.blocksDone->fetch_add(1);
    };

    std::vector<OctPoint> points;
    std::vector<std::uint8_t> flags;
    std::vector<ResPoint> made, kept;
    for (std::int64_t k = 0; k < rowsOfBlocks; ++k)
        for (std::int64_t l = 0; l < columns; ++l) {
            // Checked once per block. What earlier blocks gave to the sink stays there, and
            // stats.cancelled tells this false from a failed read.
            if (counters.cancel && counters.cancel->load()) {
                stats.cancelled = true;
                return false;
            }
            const std::int64_t c = c0 + l * b, r = r0 + k * b;
            const double square[4] = {double(c) * s, double(r) * s, double(c + b) * s, double(r + b) * s};
            bool wanted;
            if (!boundary) {
                wanted = hasPoints(square, square + 2);
            } else if (square[2] < boundary->minX || square[0] > boundary->maxX || square[3] < boundary->minY ||
                       square[1] > boundary->maxY) {
                wanted = false;
            } else {
                // With a boundary, hasPoints is not asked: a block the boundary reaches is
                // resampled even when it holds no points.
                wanted = std::any_of(boundary->segments.begin(), boundary->segments.end(),
                                     [&](const BoundarySegment& seg) { return clipSegment(seg, square); }) ||
                         boundary->contains(0.5 * (square[0] + square[2]), 0.5 * (square[1] + square[3]));
            }
            if (!wanted) {
                // Skipped blocks count as done too, so that blocksDone can reach the total.
                blockDone();
                continue;
            }
            const double readBox[4] = {double(c - m) * s, double(r - m) * s, double(c + b + m) * s, double(r + b + m) * s};
            std::string readError;
            if (!reader(readBox, readBox + 2, &points, &readError)) {
                if (error) *error = readError;
                return false;
            }
            if (counters.pointsRead) counters.pointsRead->fetch_add(points.size());
            if (points.empty() && !boundary) {
                blockDone();
                continue;
            }
            // Puts the points in an order set by their coordinates, so that the order in which the
            // reader delivers them has no influence.
            std::sort(points.begin(), points.end(), [](const OctPoint& a, const OctPoint& p) {
                if (a.x != p.x) return a.x < p.x;
                if (a.y != p.y) return a.y < p.y;
                return a.z < p.z;
            });
            flags.assign(points.size(), 1);

            ResClip clip;
            ScanLineTable table;
            if (boundary) {
                const double grown[4] = {readBox[0] - s, readBox[1] - s, readBox[2] + s, readBox[3] + s};
                std::vector<BoundarySegment> near;
                double widened[4];
                boundary->segmentsNear(grown, near, widened);
                for (const BoundarySegment& seg : near)
                    clip.segments.push_back({{float(seg[0]), float(seg[1]), float(seg[2])},
                                             {float(seg[3]), float(seg[4]), float(seg[5])}});
                table.s = s;
                table.boundary = boundary;
                // The rows span the full height of the nearby segments plus a few cells, so
                // lookups around them are answered from the table.
                table.firstRow = std::int64_t(std::floor(widened[1] / s)) - 4;
                table.lastRow = std::int64_t(std::floor(widened[3] / s)) + 3;
                table.rows.resize(std::size_t(table.lastRow - table.firstRow + 1));
                for (std::int64_t row = table.firstRow; row <= table.lastRow; ++row) {
                    const double y = (double(row) + 0.5) * s;
                    std::vector<double>& xs = table.rows[std::size_t(row - table.firstRow)];
                    // Takes all the boundary's segments, not just the near ones: the parity needs
                    // every crossing to the left, however far away.
                    for (const BoundarySegment& seg : boundary->segments)
                        if (straddles(seg[1], seg[4], y)) xs.push_back(crossingX(seg, y));
                    std::sort(xs.begin(), xs.end());
                }
                // Holds a reference to table, which lives until the end of this block's pass and
                // so outlasts the resampling.
                clip.insideCell = [&table](std::int64_t i, std::int64_t j) { return table.inside(i, j); };
                clip.restrictWater = true;
                // The cell range read, both ends included: c = 0, b = 100 and m = 10 give -10 to
                // 109.
                clip.i0 = c - m, clip.j0 = r - m, clip.i1 = c + b + m - 1, clip.j1 = r + b + m - 1;
            }

            ResampleSource source;
            source.points = &points;
            source.flags = &flags;
            source.clip = boundary ? &clip : nullptr;
            source.freeRamBytes = [] { return platform::physicalMemory().availableBytes; };
            JobProgress report;
            made.clear();
            resampleSelection(source, params, &report, made);
            {
                std::lock_guard lock(report.textMutex);
                // Keeps the first warning only; later blocks do not replace it.
                if (!report.text.empty() && stats.warning.empty()) stats.warning = report.text;
            }
            // Half-open, so a point on the edge between two blocks is counted once and margin
            // points are left to their own block.
            for (const OctPoint& p : points)
                if (p.x >= square[0] && p.x < square[2] && p.y >= square[1] && p.y < square[3]) ++stats.pointsInBlocks;
            kept.clear();
            for (const ResPoint& p : made) {
                // Cells in the margin were made only to give the block's edge its surroundings;
                // the neighbouring block delivers them itself.
                if (p.cellI < c || p.cellI >= c + b || p.cellJ < r || p.cellJ >= r + b) continue;
                // Limit points stay even where the centre of their cell is outside the boundary;
                // other points need that centre inside.
                if (boundary && !p.isLimit && !table.inside(p.cellI, p.cellJ)) continue;
                kept.push_back(p);
            }
            // kept is cleared and refilled for the next block, so a sink that needs the points
            // later must take its own copy.
            if (!kept.empty()) sink(kept);
            ++stats.blocksResampled;
            blockDone();
        }
    return true;
}

}  // namespace zelt::hgrid
