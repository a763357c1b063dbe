// One batch registration pass over 30 stations of the generated scan job (rooms, doorways and the outside
// stations, 100,000 points each, in the job's perturbed frame: 0.3 m and 3 degree pose errors): Find pairs, the
// levelled ICP of every pair through the pool of pair jobs, the solve; in pairs registered a minute. Beside it the
// same pairs registered by `zelt_regtool job --engine icp` in a pool of as many processes as the batch runs pairs
// at once.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "scan_job_clouds.h"
#include "platform/paths.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace zelt;
namespace fs = std::filesystem;

constexpr std::size_t kStations = 30;

// The job's station files in the order scans.csv lists them, the first kStations of them.
std::vector<fs::path> writeJob(const fs::path& folder)
{
    ScanJobParams params;
    params.pointsPerScan = 100000;
    params.outputFrame = 0;
    params.writeReference = false;
    params.writeObj = false;
    return bench::writeJobStations(folder, params, kStations);
}

void BM_BatchPassThirtyStations(benchmark::State& state)
{
    test::TempDir dir;
    platform::overrideSettingsDir(dir.path());
    const std::vector<fs::path> files = writeJob(dir / "job");
    if (files.size() < kStations) {
        state.SkipWithError("the scan job has fewer stations than needed");
        return;
    }
    auto app = std::make_unique<App>();
    CloudList& list = app->cloudList;
    for (const fs::path& f : files) list.addLoadedCloud(test::lasLoadedCloud(f, test::LasCloudColours::grey), f.string());
    for (CloudSlot& s : list.clouds) s.locked = false;
    RegistrationPart& reg = app->registrationPart;
    reg.settings.passes = 1;
    reg.fixedCloudId = list.clouds[0].id;

    std::size_t registered = 0, poses = 0;
    double seconds = 0;
    for (auto _ : state) {
        reg.pairs.clear();
        const auto start = std::chrono::steady_clock::now();
        reg.registerAndSolve();
        while (reg.batchBusy || reg.passCounter > 0) {
            reg.batchPump();  // the machinery's batch step, once a frame
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        registered = poses = 0;
        for (const RegPair& p : reg.pairs) {
            registered += p.status == kPairPose || p.status == kPairFailed;
            poses += p.status == kPairPose;
        }
    }
    state.counters["pairs"] = double(registered);
    state.counters["poses"] = double(poses);
    state.counters["pairs_per_minute"] = seconds > 0 ? 60.0 * double(registered) / seconds : 0;
    state.counters["pool"] = double(reg.settings.poolSize());

    // The same pairs, one zelt_regtool process each, as many at once as the batch's pool runs.
    const fs::path tool = fs::path(ZELT_BINARY_DIR) / "tests/tools/zelt_regtool";
    if (fs::exists(tool)) {
        std::vector<std::pair<std::string, std::string>> jobs;
        for (const RegPair& p : reg.pairs) {
            const int a = list.loadedSlotForId(p.A), b = list.loadedSlotForId(p.B);
            if (a >= 0 && b >= 0) jobs.push_back({list.clouds[std::size_t(a)].sourcePath, list.clouds[std::size_t(b)].sourcePath});
        }
        const std::string gate = std::to_string(reg.settings.captureRange > 0 ? reg.settings.captureRange : 2.0f);
        std::atomic<std::size_t> next{0}, toolPoses{0};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (int w = 0; w < reg.settings.poolSize(); ++w)
            pool.emplace_back([&] {
                for (std::size_t k = next++; k < jobs.size(); k = next++) {
                    std::string output;
                    toolPoses += test::runTool({tool.string(), "job", jobs[k].first, jobs[k].second, "--engine", "icp", "--gate", gate,
                                   "--yaw-search", std::to_string(reg.settings.yawSearch), "--guard",
                                   std::to_string(reg.settings.maxTurn), "--iterations", std::to_string(reg.settings.icpIterations)},
                                  output, 600000);
                }
            });
        for (std::thread& t : pool) t.join();
        const double toolSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["regtool_poses"] = double(toolPoses.load());
        state.counters["regtool_pool_pairs_per_minute"] = toolSeconds > 0 ? 60.0 * double(jobs.size()) / toolSeconds : 0;
    }
    app.reset();
    platform::overrideSettingsDir({});
}
BENCHMARK(BM_BatchPassThirtyStations)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
