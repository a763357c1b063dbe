// ReCap scan throughput in points per second: the in-memory writer, the streamed writer (spill files, groups of
// 2 M points) and the import that reads the scan back into a LAS, over a 5 M-point cloud 200 m wide.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "cloud/recap/recap_export.h"
#include "cloud/recap/recap_import.h"

namespace {
namespace fs = std::filesystem;
using namespace zelt;

constexpr std::size_t kPoints = 5'000'000;

fs::path benchDir()
{
    const char* env = std::getenv("ZELT_BENCH_DIR");
    fs::path d = (env && *env ? fs::path(env) : fs::temp_directory_path()) / "zelt_recap_bench";
    fs::create_directories(d);
    return d;
}

const std::vector<recap::WPt>& cloud()
{
    static const std::vector<recap::WPt> pts = [] {
        std::mt19937_64 rng(5);
        std::uniform_int_distribution<std::int64_t> xy(-100'000, 100'000), z(-5'000, 20'000);
        std::vector<recap::WPt> v(kPoints);
        for (auto& p : v) {
            p.x = 2'000'000 + xy(rng), p.y = 5'000'000 + xy(rng), p.z = z(rng);
            p.r = std::uint8_t(rng()), p.g = std::uint8_t(rng()), p.b = std::uint8_t(rng());
            p.intensity = std::uint8_t(rng());
        }
        return v;
    }();
    return pts;
}

void BM_RcsWriteInMemory(benchmark::State& state)
{
    const fs::path out = benchDir() / "memory.rcs";
    for (auto _ : state) {
        std::string err;
        if (!recap::writeRcs(out, cloud(), 0, nullptr, &err, {})) state.SkipWithError(err.c_str());
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RcsWriteInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RcsWriteStreamed(benchmark::State& state)
{
    const fs::path out = benchDir() / "streamed.rcs";
    const recap::PointSource source = [](const recap::PointSink& sink, std::string*) {
        const auto& pts = cloud();
        for (std::size_t i = 0; i < pts.size(); i += 65536)
            sink(pts.data() + i, std::min<std::size_t>(65536, pts.size() - i));
        return true;
    };
    for (auto _ : state) {
        std::string err;
        if (!recap::writeRcsStreamed(out, source, 0, nullptr, &err, {}, benchDir() / "spill", 2'000'000, kPoints))
            state.SkipWithError(err.c_str());
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RcsWriteStreamed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RcsReadToLas(benchmark::State& state)
{
    const fs::path scan = benchDir() / "read.rcs";
    std::string err;
    if (!fs::exists(scan) && !recap::writeRcs(scan, cloud(), 0, nullptr, &err, {})) state.SkipWithError(err.c_str());
    for (auto _ : state) {
        fs::remove_all(recap::cachedCloudPath(scan).parent_path());  // no reuse of the last conversion
        fs::path las;
        if (!recap::convertToLas(scan, las, &err, {})) state.SkipWithError(err.c_str());
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RcsReadToLas)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
