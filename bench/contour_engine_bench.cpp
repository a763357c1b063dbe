// The contour engine on a square height grid of side n (n x n points, 1 m apart; 6325 gives 40 M points), exact
// and with each point moved off its cell centre, beside GDAL's gdal_contour on the same exact heights as a raw
// float grid with its EHdr header, writing GeoJSON and keeping its lines in memory (-f Memory). Each engine row
// prints a digest of its polylines and statistics, so a change that should keep the result shows it did. Run
// with --benchmark_filter=... and compare the rows of one size.
#include "analysis/analysis_settings.h"
#include "analysis/contour_engine.h"
#include "cloud/formats/las_reader.h"
#include "cloud/loaded_octree.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <new>
#include <sys/resource.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <fstream>

// Every allocation of this program counted, so that a run's peak is the most it held at once, whatever the
// allocator keeps or returns to the system.
namespace {
std::atomic<std::size_t> liveBytes{0}, peakBytes{0};

void* counted(void* p)
{
    if (!p) throw std::bad_alloc();
    const std::size_t now = liveBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void uncounted(void* p) noexcept
{
    if (!p) return;
    liveBytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a)
{
    return counted(std::aligned_alloc(std::size_t(a), (n + std::size_t(a) - 1) / std::size_t(a) * std::size_t(a)));
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace zelt {
namespace {

// The bytes held now, and the most held since the last reset.
std::size_t heldBytes() { return liveBytes.load(); }
std::size_t heldPeak() { return peakBytes.load(); }
void resetHeldPeak() { peakBytes.store(liveBytes.load()); }

// CPU seconds of this process so far, its threads included.
double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// CPU seconds of the finished child processes so far (the peers' own CPU, which the CPU column leaves out).
double childCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double heightAt(double x, double y) { return 100 + 20 * std::sin(x / 300) * std::cos(y / 250) + 0.01 * x; }

// A 48-bit digest of every polyline's points, level and flags and of the statistics: equal figures before and
// after a change show the same result bit for bit.
std::uint64_t resultChecksum(const std::vector<hgrid::ContourPoly>& lines, const hgrid::ContourStats& stats)
{
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (const hgrid::ContourPoly& line : lines) {
        for (const auto& q : line.points)
            for (const double c : q) mix(std::bit_cast<std::uint64_t>(c));
        mix(std::bit_cast<std::uint64_t>(line.level));
        mix(std::uint64_t(line.major) << 1 | std::uint64_t(line.closed));
    }
    for (const std::uint64_t v : {std::uint64_t(stats.blocks), stats.pointsInBlocks, stats.triangles, stats.pieces,
                                  stats.levels, stats.polylines, stats.polylinePoints, stats.openEnds,
                                  stats.edgeTriangles})
        mix(v);
    return h >> 16;
}

// The memory the polylines hold.
std::size_t resultBytes(const std::vector<hgrid::ContourPoly>& lines)
{
    std::size_t bytes = lines.capacity() * sizeof(hgrid::ContourPoly);
    for (const hgrid::ContourPoly& line : lines) bytes += line.points.capacity() * sizeof(line.points[0]);
    return bytes;
}

// A cloud's points as the contour engine reads them: every class, through the in-memory source.
struct AllPoints {
    hgrid::BoxReader reader;
    hgrid::BoxHasPoints test;
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    explicit AllPoints(const std::shared_ptr<LoadedOctree>& cloud)
    {
        hgrid::ClassFilter all;
        all.fill(true);
        ok = hgrid::memorySource(cloud, all, {}, &reader, &test, lo, hi);
    }
    bool ok = false;
};

// The row's label: the digest of the polylines and statistics.
void labelWithDigest(benchmark::State& state, const std::vector<hgrid::ContourPoly>& lines, const hgrid::ContourStats& stats)
{
    char digest[24];
    std::snprintf(digest, sizeof digest, "result %012llx", static_cast<unsigned long long>(resultChecksum(lines, stats)));
    state.SetLabel(digest);
}

// The grid; with each point moved up to 0.2 m off its cell centre (as a height grid placed at the mean of each
// cell's points is), which no block meshes cell by cell; or on the cell centres with holes (patches of 3 to 40
// nodes missing, over half of the grid), whose full cells are meshed cell by cell and holes from their rims.
enum class GridKind { exact, offCentre, holes };

bool inHole(int i, int j)
{
    const auto h = std::uint32_t((i / 40) * 7919 + (j / 40) * 104729);
    const int size = 3 + int(h % 38), ci = (i / 40) * 40 + int(h / 38 % 40), cj = (j / 40) * 40 + int(h / 1444 % 40);
    return std::abs(i - ci) < size && std::abs(j - cj) < size;
}

void runEngine(benchmark::State& state, GridKind kind)
{
    const bool offCentre = kind == GridKind::offCentre;
    const int n = int(state.range(0));
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->points.reserve(std::size_t(n) * std::size_t(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (kind == GridKind::holes && inHole(i, j)) continue;
            const auto h = std::uint32_t(i * 7919 + j * 104729);
            const double dx = offCentre ? double(h % 1000) / 2500 - 0.2 : 0, dy = offCentre ? double(h / 1000 % 1000) / 2500 - 0.2 : 0;
            cloud->points.push_back({float(i + dx), float(j + dy), float(heightAt(i + dx, j + dy)), 0, 0, 0, 255});
        }
    const AllPoints source(cloud);
    if (!source.ok) return state.SkipWithError("no points");
    hgrid::ContourParams p;
    p.minor = 1;
    p.major = 5;
    p.spacing = 1;
    p.smoothPasses = 0;
    p.thin = 0;
    for (auto _ : state) {
        std::vector<hgrid::ContourPoly> lines;
        hgrid::ContourStats stats;
        std::string error;
        const std::size_t before = heldBytes();
        resetHeldPeak();
        const double cpu = processCpuSeconds();
        if (!hgrid::makeContourLines(p, source.lo, source.hi, source.reader, source.test, nullptr, {}, lines, stats, &error))
            return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(lines.data());
        state.counters["cpu_s"] = processCpuSeconds() - cpu;
        const std::size_t peak = heldPeak();
        state.counters["lines"] = double(lines.size());
        state.counters["points"] = double(cloud->points.size());
        state.counters["peak_MB"] = double(peak - std::min(before, peak)) / 1e6;
        state.counters["result_MB"] = double(resultBytes(lines)) / 1e6;
        labelWithDigest(state, lines, stats);
    }
}

void BM_ContourEngine(benchmark::State& state) { runEngine(state, GridKind::exact); }
void BM_ContourEngineOffCentre(benchmark::State& state) { runEngine(state, GridKind::offCentre); }
void BM_ContourEngineHoles(benchmark::State& state) { runEngine(state, GridKind::holes); }

// One run of gdal_contour with these arguments as the iteration's time, its CPU beside it; false (the row skipped)
// when it fails.
bool timedGdalContour(benchmark::State& state, std::vector<std::string> argv)
{
    const double cpu = childCpuSeconds();
    platform::ChildRun run;
    run.argv = std::move(argv);
    platform::ChildResult result;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (!platform::runProcess(run, result, error) || !result.succeeded()) {
        state.SkipWithError("gdal_contour failed");
        return false;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["cpu_s"] = childCpuSeconds() - cpu;
    return true;
}

// gdal_contour writing GeoJSON, or with its in-memory driver, which writes nothing (the engine's own output).
void runGdalContour(benchmark::State& state, bool inMemory)
{
    if (platform::findExecutable("gdal_contour").empty()) return state.SkipWithError("gdal_contour is not installed");
    const int n = int(state.range(0));
    test::TempDir dir;
    const auto grid = dir / "grid.bil";
    {
        std::ofstream f(grid, std::ios::binary);
        std::vector<float> row(static_cast<std::size_t>(n));
        for (int j = n - 1; j >= 0; --j) {  // the first row is the northern one
            for (int i = 0; i < n; ++i) row[std::size_t(i)] = float(heightAt(i, j));
            f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size() * sizeof(float)));
        }
        std::ofstream(dir / "grid.hdr") << "BYTEORDER I\nLAYOUT BIL\nNROWS " << n << "\nNCOLS " << n
                                         << "\nNBANDS 1\nNBITS 32\nPIXELTYPE FLOAT\nULXMAP 0\nULYMAP " << n - 1
                                         << "\nXDIM 1\nYDIM 1\n";
    }
    for (auto _ : state) {
        if (!timedGdalContour(state, {"gdal_contour", "-q", "-a", "ELEV", "-i", "1", "-f", inMemory ? "Memory" : "GeoJSON",
                                      grid.string(), inMemory ? "contours" : (dir / "out.geojson").string()}))
            return;
        std::filesystem::remove(dir / "out.geojson");
    }
}

void BM_GdalContour(benchmark::State& state) { runGdalContour(state, false); }
void BM_GdalContourMemory(benchmark::State& state) { runGdalContour(state, true); }

// Contours as a user makes them from an airborne LAS: the ground classes of the height grid tool's defaults
// resampled at 5 units (feet in this file) block by block as the height grid job does, then cut every unit with
// the contour tool's defaults (its gap rule widened to 4 cells, past a cell's diagonal). The fixture tiled 6 x 6
// is 3.96 M points. Beside it gdal_grid (a mean over each cell's circumscribed circle) then gdal_contour on the
// same points and spacing. The peak memory of the run is printed beside the size of the polylines it returns.
constexpr int kAutzenTiles = 6;
constexpr double kAutzenSpacing = 5, kAutzenInterval = 1;

// The fixture's points, tiled; empty (with a reason) without it.
std::vector<std::array<float, 4>> autzenTiled(std::string& reason, double box[4])
{
    const std::filesystem::path dir = test::fixturesDir();
    const std::filesystem::path las = dir.empty() ? std::filesystem::path() : dir / "outside" / "autzen_trim.las";
    LasReader reader;
    if (las.empty() || !std::filesystem::exists(las) || !reader.open(las.string(), nullptr)) {
        reason = "the shared sample autzen_trim.las is not present here";
        return {};
    }
    std::vector<LasPoint> all, batch;
    while (reader.read(batch, 1 << 20) > 0) all.insert(all.end(), batch.begin(), batch.end());
    const double x0 = reader.header.min[0], y0 = reader.header.min[1], z0 = reader.header.min[2];
    const double w = reader.header.max[0] - x0, h = reader.header.max[1] - y0;
    std::vector<std::array<float, 4>> out;
    out.reserve(all.size() * kAutzenTiles * kAutzenTiles);
    for (int ty = 0; ty < kAutzenTiles; ++ty)
        for (int tx = 0; tx < kAutzenTiles; ++tx)
            for (const LasPoint& q : all)
                out.push_back({float(q.x - x0 + tx * w), float(q.y - y0 + ty * h), float(q.z - z0), float(q.cls & 31)});
    box[0] = 0, box[1] = 0, box[2] = w * kAutzenTiles, box[3] = h * kAutzenTiles;
    return out;
}

// The tiled fixture's points with their classes; empty (with a reason) without the fixture.
std::shared_ptr<LoadedOctree> autzenCloud(std::string& reason)
{
    double box[4];
    const std::vector<std::array<float, 4>> tiled = autzenTiled(reason, box);
    if (tiled.empty()) return nullptr;
    auto cloud = std::make_shared<LoadedOctree>();
    for (const auto& q : tiled) {
        cloud->points.push_back({q[0], q[1], q[2], 0, 0, 0, 255});
        cloud->classes.push_back(std::uint8_t(q[3]));
    }
    return cloud;
}

// The contour tool's defaults at the autzen bench's interval and gap rule.
hgrid::ContourParams autzenContourParams()
{
    const AnalysisSettings defaults;
    hgrid::ContourParams p;
    p.minor = kAutzenInterval;
    p.major = 5 * kAutzenInterval;
    p.smoothPasses = defaults.hcSmooth;
    p.smoothRatio = defaults.hcSmoothRatio;
    p.minLength = defaults.hcMinLen;
    p.thin = defaults.hcThin;
    p.maxEdge = 4 * kAutzenSpacing;
    p.spacing = kAutzenSpacing;
    return p;
}

// The height grid of the ground classes at the autzen spacing, as the height grid job makes it block by block,
// with each point's cell (column, row) when cells is given.
bool autzenHeightGrid(const std::shared_ptr<LoadedOctree>& cloud, LoadedOctree& grid,
                      std::vector<std::array<std::int64_t, 2>>* cells, std::string& error)
{
    const AnalysisSettings defaults;
    hgrid::ClassFilter ground = defaults.hgCls;
    ResParams resample;
    resample.spacing = float(kAutzenSpacing);
    hgrid::BoxReader reader;
    hgrid::BoxHasPoints test;
    double lo[2], hi[2];
    if (!hgrid::memorySource(cloud, ground, {}, &reader, &test, lo, hi)) {
        error = "no ground points";
        return false;
    }
    auto sink = [&](const std::vector<ResPoint>& points) {
        for (const ResPoint& q : points)
            if (!std::isnan(q.x) && !std::isnan(q.z)) {
                grid.points.push_back({q.x, q.y, q.z, 0, 0, 0, 255});
                if (cells) cells->push_back({q.cellI, q.cellJ});
            }
    };
    hgrid::Stats gridStats;
    return hgrid::resampleBlocks(resample, lo, hi, 200, 20, reader, test, sink, {}, gridStats, &error, nullptr);
}

void BM_HeightGridContoursAutzen(benchmark::State& state)
{
    std::string reason;
    const std::shared_ptr<LoadedOctree> cloud = autzenCloud(reason);
    if (!cloud) return state.SkipWithError(reason.c_str());
    const hgrid::ContourParams p = autzenContourParams();
    for (auto _ : state) {
        const std::size_t before = heldBytes();
        resetHeldPeak();
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto grid = std::make_shared<LoadedOctree>();
        std::string error;
        if (!autzenHeightGrid(cloud, *grid, nullptr, error)) return state.SkipWithError(error.c_str());
        const auto gridDone = std::chrono::steady_clock::now();
        const AllPoints source(grid);
        if (!source.ok) return state.SkipWithError("an empty grid");
        const std::size_t gridPeak = heldPeak();
        const std::size_t beforeContours = heldBytes();
        resetHeldPeak();
        std::vector<hgrid::ContourPoly> lines;
        hgrid::ContourStats stats;
        if (!hgrid::makeContourLines(p, source.lo, source.hi, source.reader, source.test, nullptr, {}, lines, stats, &error))
            return state.SkipWithError(error.c_str());
        const auto end = std::chrono::steady_clock::now();
        const std::size_t contourPeak = heldPeak();
        const std::size_t gridBytes = grid->points.capacity() * sizeof(OctPoint);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["cpu_s"] = processCpuSeconds() - cpu;
        state.counters["grid_s"] = std::chrono::duration<double>(gridDone - start).count();
        state.counters["points"] = double(cloud->points.size());
        state.counters["grid_points"] = double(grid->points.size());
        state.counters["lines"] = double(lines.size());
        // Each phase's peak above what the process held before it: the contours' beside the polylines they return.
        state.counters["grid_peak_MB"] = double(gridPeak - std::min(before, gridPeak)) / 1e6;
        state.counters["contour_peak_MB"] = double(contourPeak - std::min(beforeContours, contourPeak)) / 1e6;
        state.counters["result_MB"] = double(resultBytes(lines)) / 1e6;
        state.counters["grid_MB"] = double(gridBytes) / 1e6;
        labelWithDigest(state, lines, stats);
    }
}

// The contouring step alone on the autzen height grid, made before the timing (the same polylines as
// BM_HeightGridContoursAutzen, so the same digest), beside gdal_contour -f Memory on that grid written beforehand
// as a raster of its cells, the empty ones without data; that row's contour_s is its time less gdal_contour's
// start on a 2 x 2 raster.
void BM_ContoursOnAutzenGrid(benchmark::State& state)
{
    std::string reason;
    const std::shared_ptr<LoadedOctree> cloud = autzenCloud(reason);
    if (!cloud) return state.SkipWithError(reason.c_str());
    auto grid = std::make_shared<LoadedOctree>();
    if (!autzenHeightGrid(cloud, *grid, nullptr, reason)) return state.SkipWithError(reason.c_str());
    const hgrid::ContourParams p = autzenContourParams();
    const AllPoints source(grid);
    if (!source.ok) return state.SkipWithError("an empty grid");
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<hgrid::ContourPoly> lines;
        hgrid::ContourStats stats;
        std::string error;
        if (!hgrid::makeContourLines(p, source.lo, source.hi, source.reader, source.test, nullptr, {}, lines, stats, &error))
            return state.SkipWithError(error.c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["cpu_s"] = processCpuSeconds() - cpu;
        state.counters["grid_points"] = double(grid->points.size());
        state.counters["lines"] = double(lines.size());
        labelWithDigest(state, lines, stats);
    }
}

void BM_GdalContourOnAutzenGrid(benchmark::State& state)
{
    if (platform::findExecutable("gdal_contour").empty()) return state.SkipWithError("gdal_contour is not installed");
    std::string reason;
    const std::shared_ptr<LoadedOctree> cloud = autzenCloud(reason);
    if (!cloud) return state.SkipWithError(reason.c_str());
    LoadedOctree grid;
    std::vector<std::array<std::int64_t, 2>> cells;
    if (!autzenHeightGrid(cloud, grid, &cells, reason)) return state.SkipWithError(reason.c_str());
    if (cells.empty()) return state.SkipWithError("an empty grid");
    std::int64_t i0 = cells[0][0], i1 = i0, j0 = cells[0][1], j1 = j0;
    for (const auto& c : cells) i0 = std::min(i0, c[0]), i1 = std::max(i1, c[0]), j0 = std::min(j0, c[1]), j1 = std::max(j1, c[1]);
    const std::int64_t columns = i1 - i0 + 1, rows = j1 - j0 + 1;
    std::vector<float> raster(std::size_t(columns * rows), -9999.0f);
    for (std::size_t k = 0; k < cells.size(); ++k)  // the first row is the northern one
        raster[std::size_t((j1 - cells[k][1]) * columns + (cells[k][0] - i0))] = grid.points[k].z;
    test::TempDir dir;
    const auto file = dir / "grid.bil";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(raster.data()), std::streamsize(raster.size() * sizeof(float)));
    std::ofstream(dir / "grid.hdr") << "BYTEORDER I\nLAYOUT BIL\nNROWS " << rows << "\nNCOLS " << columns
                                     << "\nNBANDS 1\nNBITS 32\nPIXELTYPE FLOAT\nNODATA -9999\nULXMAP "
                                     << (double(i0) + 0.5) * kAutzenSpacing << "\nULYMAP " << (double(j1) + 0.5) * kAutzenSpacing
                                     << "\nXDIM " << kAutzenSpacing << "\nYDIM " << kAutzenSpacing << "\n";
    // A 2 x 2 raster of the same kind: its run is the process start and the file's opening, taken off the row's
    // time to give the contour phase on its own (contour_s).
    const auto tiny = dir / "tiny.bil";
    const float tinyCells[4] = {0, 1, 2, 3};
    std::ofstream(tiny, std::ios::binary).write(reinterpret_cast<const char*>(tinyCells), sizeof tinyCells);
    std::ofstream(dir / "tiny.hdr") << "BYTEORDER I\nLAYOUT BIL\nNROWS 2\nNCOLS 2\nNBANDS 1\nNBITS 32\nPIXELTYPE FLOAT\n"
                                       "NODATA -9999\nULXMAP 0\nULYMAP 5\nXDIM 5\nYDIM 5\n";
    const auto contourArgs = [&](const std::filesystem::path& raster) {
        return std::vector<std::string>{"gdal_contour", "-q", "-a", "ELEV", "-i", std::to_string(kAutzenInterval), "-snodata",
                                        "-9999", "-f", "Memory", raster.string(), "contours"};
    };
    for (auto _ : state) {
        double startSeconds = 1e9;
        for (int k = 0; k < 3; ++k) {  // the least of three: the start alone, without the machine's hiccups
            platform::ChildRun child;
            child.argv = contourArgs(tiny);
            platform::ChildResult result;
            std::string error;
            const auto start = std::chrono::steady_clock::now();
            if (!platform::runProcess(child, result, error) || !result.succeeded()) return state.SkipWithError("gdal_contour failed");
            startSeconds = std::min(startSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        const auto start = std::chrono::steady_clock::now();
        if (!timedGdalContour(state, contourArgs(file))) return;
        const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["start_s"] = startSeconds;
        state.counters["contour_s"] = whole - startSeconds;
        state.counters["cells"] = double(columns * rows);
        state.counters["filled"] = double(cells.size()) / double(columns * rows);
    }
}

// gdal_grid then gdal_contour on the same tiled points (all of the ground classes) and spacing; range(0) 1 writes
// GeoJSON, 0 keeps the lines in memory.
void BM_GdalGridContourAutzen(benchmark::State& state)
{
    for (const char* tool : {"gdal_grid", "gdal_contour"})
        if (platform::findExecutable(tool).empty()) return state.SkipWithError("gdal_grid or gdal_contour is not installed");
    std::string reason;
    double box[4];
    const std::vector<std::array<float, 4>> tiled = autzenTiled(reason, box);
    if (tiled.empty()) return state.SkipWithError(reason.c_str());
    const AnalysisSettings defaults;
    test::TempDir dir;
    std::size_t count = 0;
    {
        std::ofstream csv(dir / "points.csv");
        csv << "x,y,z\n";
        char line[96];
        for (const auto& q : tiled)
            if (defaults.hgCls[std::size_t(q[3])]) {
                std::snprintf(line, sizeof line, "%.9g,%.9g,%.9g\n", double(q[0]), double(q[1]), double(q[2]));
                csv << line;
                ++count;
            }
        std::ofstream(dir / "points.vrt") << "<OGRVRTDataSource><OGRVRTLayer name=\"points\"><SrcDataSource>"
                                          << (dir / "points.csv").string()
                                          << "</SrcDataSource><GeometryType>wkbPoint25D</GeometryType>"
                                             "<GeometryField encoding=\"PointFromColumns\" x=\"x\" y=\"y\" z=\"z\"/>"
                                             "</OGRVRTLayer></OGRVRTDataSource>\n";
    }
    const int columns = int(std::ceil(box[2] / kAutzenSpacing)), rows = int(std::ceil(box[3] / kAutzenSpacing));
    const std::string radius = std::to_string(kAutzenSpacing * std::sqrt(0.5));
    const bool geojson = state.range(0) == 1;
    auto run = [&](std::vector<std::string> argv) {
        platform::ChildRun child;
        child.argv = std::move(argv);
        platform::ChildResult result;
        std::string error;
        return platform::runProcess(child, result, error) && result.succeeded();
    };
    for (auto _ : state) {
        const double cpu = childCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (!run({"gdal_grid", "-q", "-l", "points", "-a", "average:radius1=" + radius + ":radius2=" + radius + ":nodata=-9999",
                  "-txe", "0", std::to_string(columns * kAutzenSpacing), "-tye", "0", std::to_string(rows * kAutzenSpacing),
                  "-outsize", std::to_string(columns), std::to_string(rows), "-ot", "Float32", "-of", "GTiff",
                  (dir / "points.vrt").string(), (dir / "grid.tif").string()}))
            return state.SkipWithError("gdal_grid failed");
        const auto gridDone = std::chrono::steady_clock::now();
        if (!run({"gdal_contour", "-q", "-a", "ELEV", "-i", std::to_string(kAutzenInterval), "-snodata", "-9999",
                  "-f", geojson ? "GeoJSON" : "Memory", (dir / "grid.tif").string(), geojson ? (dir / "out.geojson").string() : "contours"}))
            return state.SkipWithError("gdal_contour failed");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["grid_s"] = std::chrono::duration<double>(gridDone - start).count();
        state.counters["cpu_s"] = childCpuSeconds() - cpu;
        state.counters["points"] = double(count);
        std::filesystem::remove(dir / "out.geojson");
        std::filesystem::remove(dir / "grid.tif");
    }
}

BENCHMARK(BM_ContourEngine)->Arg(1000)->Arg(1024)->Arg(4096)->Arg(6325)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ContourEngineOffCentre)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ContourEngineHoles)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GdalContour)->Arg(1000)->Arg(1024)->Arg(4096)->Arg(6325)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_HeightGridContoursAutzen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_GdalGridContourAutzen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ContoursOnAutzenGrid)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_GdalContourOnAutzenGrid)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_GdalContourMemory)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace zelt
