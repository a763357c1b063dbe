// Conversion throughput of the cloud formats: a 10 M-point binary PLY (beside Open3D reading the same file,
// when /usr/bin/python3 has open3d) and a 10 M-line text cloud on all cores (target: 5 M lines/s).
// The files are made once in $ZELT_BENCH_DIR (default: the system's temporary folder) and kept for reruns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cloud/formats/ascii_convert.h"
#include "cloud/formats/ply_reader.h"
#include "platform/child_process.h"

namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kPoints = 10'000'000;

fs::path benchDir()
{
    const char* env = std::getenv("ZELT_BENCH_DIR");
    fs::path d = env && *env ? fs::path(env) : fs::temp_directory_path() / "zelt_formats_bench";
    fs::create_directories(d);
    return d;
}

// Open3D's own layout: double x, y, z and uchar red, green, blue.
fs::path binaryPly()
{
    const fs::path p = benchDir() / "ten_million.ply";
    if (fs::exists(p)) return p;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fprintf(f, "ply\nformat binary_little_endian 1.0\nelement vertex %llu\nproperty double x\nproperty double y\n"
                    "property double z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n",
                 static_cast<unsigned long long>(kPoints));
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(0, 1000);
    std::vector<unsigned char> row(27);
    for (std::uint64_t i = 0; i < kPoints; ++i) {
        const double v[3] = {u(rng) + 500000, u(rng) + 4000000, u(rng) * 0.1};
        std::memcpy(row.data(), v, 24);
        row[24] = static_cast<unsigned char>(i);
        row[25] = static_cast<unsigned char>(i >> 8);
        row[26] = static_cast<unsigned char>(i >> 16);
        std::fwrite(row.data(), 1, 27, f);
    }
    std::fclose(f);
    return p;
}

fs::path textCloud()
{
    const fs::path p = benchDir() / "ten_million.txt";
    if (fs::exists(p)) return p;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::mt19937_64 rng(2);
    std::uniform_int_distribution<int> u(0, 999999);
    for (std::uint64_t i = 0; i < kPoints; ++i)
        std::fprintf(f, "%d.%03d %d.%03d %d.%03d %d %d %d\n", 500000 + u(rng) % 1000, u(rng) % 1000,
                     4000000 + u(rng) % 1000, u(rng) % 1000, u(rng) % 100, u(rng) % 1000, int(i % 256),
                     int((i / 256) % 256), int((i / 65536) % 256));
    std::fclose(f);
    return p;
}

void removeConversion(const fs::path& octreeFolder)
{
    std::error_code ec;
    fs::remove_all(octreeFolder, ec);
}

void BM_PlyBinaryConversion(benchmark::State& state)
{
    const fs::path src = binaryPly();
    for (auto _ : state) {
        state.PauseTiming();
        removeConversion(benchDir() / "ten_million.ply.octree");
        state.ResumeTiming();
        fs::path las;
        std::string text;
        if (!ply::convertToLas(src, las, &text, {})) state.SkipWithError(text.c_str());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPoints);
    state.counters["points/s"] = benchmark::Counter(double(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlyBinaryConversion)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file read by Open3D, timed inside Python so that its start-up does not count.
void BM_Open3dReadsTheSamePly(benchmark::State& state)
{
    const fs::path src = binaryPly();
    const fs::path script = benchDir() / "o3d_read.py";
    std::ofstream(script) << "import sys, time, open3d as o3d\n"
                             "t = time.perf_counter(); p = o3d.io.read_point_cloud(sys.argv[1]);"
                             " print(time.perf_counter() - t, len(p.points))\n";
    for (auto _ : state) {
        zelt::platform::ChildRun run;
        run.argv = {"/usr/bin/python3", script.string(), src.string()};
        zelt::platform::ChildResult result;
        std::string error;
        double seconds = -1;
        unsigned long long n = 0;
        if (!zelt::platform::runProcess(run, result, error) || !result.succeeded() ||
            std::sscanf(result.output.c_str(), "%lf %llu", &seconds, &n) != 2 || n != kPoints) {
            state.SkipWithError("Open3D for /usr/bin/python3 is not available");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_Open3dReadsTheSamePly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_TextCloudConversion(benchmark::State& state)
{
    const fs::path src = textCloud();
    ascii::DecoderSettings s;
    s.roles = {ascii::X, ascii::Y, ascii::Z, ascii::R, ascii::G, ascii::B};
    for (auto _ : state) {
        state.PauseTiming();
        removeConversion(benchDir() / "ten_million.txt.octree");
        state.ResumeTiming();
        fs::path las;
        std::string info;
        if (!ascii::convertToLas(src, s, las, &info, {})) state.SkipWithError(info.c_str());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPoints);
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextCloudConversion)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
