// One frame of a virtual VR session (both eyes at 1024 x 1024, MSAA 4 and 1, no pacing) beside one desktop 3D view
// frame at 1024 x 1024 of the same 10 M-point cloud, on the same device (lavapipe here), with every point drawn
// (level of detail off) so both draw a known count. Counters: the frame's milliseconds (the session's own
// record and GPU parts too), points drawn a frame and points drawn a second. The VR frame should cost at most
// 2.5 times the desktop's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "bench_octree_cloud.h"
#include "bench_view_gpu.h"
#include "cloud/loaded_octree.h"
#include "render/desktop_view.h"
#include "scene/vr_shared.h"

namespace {

using namespace zelt;

constexpr int kSize = 1024;

const std::shared_ptr<LoadedOctree>& cloud()
{
    static const std::shared_ptr<LoadedOctree> c = bench::makeOctreeCloud();
    return c;
}

void BM_VirtualVrFrame(benchmark::State& state)
{
    VrShared shared;
    const std::filesystem::path log = std::filesystem::temp_directory_path() / "zelt_vr_frame_bench_runtime.txt";
    shared.vrLogPath = log.string();
    shared.virtualVr.store(1);
    shared.virtualViewWidth.store(kSize);
    shared.virtualViewHeight.store(kSize);
    shared.renderScale.store(1.0f);
    shared.msaaSamples.store(std::int32_t(state.range(0)));
    shared.virtualRefreshHz.store(0);  // no pacing: frames follow each other as fast as they are drawn
    shared.mirrorHz.store(1);      // the desktop's copy of the left eye, once a second
    shared.lodCulling.store(0);
    shared.startVr(cloud(), 3.0f, CloudDisplay{}.pointSize);  // the desktop's point size
    auto waitForFrame = [&](std::uint64_t frame) {
        while (shared.vrFrameCount.load() < frame && !shared.vrEnded.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    waitForFrame(3);  // the first frames upload and settle
    if (shared.vrEnded.load()) {
        shared.joinVrIfEnded();
        state.SkipWithError(shared.statusText().c_str());
        return;
    }
    const std::uint64_t first = shared.vrFrameCount.load();
    for (auto _ : state) waitForFrame(shared.vrFrameCount.load() + 1);
    const double frames = double(shared.vrFrameCount.load() - first);
    state.counters["frame_ms"] = shared.vrFrameMsEma.load();
    state.counters["record_ms"] = shared.vrRecordMsEma.load();
    state.counters["gpu_ms"] = shared.vrGpuMsEma.load();
    state.counters["frames"] = frames;
    // Level of detail off: each eye draws the whole cloud.
    const double points = 2.0 * double(cloud()->points.size());
    state.counters["points_drawn"] = points;
    state.counters["points_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
    shared.requestVrStop();
    while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    shared.joinVrIfEnded();
    std::filesystem::remove(log);
}

void BM_DesktopViewFrame(benchmark::State& state)
{
    bench::BenchView b;
    if (!b.ok) {
        state.SkipWithError("no Vulkan device for the view");
        return;
    }
    b.shared.lodCulling = 0;
    b.view.antiAliasing = int(state.range(0));
    b.view.camera.pitch = 0.5f;
    for (int i = 0; i < 8; ++i) b.view.renderFrame(b.shared, cloud(), kSize, kSize);  // the upload
    double points = 0;
    for (auto _ : state) {
        b.view.camera.yaw += 0.01f;
        b.view.renderFrame(b.shared, cloud(), kSize, kSize);
        points += double(b.view.stats.pointsDrawn);
    }
    points /= double(state.iterations());
    state.counters["points_drawn"] = points;
    state.counters["points_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
}

// The argument is the sample count: 4 is the comparison's; 1 shows what multisampling costs.
BENCHMARK(BM_VirtualVrFrame)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
// The desktop view's own sample count is 1; at 4 it compares like for like with the headset's.
BENCHMARK(BM_DesktopViewFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace
