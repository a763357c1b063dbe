// Cloud store throughput: LAS reading (points/s from the page cache) and octree building of generated 20 M- and
// 100 M-point LASes (points/s in memory and with the smallest budget), with the process's peak memory; the whole
// load of the 20 M-point octree (the CPU seconds of all threads a load); and the time
// from starting the program on that LAS to the first frame that shows it, split into octree build and load
// (needs a display: run under xvfb-run).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cloud/formats/las_reader.h"
#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMillion = 1000000;

// A LAS 1.2 file of point format 3: a rolling terrain with noise, colours and classes ("zelt_cloud_bench_20m.las"
// for 20 M points).
fs::path generatedLas(std::uint64_t points = 20 * kMillion)
{
    const fs::path path = fs::temp_directory_path() / ("zelt_cloud_bench_" + std::to_string(points / kMillion) + "m.las");
    const std::uint64_t bytes = 227 + points * 34;
    std::error_code ec;
    if (fs::file_size(path, ec) == bytes) return path;
    std::vector<std::uint8_t> header(227, 0);
    std::memcpy(header.data(), "LASF", 4);
    header[24] = 1;
    header[25] = 2;
    auto put = [&](std::size_t at, auto v) { std::memcpy(header.data() + at, &v, sizeof v); };
    put(94, std::uint16_t(227));
    put(96, std::uint32_t(227));
    header[104] = 3;
    put(105, std::uint16_t(34));
    put(107, std::uint32_t(points));
    for (int a = 0; a < 3; ++a) put(131 + 8 * a, 0.001);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), 227);
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::int32_t> xy(0, 2000000);  // 2 km at 1 mm
    std::uniform_int_distribution<std::int32_t> noise(0, 300);
    std::vector<std::uint8_t> rec(34 * 65536);
    for (std::uint64_t done = 0; done < points;) {
        const std::uint64_t n = std::min<std::uint64_t>(65536, points - done);
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint8_t* r = rec.data() + 34 * i;
            const std::int32_t x = xy(rng), y = xy(rng);
            const std::int32_t z = static_cast<std::int32_t>((x % 100000) / 5 + (y % 70000) / 7) + noise(rng);
            std::memcpy(r, &x, 4);
            std::memcpy(r + 4, &y, 4);
            std::memcpy(r + 8, &z, 4);
            const std::uint16_t intensity = static_cast<std::uint16_t>(z & 0xFFFF);
            std::memcpy(r + 12, &intensity, 2);
            r[14] = 0;
            r[15] = static_cast<std::uint8_t>(2 + (done + i) % 5);
            std::memset(r + 16, 0, 12);
            const std::uint16_t rgb[3] = {std::uint16_t(x & 0xFFFF), std::uint16_t(y & 0xFFFF), std::uint16_t(z * 7)};
            std::memcpy(r + 28, rgb, 6);
        }
        out.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(34 * n));
        done += n;
    }
    return path;
}

double peakMemoryMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_LasRead(benchmark::State& state)
{
    const fs::path las = generatedLas();
    std::vector<zelt::LasPoint> batch;
    std::uint64_t total = 0;
    for (auto _ : state) {
        zelt::LasReader reader;
        if (!reader.open(las.string(), nullptr)) {
            state.SkipWithError("cannot open the generated LAS");
            return;
        }
        while (reader.read(batch, 65536) > 0) total += batch.size();
        benchmark::DoNotOptimize(batch.data());
    }
    state.counters["points/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    state.counters["peak MiB"] = peakMemoryMiB();
}
BENCHMARK(BM_LasRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// CPU seconds of every thread of the process so far.
double processCpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + 1e-6 * double(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

void BM_OctreeBuild(benchmark::State& state)
{
    const fs::path las = generatedLas(static_cast<std::uint64_t>(state.range(0)) * kMillion);
    const fs::path out = fs::path(las).replace_extension(".octree");
    zelt::OctreeBuildOptions opt;
    opt.memoryBudget = static_cast<std::uint64_t>(state.range(1)) << 20;
    std::uint64_t total = 0;
    bool spilled = false;
    double cpu = 0;
    for (auto _ : state) {
        zelt::OctreeBuildStats stats;
        std::string error;
        const double before = processCpuSeconds();
        if (!zelt::buildOctree(las.string(), out.string(), &opt, &stats, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        cpu += processCpuSeconds() - before;
        total += stats.pointCount;
        spilled = stats.spilled;
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    state.counters["points/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    state.counters["peak MiB"] = peakMemoryMiB();
    state.counters["spilled"] = spilled ? 1 : 0;
    state.counters["CPU s"] = cpu / double(state.iterations());  // all threads' user and kernel time
}
// Millions of points, and the budget in MiB: 0, the automatic budget (a third of the available memory); 256, the
// smallest budget, which spills. The peak memory is the process's: run one size and budget alone to read it.
BENCHMARK(BM_OctreeBuild)
    ->ArgNames({"Mpoints", "budgetMiB"})
    ->Args({20, 0})
    ->Args({20, 256})
    ->Args({100, 0})
    ->Args({100, 256})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// The peak resident memory of one build with the smallest budget (256 MiB), counted from a reset of the peak
// just before it, beside the budget: 5 and 10 M points are held in memory, 20 M go past the budget.
void BM_OctreeBuildPeak(benchmark::State& state)
{
    const fs::path las = generatedLas(static_cast<std::uint64_t>(state.range(0)) * kMillion);
    const fs::path out = fs::path(las).replace_extension(".peak.octree");
    zelt::OctreeBuildOptions opt;
    opt.memoryBudget = 256ull << 20;
    double peak = 0;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(out, ec);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from what is resident now
        std::string error;
        if (!zelt::buildOctree(las.string(), out.string(), &opt, nullptr, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        peak = std::max(peak, peakMemoryMiB());
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    state.counters["peak MiB"] = peak;
    state.counters["x budget"] = peak / 256.0;
}
BENCHMARK(BM_OctreeBuildPeak)->ArgNames({"Mpoints"})->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The whole load of the generated 20 M-point cloud's octree (built once in memory beside the LAS), as a first
// open at the default settings makes it: every point, class and the bounds, on all cores.
void BM_OctreeLoadWhole(benchmark::State& state)
{
    const fs::path las = generatedLas();
    const fs::path out = fs::path(las).replace_extension(".load.octree");
    std::string error;
    if (!fs::exists(out / "metadata.json") && !zelt::buildOctree(las.string(), out.string(), nullptr, nullptr, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double cpu = 0, bounds = 0;
    std::uint64_t points = 0;
    for (auto _ : state) {
        zelt::LoadedOctree cloud;
        const double before = processCpuSeconds();
        if (!zelt::loadOctreeAt(out.string(), 30, ~std::uint64_t(0), &cloud, &error, {}, nullptr, nullptr)) {
            state.SkipWithError(error.c_str());
            return;
        }
        cpu += processCpuSeconds() - before;
        bounds += cloud.timings.bounds;
        points = cloud.points.size();
        benchmark::DoNotOptimize(cloud.boundsMin);
    }
    state.counters["CPU s"] = cpu / double(state.iterations());
    state.counters["bounds ms"] = 1e3 * bounds / double(state.iterations());  // the pass that reads every point once
    state.counters["points"] = double(points);
}
BENCHMARK(BM_OctreeLoadWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Starts zelt_app on the generated LAS (its octree removed first) and times the lines it writes: the first
// frame presented, the octree build (its own figure), the landing of the load, the first frame whose view draws
// the cloud, and the longest frame gap from the landing until the view holds the cloud. Arg 1 starts from an empty settings folder, as on
// a fresh machine (no shader cache yet); arg 0 keeps the folder of the run before.
void BM_StartToFirstFrame(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    const fs::path las = generatedLas();
    char self[4096] = {};
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    const fs::path app = fs::path(std::string(self, len > 0 ? std::size_t(len) : 0)).parent_path().parent_path() /
                         "src/app/zelt_app";
    const fs::path settings = fs::temp_directory_path() / "zelt_cloud_bench_settings";
    const fs::path errPath = settings / "stderr.txt";
    double build = 0, toFirstFrame = 0, toLanded = 0, toDrawn = 0, landingGap = -1;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(zelt::octreePathFor(las), ec);
        if (state.range(0) == 1) fs::remove_all(settings, ec);
        fs::create_directories(settings, ec);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ZELT_SETTINGS_DIR=", 18) != 0) env.emplace_back(*e);
        env.push_back("ZELT_SETTINGS_DIR=" + settings.string());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = app.string(), arg = las.string();
        char* argv[] = {exe.data(), arg.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        const auto start = std::chrono::steady_clock::now();
        const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            state.SkipWithError("cannot start zelt_app");
            return;
        }
        auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        toFirstFrame = toLanded = toDrawn = 0;
        landingGap = -1;
        while (seconds() < 600 && (toDrawn == 0 || landingGap < 0)) {
            std::ifstream in(errPath);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto built = text.find("[cloud] octree built in ");
            if (built != std::string::npos) build = std::atof(text.c_str() + built + 24);
            if (toFirstFrame == 0 && text.find("[app] first frame presented") != std::string::npos)
                toFirstFrame = seconds();
            if (toLanded == 0 && text.find("[cloud] " + las.string() + ": ") != std::string::npos) toLanded = seconds();
            if (toDrawn == 0 && text.find("[view] the cloud is drawn") != std::string::npos) toDrawn = seconds();
            const auto gap = text.find("longest frame gap ", text.find("[cloud] landing: "));
            if (text.find("[cloud] landing: ") != std::string::npos && gap != std::string::npos)
                landingGap = std::atof(text.c_str() + gap + 18);
            if (toDrawn > 0 && seconds() - toDrawn > 60) break;  // the landing line is written within a minute
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (toDrawn == 0) {
            state.SkipWithError("the cloud was never drawn (see the stderr.txt in the settings folder)");
            return;
        }
    }
    state.counters["start to first frame s"] = toFirstFrame;
    state.counters["build s"] = build;
    state.counters["start to landed s"] = toLanded;
    state.counters["load s (landed - build)"] = toLanded - build;
    state.counters["start to drawn s"] = toDrawn;
    state.counters["landing gap ms"] = landingGap;
}
BENCHMARK(BM_StartToFirstFrame)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
