// The 3D view's post chain on the test device (lavapipe here): frames of a whole picture that is kept (nothing
// drawn again) while the post image is made again each frame (the eye-dome strength moves a little, which the
// post pass reads), so the frame is the gap-fill pyramid, the post pass and the view's own bookkeeping, at
// 1500 x 1000, with each post setting alone, all of them, and none; and the default settings with a drawing
// over the picture. The CPU time of the whole process is counted too: it follows the renderer's work more
// closely than the wall clock on a busy machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <sys/resource.h>
#include <random>

#include "bench_view_gpu.h"
#include "cloud/loaded_octree.h"
#include "render/desktop_view.h"
#include "render/landing_budget.h"
#include "scene/vr_shared.h"

namespace {

using namespace zelt;

constexpr int kWidth = 1500, kHeight = 1000;

// 100 x 100 m of rolling ground in one node: 2 M points, enough to cover the view seen from above.
std::shared_ptr<LoadedOctree> makeGround()
{
    auto c = std::make_shared<LoadedOctree>();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    LoadedNode n;
    n.first = 0;
    n.count = 2000000;
    n.size = 100.0f;
    n.isLeaf = 1;
    n.spacing = 0.07f;
    for (std::uint32_t i = 0; i < n.count; ++i) {
        OctPoint p;
        p.x = u(rng), p.y = u(rng);
        p.z = 3.0f + 2.0f * std::sin(p.x * 0.2f) * std::cos(p.y * 0.15f);
        p.r = std::uint8_t(40 + p.z * 30), p.g = 140, p.b = std::uint8_t(p.y * 2.0f), p.a = 100;
        c->points.push_back(p);
    }
    c->loadedNodes.push_back(n);
    for (int a = 0; a < 3; ++a) {
        c->boundsMin[a] = 0.0f;
        c->boundsMax[a] = a == 2 ? 6.0f : 100.0f;
        c->centre[a] = 0.5f * c->boundsMax[a];
    }
    c->rootSize = 100.0f;
    c->filePoints = c->points.size();
    return c;
}

struct Scene : bench::BenchView {
    std::shared_ptr<LoadedOctree> cloud = makeGround();

    Scene()
    {
        if (!ok) return;
        view.pictureFramePoints = kNoPointLimit;
        for (int i = 0; i < 8 && ok; ++i) ok = view.renderFrame(shared, cloud, kWidth, kHeight);
    }
};

// CPU time of the whole process, every driver thread included: on a CPU renderer it follows the work, not the
// machine's load.
double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) /
           1e3;
}

Scene& scene()
{
    static Scene s;
    return s;
}

enum Setting { Default, None, Normals, Curvature, Occlusion, Outline, GapRings, GapPyramid, Everything };

void apply(Scene& s, Setting setting)
{
    ViewPostSettings& p = s.view.post;
    p = ViewPostSettings{};
    s.shared.gapFill = 0;
    s.shared.gapFillPullPush = 0;
    s.shared.curvEnabled = 0;
    if (setting == Default) return;
    p.edl = setting == Everything;
    p.ssne = setting == Normals || setting == Everything;
    p.ssao = setting == Occlusion || setting == Everything;
    p.sobel = setting == Outline || setting == Everything;
    s.shared.curvEnabled = setting == Curvature || setting == Everything ? 1 : 0;
    s.shared.gapFill = setting == GapRings || setting == GapPyramid || setting == Everything ? 1 : 0;
    s.shared.gapFillPullPush = setting == GapPyramid ? 1 : 0;
}

void BM_ViewPostKeptPicture(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no Vulkan device for the view");
        return;
    }
    apply(s, Setting(state.range(0)));
    // The first frame with these settings builds the post pass for them.
    s.view.renderFrame(s.shared, s.cloud, kWidth, kHeight);
    const double firstMs = s.view.stats.frameMs;
    double submit = 0, frame = 0;
    const double cpuBefore = processCpuMs();
    bool postEveryFrame = true;
    for (auto _ : state) {
        s.view.post.edlStrength = s.view.post.edlStrength == 0.5f ? 0.501f : 0.5f;
        s.view.renderFrame(s.shared, s.cloud, kWidth, kHeight);
        postEveryFrame = postEveryFrame && s.view.stats.postRan;
        submit += s.view.stats.submitMs;
        frame += s.view.stats.frameMs;
    }
    const double n = double(state.iterations());
    state.counters["first_frame_ms"] = firstMs;
    state.counters["process_cpu_ms"] = (processCpuMs() - cpuBefore) / n;
    state.counters["gpu_submit_ms"] = submit / n;
    state.counters["frame_ms"] = frame / n;
    state.counters["ranges_drawn"] = double(s.view.stats.rangesDrawn);
    state.counters["post_every_frame"] = postEveryFrame ? 1 : 0;
    apply(s, Default);
}

// The default settings with a drawing of 1,000 lines over the picture: every frame makes the post image again
// and draws the line layer over it.
void BM_ViewPostKeptPictureWithLines(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no Vulkan device for the view");
        return;
    }
    apply(s, Default);
    {
        std::lock_guard lock(s.shared.stateMutex);
        s.shared.lines.resize(1000);
        for (std::size_t i = 0; i < s.shared.lines.size(); ++i) {
            s.shared.lines[i].a = {double(i % 100), double(i / 10), 6.0};
            s.shared.lines[i].b = {double(i % 100) + 5.0, double(i / 10) + 2.0, 6.0};
        }
    }
    s.shared.lineGeneration.fetch_add(1);
    s.view.renderFrame(s.shared, s.cloud, kWidth, kHeight);
    double frame = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        s.view.renderFrame(s.shared, s.cloud, kWidth, kHeight);
        frame += s.view.stats.frameMs;
    }
    const double n = double(state.iterations());
    state.counters["process_cpu_ms"] = (processCpuMs() - cpuBefore) / n;
    state.counters["frame_ms"] = frame / n;
    state.counters["post_ran"] = s.view.stats.postRan ? 1 : 0;
    {
        std::lock_guard lock(s.shared.stateMutex);
        s.shared.lines.clear();
    }
    s.shared.lineGeneration.fetch_add(1);
}
BENCHMARK(BM_ViewPostKeptPictureWithLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// 0 default (eye-dome lighting), 1 none, 2 normals, 3 curvature, 4 occlusion, 5 outline, 6 gap fill by rings,
// 7 gap fill by the pyramid, 8 everything.
BENCHMARK(BM_ViewPostKeptPicture)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

