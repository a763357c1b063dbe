// A whole-cloud read from the octree files of a 10 M-point cloud: the time, and the peak memory the read takes
// beside what it returns. The process's peak resident size is reset before each read (/proc/self/clear_refs) and
// read after it; "peak_over_returned" is the growth at that peak over the bytes of the returned points, classes
// and file indices (the target: at most 1.5), "peak_over_points" the same over the points alone.
#include "analysis/whole_cloud_io.h"
#include "cloud/formats/las_writer.h"
#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_source.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

namespace {

using namespace zelt;

constexpr std::size_t kPoints = 10'000'000;

// The resident size or its peak (kB) from /proc/self/status.
std::uint64_t statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
    return 0;
}

bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return bool(out);
}

// A 600 x 300 m site of 10 M classified points, built into an octree once for every case; its folder goes at exit.
struct Site {
    std::filesystem::path dir;
    std::shared_ptr<LoadedOctree> cloud;
    std::string error;
    Site()
    {
        dir = std::filesystem::temp_directory_path() / ("zelt-whole-cloud-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const auto las = dir / "site.las";
        LasFileSink sink("whole cloud bench");
        if (!sink.open(las, false, &error)) return;
        sink.setOffset(5000, 7000, 0);
        std::mt19937 rng(4);
        std::uniform_real_distribution<double> u(0, 1);
        for (std::size_t i = 0; i < kPoints; ++i) {
            LasPointIn p;
            p.x = 5000 + 600 * u(rng), p.y = 7000 + 300 * u(rng), p.z = 10 * u(rng);
            p.classification = std::uint8_t(1 + i % 4);
            sink.add(p);
        }
        if (sink.commit() != LasFileSink::Commit::ok) {
            error = "the LAS was not written";
            return;
        }
        const std::string folder = (dir / "site.las.octree").string();
        if (!buildOctree(las.string(), folder, nullptr, nullptr, &error)) return;
        std::filesystem::remove(las);
        // The hierarchy and a small overview: the reads go to the files.
        cloud = std::make_shared<LoadedOctree>();
        if (!loadOctreeAt(folder, 30, 100000, cloud.get(), &error, {}, nullptr, nullptr)) cloud.reset();
    }
    ~Site()
    {
        cloud.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Site& site()
{
    static Site s;
    return s;
}

// Reads the plan box [x0, x1] x [y0, y1] (metres from the site's corner) with classes and file indices.
void readBox(benchmark::State& state, double x0, double x1, double y0, double y1)
{
    Site& s = site();
    if (!s.cloud) {
        state.SkipWithError(("no site: " + s.error).c_str());
        return;
    }
    const water::WholeIO io = water::octreeIO(s.cloud->nodes, s.cloud->source, s.cloud->gridResolution, nullptr,
                                              glm::dmat4(1.0), s.cloud->cloudMin);
    // The reader's frame is the octree's own (relative to cloudMin): the site starts at about 0.
    const double min[2] = {x0, y0}, max[2] = {x1, y1};
    double peakOverReturned = 0, peakOverPoints = 0, returned = 0;
    for (auto _ : state) {
        std::vector<OctPoint> points;
        std::vector<std::uint8_t> classes;
        std::vector<std::uint64_t> ids;
        std::string error;
        resetPeak();
        const std::uint64_t before = statusKb("VmRSS");
        if (!io.readPointsWithIds(min, max, &points, &classes, &ids, &error)) {
            state.SkipWithError(("read failed: " + error).c_str());
            return;
        }
        const double peak = double(statusKb("VmHWM") - before) * 1024.0;
        const double pointBytes = double(points.size() * sizeof(OctPoint));
        const double bytes = pointBytes + double(classes.size()) + double(ids.size() * sizeof(std::uint64_t));
        peakOverReturned = std::max(peakOverReturned, peak / bytes);
        peakOverPoints = std::max(peakOverPoints, peak / pointBytes);
        returned = double(points.size());
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["points"] = returned;
    state.counters["peak_over_returned"] = peakOverReturned;
    state.counters["peak_over_points"] = peakOverPoints;
}

void BM_ReadWholeCloudWithIds(benchmark::State& state) { readBox(state, -1, 601, -1, 301); }
void BM_ReadHalfTheCloudWithIds(benchmark::State& state) { readBox(state, 150.3, 450.7, -1, 301); }

}  // namespace

BENCHMARK(BM_ReadWholeCloudWithIds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadHalfTheCloudWithIds)->Unit(benchmark::kMillisecond)->Iterations(3);
