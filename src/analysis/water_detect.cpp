/*
 * Finds water from a sample of points picked on it, in stages that share one WaterRun. The sample
 * gives the level, the height tolerance and the colour; a grid is laid over the points; each cell
 * is judged by its ground height and colour; then growWater and traceShores take over. The order
 * is fixed, as each stage reads what earlier ones left in the run. Passes over the points are
 * split among threads that meet in per-cell words changed through atomics. Helpers for medians,
 * grid distances and sortable height keys stand between the stages.
 */
#include "analysis/water_detect.h"

#include "analysis/water_grid.h"
#include "core/joined_threads.h"
#include "platform/process_cpus.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace zelt::water {

namespace {

// Both halves are kNoKey, so the first real key is lower than either. No height can be mistaken
// for it, because heightKey gives all ones only for a NaN.
constexpr std::uint64_t kEmptyPair = ~std::uint64_t(0);
constexpr std::uint32_t kNoKey = ~std::uint32_t(0);

// The lowest key sits in the upper half and the second lowest in the lower half, which stays
// kNoKey while the cell has a single point.
std::uint32_t lowestOf(std::uint64_t pair) { return std::uint32_t(pair >> 32); }
std::uint32_t secondOf(std::uint64_t pair) { return std::uint32_t(pair); }
// The ground key of a pair: the second lowest when there is one, else the lowest.
std::uint32_t groundKeyOf(std::uint64_t pair) { return secondOf(pair) != kNoKey ? secondOf(pair) : lowestOf(pair); }

// Keeps the two lowest keys of a cell under concurrent updates.
void addToPair(std::uint64_t& word, std::uint32_t key)
{
    // The pair (5, 9) becomes (5, 7) with key 7 and (3, 5) with key 3; a second point at the
    // lowest height fills the second place. A failed exchange reloads old, so the key is tested
    // against the newer pair. Relaxed order will do, as both keys change in one word.
    std::atomic_ref<std::uint64_t> a(word);
    std::uint64_t old = a.load(std::memory_order_relaxed);
    while (key < secondOf(old)) {
        const std::uint32_t lo = std::min(key, lowestOf(old)), second = std::max(key, lowestOf(old));
        const std::uint64_t next = (std::uint64_t(lo) << 32) | second;
        if (a.compare_exchange_weak(old, next, std::memory_order_relaxed)) break;
    }
}

// Keeps the highest key. Empty is kNoKey, the largest value there is, so it needs a test of its
// own or no key would ever replace it.
void atomicMax(std::uint32_t& word, std::uint32_t key)
{
    std::atomic_ref<std::uint32_t> a(word);
    std::uint32_t old = a.load(std::memory_order_relaxed);
    while ((old == kNoKey || key > old) && !a.compare_exchange_weak(old, key, std::memory_order_relaxed)) {
    }
}


// Starts with min above max, so merging the part of a thread that met no point changes nothing.
// near counts the points round the sample, from which layGrid derives the cell size.
struct Bounds {
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    std::uint64_t count = 0, near = 0;
};

}  // namespace

bool Params::Cover::isCovered(double x, double y) const
{
    // The range is tested on doubles before the cast to int, which a far-off point would overflow.
    // The negated test turns NaN away too.
    const double fc = std::floor((x - originX) / cellSize), fr = std::floor((y - originY) / cellSize);
    if (!(fc >= 0 && fr >= 0 && fc < columns && fr < rows)) return false;
    return cells[std::size_t(int(fr)) * std::size_t(columns) + std::size_t(int(fc))] != 0;
}

// Returns false so that a stage can fail in one return statement. error may be null, or may be the
// message itself, which is then left as it is.
bool failWith(std::string* error, const std::string& message)
{
    if (error && error != &message) *error = message;
    return false;
}

// Callers size their per-thread arrays with this and waterParallelFor asks again, so both have to
// pass the same n for the thread index to fit. Below 200000 items the work stays on the calling
// thread.
unsigned waterThreadCount(std::size_t n)
{
    if (n < 200000) return 1;
    return std::clamp(std::max(platform::cpusThisProcessMayRunOn(), 1u), 1u, 32u);
}

// Calls body(thread, begin, end) on consecutive ranges that cover 0 to n without gap or overlap:
// for 1000000 items and 4 threads, thread 1 gets 250000 to 500000. Bodies run at the same time, so
// they may share only atomics or a slot per thread.
void waterParallelFor(std::size_t n, const std::function<void(unsigned, std::size_t, std::size_t)>& body)
{
    const unsigned t = waterThreadCount(n);
    if (t <= 1) {
        body(0, 0, n);
        return;
    }
    JoinedThreads threads;
    threads.reserve(t);
    // body and n are captured by reference, so the threads must be joined before this function
    // returns.
    for (unsigned i = 0; i < t; ++i) threads.start([&, i] { body(i, i * n / t, (i + 1) * n / t); });
    threads.joinAndRethrow();
}

// Works on its own copy because nth_element reorders it. An even count gives the upper of the two
// middle values, 3 for 1, 2, 3, 4, and an empty list gives 0.
double medianOf(std::vector<double> values)
{
    if (values.empty()) return 0;
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
    return values[mid];
}

// The median distance from the centre, scaled to match the standard deviation of normally
// distributed values. Outliers hardly move it: 1, 2, 3, 4, 100 round 3 have distances 2, 1, 0, 1,
// 97, so the median is 1 and the spread 1.48.
double robustSpread(const std::vector<double>& values, double centre)
{
    std::vector<double> dev(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) dev[i] = std::fabs(values[i] - centre);
    return 1.4826 * medianOf(std::move(dev));
}

namespace {

// Distances in thirds of a cell, 3 for a straight step and 4 for a diagonal one: two cells across
// and one down is 4 + 3 = 7, or 2.33 cells where the true distance is 2.24. d must come in with 0
// at the goals and a start value elsewhere that can take 4 more without overflow.
void chamferSweeps(std::vector<std::int32_t>& d, int w, int h)
{
    auto at = [&](int c, int r) -> std::int32_t& { return d[std::size_t(r) * std::size_t(w) + std::size_t(c)]; };
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            std::int32_t v = at(c, r);
            if (c > 0) v = std::min(v, at(c - 1, r) + 3);
            if (r > 0) {
                v = std::min(v, at(c, r - 1) + 3);
                if (c > 0) v = std::min(v, at(c - 1, r - 1) + 4);
                if (c + 1 < w) v = std::min(v, at(c + 1, r - 1) + 4);
            }
            at(c, r) = v;
        }
    // The first sweep brought distances from above and the left. This one runs backwards to bring
    // them from below and the right, and builds on the first one's values.
    for (int r = h - 1; r >= 0; --r)
        for (int c = w - 1; c >= 0; --c) {
            std::int32_t v = at(c, r);
            if (c + 1 < w) v = std::min(v, at(c + 1, r) + 3);
            if (r + 1 < h) {
                v = std::min(v, at(c, r + 1) + 3);
                if (c + 1 < w) v = std::min(v, at(c + 1, r + 1) + 4);
                if (c > 0) v = std::min(v, at(c - 1, r + 1) + 4);
            }
            at(c, r) = v;
        }
}

std::vector<std::int32_t> chamfer(const std::vector<std::uint8_t>& grid, int w, int h, bool toSet)
{
    std::vector<std::int32_t> d(grid.size());
    // A grid without a goal cell comes out as kFar throughout, since the sweeps only ever lower a
    // value.
    for (std::size_t i = 0; i < grid.size(); ++i) d[i] = (grid[i] != 0) == toSet ? 0 : kFar;
    chamferSweeps(d, w, h);
    return d;
}

}  // namespace

std::vector<std::int32_t> chamferToSet(const std::vector<std::uint8_t>& grid, int columns, int rows)
{
    return chamfer(grid, columns, rows, true);
}

std::vector<std::int32_t> chamferToUnset(const std::vector<std::uint8_t>& grid, int columns, int rows)
{
    return chamfer(grid, columns, rows, false);
}

// Maps a float to an unsigned integer that sorts the same way, so heights can be compared and
// swapped as integers. Positive values get the top bit; negative ones are inverted, as their bits
// grow while the value falls. 1.0 (0x3f800000) becomes 0xbf800000 and -1.0 (0xbf800000) becomes
// 0x407fffff.
std::uint32_t heightKey(float z)
{
    std::uint32_t bits;
    std::memcpy(&bits, &z, 4);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// The exact inverse of heightKey. A set top bit means a positive height here, the opposite of a
// float's sign bit. kNoKey turns into NaN, not into a height.
float keyToHeight(std::uint32_t key)
{
    const std::uint32_t bits = (key & 0x80000000u) ? (key & 0x7fffffffu) : ~key;
    float z;
    std::memcpy(&z, &bits, 4);
    return z;
}

namespace {

// Stage 1: the valid sample and its statistics; false when it is too small.
bool sampleStatistics(WaterRun& run, const std::vector<OctPoint>& sample, std::string* error)
{
    const Params& p = run.p;
    for (const OctPoint& s : sample)
        if (!std::isnan(s.x) && run.inParamsBox(s.x, s.y)) run.sample.push_back(s);
    // With given statistics even an empty sample will do, since the level, tolerance and colours
    // then come from the parameters.
    if (run.sample.size() < 10 && !p.statsGiven)
        return failWith(error, p.hasBox ? "select at least 10 points of the water inside the full-detail region first"
                                        : "select at least 10 points of the water first");
    run.r.samplePoints = run.sample.size();
    if (p.statsGiven) {
        run.level0 = p.givenLevel;
        run.tol = p.givenTol;
        run.r.colourMedian = p.colourMedian;
        run.r.colourSpread = p.colourSpread;
    } else {
        std::vector<double> z(run.sample.size());
        for (std::size_t i = 0; i < z.size(); ++i) z[i] = run.sample[i].z;
        run.level0 = medianOf(z);
        const double spread = robustSpread(z, run.level0);
        // Without a given tolerance, three spreads held between 0.1 and 0.5: a spread of 0.12
        // gives 0.36, and a very flat sample still gets 0.1.
        run.tol = p.heightTol > 0 ? double(p.heightTol) : std::clamp(3 * spread, 0.1, 0.5);
        for (int ch = 0; ch < 4; ++ch) {
            std::vector<double> v(run.sample.size());
            for (std::size_t i = 0; i < v.size(); ++i) {
                const OctPoint& s = run.sample[i];
                v[i] = ch == 0 ? s.r : ch == 1 ? s.g : ch == 2 ? s.b : s.a;
            }
            const double m = medianOf(v);
            run.r.colourMedian[std::size_t(ch)] = m;
            // The floor matters for an evenly coloured sample, whose spread of 0 would otherwise
            // turn away water that is one shade off.
            run.r.colourSpread[std::size_t(ch)] = std::max(robustSpread(v, m), 10.0);
        }
    }
    run.r.level = run.level0;
    run.r.heightTol = run.tol;
    run.colourK = std::max(double(p.colourTol), 0.5);
    return true;
}

// Stage 2: the bounds, the cell size and the grid.
void layGrid(WaterRun& run, const OctPoint* points, std::size_t count)
{
    const Params& p = run.p;
    double sMinX = 1e30, sMinY = 1e30, sMaxX = -1e30, sMaxY = -1e30, cx = 0, cy = 0;
    for (const OctPoint& s : run.sample) {
        sMinX = std::min<double>(sMinX, s.x), sMaxX = std::max<double>(sMaxX, s.x);
        sMinY = std::min<double>(sMinY, s.y), sMaxY = std::max<double>(sMaxY, s.y);
        cx += s.x, cy += s.y;
    }
    if (!run.sample.empty()) cx /= double(run.sample.size()), cy /= double(run.sample.size());
    // Half the sample's size, at least 10 each way. An empty sample leaves the differences hugely
    // negative, so it gets 10 as well, round a centre of 0, 0.
    const double hx = std::max((sMaxX - sMinX) / 2, 10.0), hy = std::max((sMaxY - sMinY) / 2, 10.0);
    const unsigned threads = waterThreadCount(count);
    std::vector<Bounds> parts(threads);
    waterParallelFor(count, [&](unsigned t, std::size_t begin, std::size_t end) {
        Bounds b;
        for (std::size_t i = begin; i < end; ++i) {
            const OctPoint& q = points[i];
            if (std::isnan(q.x) || !run.inParamsBox(q.x, q.y)) continue;
            b.minX = std::min<double>(b.minX, q.x), b.maxX = std::max<double>(b.maxX, q.x);
            b.minY = std::min<double>(b.minY, q.y), b.maxY = std::max<double>(b.maxY, q.y);
            ++b.count;
            if (std::fabs(q.x - cx) <= hx && std::fabs(q.y - cy) <= hy) ++b.near;
        }
        // Each thread writes its own slot once, so no lock is needed.
        parts[t] = b;
    });
    Bounds all;
    for (const Bounds& b : parts) {
        all.minX = std::min(all.minX, b.minX), all.maxX = std::max(all.maxX, b.maxX);
        all.minY = std::min(all.minY, b.minY), all.maxY = std::max(all.maxY, b.maxY);
        all.count += b.count, all.near += b.near;
    }
    double minX = std::min(all.minX, sMinX), minY = std::min(all.minY, sMinY);
    double maxX = std::max(all.maxX, sMaxX), maxY = std::max(all.maxY, sMaxY);
    // A given box alone sets the extent, wherever the points lie.
    if (p.hasBox) minX = p.boxMinX, minY = p.boxMinY, maxX = p.boxMaxX, maxY = p.boxMaxY;
    if (minX > maxX) minX = maxX = cx;  // nothing at all: one cell round the centre
    if (minY > maxY) minY = maxY = cy;
    double cell = p.cell;
    if (!(cell > 0)) {
        const double near = all.near < 2 ? 1.0 : double(all.near);
        // The root is the mean point spacing in the area round the sample, and a cell is 2.5
        // spacings wide: 40000 points on 20 by 20 m lie 0.1 m apart and give cells of 0.25 m.
        cell = std::clamp(2.5 * std::sqrt(4 * hx * hy / near), 0.2, 10.0);
    }
    double w = std::max(maxX - minX, 1.0) / cell, h = std::max(maxY - minY, 1.0) / cell;
    // Coarsens until the grid fits maxCells, which has to be above 25 for this to end. The 5
    // covers rounding up and the four spare cells added below, so the final grid stays within the
    // limit.
    while ((w + 5) * (h + 5) > double(p.maxCells)) {
        cell *= 1.25;
        w = std::max(maxX - minX, 1.0) / cell, h = std::max(maxY - minY, 1.0) / cell;
    }
    run.cell = cell;
    run.r.cell = cell;
    run.columns = int(std::ceil(w)) + 4;
    run.rows = int(std::ceil(h)) + 4;
    // Two spare cells on each side: the area starts in column 2 and row 2, so its cells have
    // neighbours inside the grid.
    run.originX = minX - 2 * cell;
    run.originY = minY - 2 * cell;
    run.cells = std::size_t(run.columns) * std::size_t(run.rows);
}

// Stage 3: passes 1 and 2 over the points, the cell kinds and grounds.
void readCells(WaterRun& run, const OctPoint* points, std::size_t count, const std::uint8_t* classes)
{
    const Params& p = run.p;
    const std::size_t n = run.cells;
    run.classesInUse = classes && p.useClasses && p.vegClasses.any();
    std::vector<std::uint64_t> lowest(n, kEmptyPair), lowestNonVeg;
    std::vector<std::uint32_t> highest;
    if (run.classesInUse) lowestNonVeg.assign(n, kEmptyPair), highest.assign(n, kNoKey);
    auto cellIndex = [&](const OctPoint& q, std::size_t* out) {
        int c, r;
        if (!run.cellOfPoint(q.x, q.y, &c, &r)) return false;
        *out = run.index(c, r);
        return true;
    };
    // First pass: the lowest keys of each cell. It must be through before the next pass, which
    // measures every point against its cell's ground.
    waterParallelFor(count, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const OctPoint& q = points[i];
            std::size_t ci;
            if (std::isnan(q.x) || !run.inParamsBox(q.x, q.y) || !cellIndex(q, &ci)) continue;
            const std::uint32_t key = heightKey(q.z);
            addToPair(lowest[ci], key);
            if (run.classesInUse) {
                if (!p.vegClasses.test(classes[i])) addToPair(lowestNonVeg[ci], key);
                atomicMax(highest[ci], key);
            }
        }
    });
    const double maxChange = std::max<double>(p.maxChange, 0);
    // Heights outside this window take no part in the second pass. Level 100, maxChange 2 and
    // tolerance 0.2 give 97 to 105.
    const double windowLo = run.level0 - maxChange - std::max(3 * run.tol, 1.0);
    const double windowHi = run.level0 + maxChange + 3;
    const double tol = run.tol, level0 = run.level0, k = run.colourK;
    const auto& med = run.r.colourMedian;
    const auto& spr = run.r.colourSpread;
    // The sums are of whole millimetres from the level in 64 bits: a cell of many points far from the level,
    // or a river falling far, does not overflow them.
    std::vector<std::uint32_t> groundCount(n, 0), hueCount(n, 0), colourCount(n, 0);
    std::vector<std::int64_t> hueSum(n, 0), colourSum(n, 0);
    std::vector<std::uint64_t> waterPoints(waterThreadCount(count), 0);
    waterParallelFor(count, [&](unsigned t, std::size_t begin, std::size_t end) {
        std::uint64_t own = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const OctPoint& q = points[i];
            std::size_t ci;
            if (std::isnan(q.x) || q.z < windowLo || q.z > windowHi || !run.inParamsBox(q.x, q.y) || !cellIndex(q, &ci))
                continue;
            // The second lowest point serves as ground, so a single stray return below the surface
            // does not pull it down.
            const double g = keyToHeight(groundKeyOf(std::atomic_ref<std::uint64_t>(lowest[ci]).load(std::memory_order_relaxed)));
            // Only the layer at the ground is judged: with ground 10 and tolerance 0.2, points
            // from 9.8 to 10.4. Branches higher above the water do not spoil its share of matching
            // points.
            if (g < windowLo || g > windowHi || q.z < g - tol || q.z > g + 2 * tol) continue;
            std::atomic_ref<std::uint32_t>(groundCount[ci]).fetch_add(1, std::memory_order_relaxed);
            const std::int64_t mm = std::llround((double(q.z) - level0) * 1000);
            if (p.useColour) {
                const double R = q.r, G = q.g, B = q.b;
                // Compares differences between channels, which stay the same when all of them get
                // brighter or darker alike, and gives the mean brightness twice the room. Water in
                // shade can pass here and still fail the stricter test per channel below.
                const bool hue = std::fabs((R - G) - (med[0] - med[1])) <= k * std::max(spr[0], spr[1]) &&
                                 std::fabs((G - B) - (med[1] - med[2])) <= k * std::max(spr[1], spr[2]) &&
                                 std::fabs((R + G + B) / 3 - (med[0] + med[1] + med[2]) / 3) <=
                                     2 * k * (spr[0] + spr[1] + spr[2]) / 3;
                if (!hue) continue;
                std::atomic_ref<std::uint32_t>(hueCount[ci]).fetch_add(1, std::memory_order_relaxed);
                std::atomic_ref<std::int64_t>(hueSum[ci]).fetch_add(mm, std::memory_order_relaxed);
                const bool colour = std::fabs(R - med[0]) <= k * spr[0] && std::fabs(G - med[1]) <= k * spr[1] &&
                                    std::fabs(B - med[2]) <= k * spr[2] &&
                                    (!p.useIntensity || std::fabs(double(q.a) - med[3]) <= k * spr[3]);
                if (!colour) continue;
            } else {
                // Without colour every point of the ground layer counts as a match, so height
                // alone decides and such a cell becomes kind 1.
                std::atomic_ref<std::uint32_t>(hueCount[ci]).fetch_add(1, std::memory_order_relaxed);
                std::atomic_ref<std::int64_t>(hueSum[ci]).fetch_add(mm, std::memory_order_relaxed);
            }
            std::atomic_ref<std::uint32_t>(colourCount[ci]).fetch_add(1, std::memory_order_relaxed);
            std::atomic_ref<std::int64_t>(colourSum[ci]).fetch_add(mm, std::memory_order_relaxed);
            ++own;
        }
        waterPoints[t] = own;
    });
    for (std::uint64_t w : waterPoints) run.waterPoints += w;

    run.kind.assign(n, 0), run.vegStand.assign(n, 0), run.groundFromNonVeg.assign(n, 0);
    run.ground.assign(n, WaterRun::nan()), run.colourLevel.assign(n, WaterRun::nan()), run.hueLevel.assign(n, WaterRun::nan());
    // Turns a sum of millimetres back into a height: 1500 over 3 points at level 100 gives 100.5.
    auto meanOf = [&](std::int64_t sum, std::uint32_t cnt) { return float(double(sum) / 1000.0 / cnt + level0); };
    for (std::size_t i = 0; i < n; ++i) {
        // A cell without points keeps kind 0 and NaN heights.
        if (lowest[i] == kEmptyPair) continue;
        run.ground[i] = keyToHeight(groundKeyOf(lowest[i]));
        // Half the ground layer must match: 3 of 6 will do, 2 of 5 will not. The test for zero
        // keeps out cells with no point in the height window, where 0 >= 0 would hold.
        if (colourCount[i] > 0 && 2ull * colourCount[i] >= groundCount[i]) {
            run.kind[i] = 1;
            run.colourLevel[i] = meanOf(colourSum[i], colourCount[i]);
            continue;
        }
        run.kind[i] = 2;
        // The cell is not water by full colour, but a matching hue leaves a level for the later
        // stages to read.
        if (hueCount[i] > 0 && 2ull * hueCount[i] >= groundCount[i]) run.hueLevel[i] = meanOf(hueSum[i], hueCount[i]);
        if (run.classesInUse) {
            // Only vegetation points in this cell: a tall spread marks a stand, and the ground
            // stays as it was. With other points present the ground is taken again from those
            // alone, so low plants do not set it.
            if (lowestNonVeg[i] == kEmptyPair) {
                if (double(keyToHeight(highest[i])) - double(keyToHeight(lowestOf(lowest[i]))) > p.vegSpread) {
                    run.vegStand[i] = 1;
                    ++run.r.vegStandCells;
                }
            } else {
                run.ground[i] = keyToHeight(groundKeyOf(lowestNonVeg[i]));
                run.groundFromNonVeg[i] = 1;
            }
        }
    }
}

}  // namespace

bool detect(const std::vector<OctPoint>& sample, const OctPoint* points, std::size_t count, const Params& params,
            Result* result, std::string* error, const std::uint8_t* classes)
{
    // A caller that wants only the verdict may pass no result. One that is passed is cleared
    // first, and after a failure it holds what the finished stages wrote.
    Result local;
    Result& r = result ? *result : local;
    r = Result{};
    WaterRun run(params, r);
    if (!sampleStatistics(run, sample, error)) return false;
    // Null points count as an empty cloud. classes, when given, needs one entry per point, as
    // readCells reads it by point index.
    if (!points) count = 0;
    layGrid(run, points, count);
    readCells(run, points, count, classes);
    if (!growWater(run, error)) return false;
    return traceShores(run, error);
}

}  // namespace zelt::water
