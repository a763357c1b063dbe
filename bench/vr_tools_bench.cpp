// The headset tools' two heaviest steps beside a brute-force scan of the same data: one frame's snapping of the
// right tip over 10,000 drawing lines (ours visits every line record and every entity; it should stay under a
// tenth of a virtual frame at 72 Hz, 1.39 ms), and one frame of a 20 m box drag over the 10 M-point cloud with
// the session's point grid at 3 cm cells, and at the cell a session picks (ours takes its candidates from the
// grid).
#include <benchmark/benchmark.h>
#include "cloud/loaded_octree.h"

#include <cmath>
#include <random>

#include "bench_octree_cloud.h"
#include "scene/vr_shared.h"
#include "vr/point_grid.h"
#include "vr/selection_brush.h"
#include "vr/session_record.h"
#include "vr/snapping.h"

namespace {

using namespace zelt;

constexpr double kVirtualFrameMs = 1000.0 / 72.0;

// 10,000 lines of about a metre scattered over 100 x 100 x 20 m, published as the session sees them.
struct TenThousandLines {
    VrShared shared;
    VrSession s;
    std::vector<std::pair<glm::vec3, glm::vec3>> segments;
    TenThousandLines()
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int i = 0; i < 10000; ++i) {
            const glm::vec3 a(100 * u(rng), 100 * u(rng), 20 * u(rng));
            segments.emplace_back(a, a + glm::vec3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f) * 2.0f);
        }
        shared.editDrawing([&](draw::Drawing& d) {
            for (const auto& [a, b] : segments) d.addLine(d.createPoint(glm::dvec3(a)), d.createPoint(glm::dvec3(b)));
            return true;
        });
        s.shared = &shared;
        s.frameScale = 1.0f;
        s.handValid = {true, true};
        shared.snapMode.store(7);  // vertices, lines, midpoints
    }
};

void BM_SnapTipOver10000Lines(benchmark::State& state)
{
    TenThousandLines scene;
    // Near the middle of a line, so a line point wins over its ends.
    const glm::vec3 tip = 0.5f * (scene.segments[5000].first + scene.segments[5000].second) + glm::vec3(0.01f);
    bool snapped = false;
    for (auto _ : state) {
        scene.s.tipWorld[1] = tip;
        snapRightTip(scene.s);
        snapped = scene.s.snap.snapped;
    }
    if (!snapped) state.SkipWithError("the tip did not snap");
    state.counters["segments"] = double(scene.segments.size());
    state.counters["virtual_frame_ms"] = kVirtualFrameMs;
}

// The same question by hand: the nearest end, midpoint or line point of every segment within the radius.
void BM_SnapBruteForceOver10000Lines(benchmark::State& state)
{
    TenThousandLines scene;
    const glm::vec3 tip = 0.5f * (scene.segments[5000].first + scene.segments[5000].second) + glm::vec3(0.01f);
    glm::vec3 best(0);
    for (auto _ : state) {
        float bestDistance = 0.05f;
        for (const auto& [a, b] : scene.segments) {
            const glm::vec3 ab = b - a;
            const float t = std::clamp(glm::dot(tip - a, ab) / std::max(glm::dot(ab, ab), 1e-12f), 0.0f, 1.0f);
            for (const glm::vec3& p : {a, b, 0.5f * (a + b), a + t * ab}) {
                const float d = glm::length(p - tip);
                if (d < bestDistance) bestDistance = d, best = p;
            }
        }
        benchmark::DoNotOptimize(best);
    }
    state.counters["segments"] = double(scene.segments.size());
}

const std::shared_ptr<LoadedOctree>& cloud()
{
    static const std::shared_ptr<LoadedOctree> c = bench::makeOctreeCloud();
    return c;
}

// A box drag in progress over the cloud: its first corner placed, the trigger held, the grid at the cell given.
struct BoxDrag {
    VrShared shared;
    VrSession s;
    explicit BoxDrag(float cell)
    {
        const LoadedOctree& c = *cloud();
        s.shared = &shared;
        s.cloud = &c;
        s.frameScale = 1.0f;
        s.handValid = {true, true};
        buildPointGrid(s.pointGrid, c, cell);
        shared.pointSelectionMask.assign(c.points.size(), 0);
        s.overlayUploaded.assign(c.points.size(), 0);
        shared.ptSelMode.store(1);
        shared.ptSelTool.store(1);  // the box
        s.buttons.now.trigger[1] = true;
        s.tipWorld[1] = {40, 40, 0};
        runPointSelection(s);
    }
};

constexpr glm::vec3 kBoxLow{40, 40, 0}, kBoxHigh{60, 60, 20};

// The cell in centimetres: 3 (the figure asked for) and 24 (what a session picks for this cloud, a six-hundredth
// of its diagonal).
void BM_BoxDrag20mOver10MPoints(benchmark::State& state)
{
    BoxDrag drag(float(state.range(0)) / 100.0f);
    int frame = 0;
    for (auto _ : state) {
        // The far corner moves a little every frame, as a hand does.
        drag.s.tipWorld[1] = kBoxHigh - glm::vec3(0.01f * float(frame++ % 2));
        runPointSelection(drag.s);
    }
    state.counters["points"] = double(cloud()->points.size());
    state.counters["selected"] = double(drag.shared.selectedPointCount);
    state.counters["grid_cells"] = double(drag.s.pointGrid.cells.size());
}

// The same frame by a scan of every point: the bytes inside the box set, the ones the last frame set outside
// it put back.
void BM_BoxDragBruteForceOver10MPoints(benchmark::State& state)
{
    const LoadedOctree& c = *cloud();
    std::vector<std::uint8_t> mask(c.points.size(), 0);
    std::size_t selected = 0;
    int frame = 0;
    for (auto _ : state) {
        const glm::vec3 hi = kBoxHigh - glm::vec3(0.01f * float(frame++ % 2));
        selected = 0;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const OctPoint& q = c.points[i];
            const bool inside = q.x >= kBoxLow.x && q.y >= kBoxLow.y && q.z >= kBoxLow.z && q.x <= hi.x && q.y <= hi.y &&
                                q.z <= hi.z;
            mask[i] = inside ? 1 : 0;
            selected += inside;
        }
        benchmark::DoNotOptimize(mask.data());
    }
    state.counters["points"] = double(c.points.size());
    state.counters["selected"] = double(selected);
}

BENCHMARK(BM_SnapTipOver10000Lines)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SnapBruteForceOver10000Lines)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BoxDrag20mOver10MPoints)->Arg(3)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_BoxDragBruteForceOver10MPoints)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
