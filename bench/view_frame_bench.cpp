// CPU time of one 3D view frame with a cloud of 10 M points in 585 octree nodes and 100,000 drawing lines,
// split into culling, CPU geometry (lines, faces, surfaces, overlays) and command recording; the GPU's own
// time (submit and wait; lavapipe draws on the CPU here) is reported apart. Two cases: the camera moves every
// frame (the line cache stays), and the drawing changes every frame (the lines are rebuilt); and every point
// drawn with the level of detail off.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "bench_octree_cloud.h"
#include "bench_view_gpu.h"
#include "cloud/loaded_octree.h"
#include "render/desktop_view.h"
#include "scene/vr_shared.h"

namespace {

using namespace zelt;

constexpr std::size_t kLines = 100000;

void fillLines(VrShared& shared)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::lock_guard lock(shared.stateMutex);
    shared.lines.resize(kLines);
    for (std::size_t i = 0; i < kLines; ++i) {
        LineRecord& r = shared.lines[i];
        r.a = {u(rng), u(rng), u(rng) * 0.1};
        r.b = r.a + glm::dvec3(1.0, 0.5, 0.0);
        r.dashStyle = std::uint8_t(i % 4 == 0 ? 1 : 0);
        r.dashLength = 0.2f;
    }
    shared.lineGeneration.fetch_add(1);
}

struct Scene : bench::BenchView {
    std::shared_ptr<LoadedOctree> cloud = bench::makeOctreeCloud();

    Scene()
    {
        if (!ok) return;
        fillLines(shared);
        view.post.edl = true;
        // The first frames upload the cloud.
        for (int i = 0; i < 8 && ok; ++i) ok = view.renderFrame(shared, cloud, 800, 600);
        view.camera.pitch = 0.5f;
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void runFrames(benchmark::State& state, bool drawingChanges, bool lod = true)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no Vulkan device for the view");
        return;
    }
    s.shared.lodCulling = lod ? 1 : 0;
    double cull = 0, geometry = 0, record = 0, submit = 0;
    std::uint64_t rebuilt = 0, points = 0;
    for (auto _ : state) {
        s.view.camera.yaw += 0.01f;
        if (drawingChanges) s.shared.lineGeneration.fetch_add(1);
        s.view.renderFrame(s.shared, s.cloud, 800, 600);
        cull += s.view.stats.cullMs;
        geometry += s.view.stats.geometryMs;
        record += s.view.stats.recordMs;
        submit += s.view.stats.submitMs;
        rebuilt += s.view.stats.linesRebuilt ? 1 : 0;
        points += s.view.stats.pointsDrawn;
    }
    const double n = double(state.iterations());
    state.counters["cull_ms"] = cull / n;
    state.counters["geometry_ms"] = geometry / n;
    state.counters["record_ms"] = record / n;
    state.counters["cpu_ms"] = (cull + geometry + record) / n;
    state.counters["gpu_submit_ms"] = submit / n;
    state.counters["lines_rebuilt"] = double(rebuilt) / n;
    state.counters["points_drawn"] = double(points) / n;
    state.counters["line_vertices"] = double(s.view.geometry().vertices.size());
}

void BM_ViewFrameCameraMoves(benchmark::State& state) { runFrames(state, false); }
void BM_ViewFrameDrawingChanges(benchmark::State& state) { runFrames(state, true); }
// Level of detail off: every point of the 10 M in the frustum is drawn.
void BM_ViewFrameEveryPoint(benchmark::State& state) { runFrames(state, false, false); }

BENCHMARK(BM_ViewFrameCameraMoves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ViewFrameDrawingChanges)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ViewFrameEveryPoint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
