// The noise filter's live preview beside the frames without it, on a 20 M-point terrain, in one run: a frame is
// a fixed piece of UI-thread work (a pass over 8 MB, standing in for the frame's own drawing), and with the preview
// each frame also restarts the detection, as dragging a tolerance does. The restart costs the UI thread no copy
// of the points (the job's thread takes it, under the points' read lock), so the two frame times stay close; the
// copy the UI thread made before is timed beside them. Counters: frame milliseconds (median of the run's frames).
// Beside them, how long a point edit waits for the points' lock while the job's thread copies them: the copy holds
// the read lock one piece at a time. Counters: the edit's wait in milliseconds (median and longest).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "cloud/loaded_octree.h"
#include "render/noise_job.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::shared_ptr<zelt::LoadedOctree>& terrain()
{
    static const std::shared_ptr<zelt::LoadedOctree> cloud = [] {
        auto c = std::make_shared<zelt::LoadedOctree>();
        const int side = 4472;  // 20 M points, 0.25 m apart
        c->points.reserve(std::size_t(side) * side);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                const float x = 0.25f * float(i), y = 0.25f * float(j);
                c->points.push_back({x, y, 0.05f * x + std::sin(0.01f * y), 100, 100, 100, 200});
            }
        return c;
    }();
    return cloud;
}

// The frame's own work: one pass over 8 MB.
double frameWork(std::vector<float>& buffer)
{
    double sum = 0;
    for (float& v : buffer) sum += (v = v * 0.5f + 1.0f);
    return sum;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_Frames(benchmark::State& state, bool preview)
{
    const auto& cloud = terrain();
    std::vector<float> buffer(2 << 20, 1.0f);
    std::shared_mutex pointsLock;
    std::atomic<std::uint64_t> pointsWrites{0};
    zelt::NoiseJob job;
    std::vector<double> frames;
    float above = 0.5f;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (preview) {
            above = above > 0.9f ? 0.5f : above + 0.01f;  // a tolerance dragged, one step a frame
            job.start(cloud, {0, 1.0f, above, 0.3f}, {}, 1, nullptr, {&pointsLock, &pointsWrites});
        }
        benchmark::DoNotOptimize(frameWork(buffer));
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    job.cancel();
    state.counters["frame_ms"] = median(frames);
}

// What each restart cost the UI thread before: the copy of the points.
void BM_CopyOnTheUiThread(benchmark::State& state)
{
    const auto& cloud = terrain();
    for (auto _ : state) {
        auto copy = std::make_shared<const std::vector<zelt::OctPoint>>(cloud->points);
        benchmark::DoNotOptimize(copy->data());
    }
}

// An edit 5 ms after each start, while the job's thread copies the 320 MB of points.
void BM_EditDuringTheCopy(benchmark::State& state)
{
    const auto& cloud = terrain();
    std::shared_mutex pointsLock;
    std::atomic<std::uint64_t> pointsWrites{0};
    zelt::NoiseJob job;
    std::vector<double> waits;
    for (auto _ : state) {
        job.start(cloud, {0, 1.0f, 0.5f, 0.3f}, {}, 1, nullptr, {&pointsLock, &pointsWrites});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto start = Clock::now();
        {
            std::unique_lock editing(pointsLock);
            pointsWrites.fetch_add(1);
        }
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        job.cancel();
    }
    state.counters["edit_wait_ms"] = median(waits);
    state.counters["longest_edit_wait_ms"] = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
}

BENCHMARK_CAPTURE(BM_Frames, without_preview, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK_CAPTURE(BM_Frames, preview_restarting, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(BM_CopyOnTheUiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_EditDuringTheCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
