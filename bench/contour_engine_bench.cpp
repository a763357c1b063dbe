// The contour engine on a square height grid of side n (n x n points, 1 m apart; 6325 gives 40 M points) beside
// GDAL's gdal_contour writing GeoJSON from the same heights as a raw float grid with its EHdr header. The target:
// the engine takes at most 3 times gdal_contour's time on the 1024 and 4096 grids (a complete grid is cut cell by
// cell, then joined, smoothed and thinned; gdal marches squares). Run with --benchmark_filter=... and compare the
// two rows of one size.
#include "analysis/contour_engine.h"
#include "cloud/loaded_octree.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <fstream>

namespace zelt {
namespace {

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

// The grid, or with each point moved up to 0.2 m off its cell centre (as a height grid placed at the mean of each
// cell's points is), which no block meshes cell by cell.
void runEngine(benchmark::State& state, bool offCentre)
{
    const int n = int(state.range(0));
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->points.reserve(std::size_t(n) * std::size_t(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const auto h = std::uint32_t(i * 7919 + j * 104729);
            const double dx = offCentre ? double(h % 1000) / 2500 - 0.2 : 0, dy = offCentre ? double(h / 1000 % 1000) / 2500 - 0.2 : 0;
            cloud->points.push_back({float(i + dx), float(j + dy), float(heightAt(i + dx, j + dy)), 0, 0, 0, 255});
        }
    hgrid::ClassFilter all;
    all.fill(true);
    hgrid::BoxReader reader;
    hgrid::BoxHasPoints test;
    double lo[2], hi[2];
    if (!hgrid::memorySource(cloud, all, {}, &reader, &test, lo, hi)) return state.SkipWithError("no points");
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
        if (!hgrid::makeContourLines(p, lo, hi, reader, test, nullptr, {}, lines, stats, &error))
            return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(lines.data());
        state.counters["lines"] = double(lines.size());
        char digest[24];
        std::snprintf(digest, sizeof digest, "result %012llx", static_cast<unsigned long long>(resultChecksum(lines, stats)));
        state.SetLabel(digest);
    }
}

void BM_ContourEngine(benchmark::State& state) { runEngine(state, false); }
void BM_ContourEngineOffCentre(benchmark::State& state) { runEngine(state, true); }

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
        platform::ChildRun run;
        run.argv = {"gdal_contour", "-q", "-a", "ELEV", "-i", "1", "-f", inMemory ? "Memory" : "GeoJSON", grid.string(),
                    inMemory ? "contours" : (dir / "out.geojson").string()};
        platform::ChildResult result;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        if (!platform::runProcess(run, result, error) || !result.succeeded()) return state.SkipWithError("gdal_contour failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::filesystem::remove(dir / "out.geojson");
    }
}

void BM_GdalContour(benchmark::State& state) { runGdalContour(state, false); }
void BM_GdalContourMemory(benchmark::State& state) { runGdalContour(state, true); }

BENCHMARK(BM_ContourEngine)->Arg(1000)->Arg(1024)->Arg(4096)->Arg(6325)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ContourEngineOffCentre)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GdalContour)->Arg(1000)->Arg(1024)->Arg(4096)->Arg(6325)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_GdalContourMemory)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace zelt
