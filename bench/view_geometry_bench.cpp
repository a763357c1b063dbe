// Per-frame CPU cost of the 3D view's face, surface and highlight geometry: what an unchanged frame pays (the
// cache key and the copy) against a rebuild.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <cstdio>
#include <random>
#include <string>

#include "render/face_geometry.h"
#include "render/face_geometry_surface.h"
#include "render/highlight_buffers.h"
#include "render/line_geometry.h"
#include "scene/vr_shared.h"

namespace {

std::vector<zelt::Face> manyFaces(int n)
{
    std::vector<zelt::Face> faces(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = i % 100, y = i / 100;
        faces[std::size_t(i)].vertices = {{x, y, 0}, {x + 0.9, y, 0}, {x + 0.9, y + 0.9, 0.1}, {x, y + 0.9, 0.1}};
    }
    return faces;
}

// A height-field TIN of n x n vertices.
zelt::Surface3d gridSurface(int n)
{
    zelt::Surface3d s;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> h(0, 1);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) s.vertices.push_back({double(x), double(y), h(rng)});
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const std::uint32_t a = std::uint32_t(y * n + x), b = a + 1, c = a + std::uint32_t(n), d = c + 1;
            s.triangles.push_back({a, b, d});
            s.triangles.push_back({a, d, c});
        }
    s.wireframe = true;
    return s;
}

void faceFrame(benchmark::State& state, bool changeEveryFrame)
{
    const std::vector<zelt::Face> faces = manyFaces(int(state.range(0)));
    const std::vector<zelt::LayerInfo> layers;
    zelt::FaceGeometryInputs in;
    in.faces = &faces;
    in.layers = &layers;
    zelt::FaceCache cache;
    std::vector<zelt::LineVertex> frame;
    frame.reserve(zelt::kLineVertexCap);
    zelt::buildFaceTriangles(in, cache, frame);
    for (auto _ : state) {
        if (changeEveryFrame) ++in.faceGeneration;
        frame.clear();
        benchmark::DoNotOptimize(zelt::buildFaceTriangles(in, cache, frame));
    }
    state.counters["vertices"] = double(frame.size());
}
// The face steps of a frame that changes nothing (the freshness check before the worker, the build's own check,
// the hatch pass) over the faces of a big modifier result: 0 walks the faces for each key and hatches them again,
// as every frame did; 1 keys them by their revision (SharedFacesHash) and keeps the hatch lines.
void BM_UnchangedFrameFaceSteps(benchmark::State& state)
{
    const std::vector<zelt::Face> faces = manyFaces(int(state.range(0)));
    const bool keyedByRevision = state.range(1) != 0;
    const std::vector<zelt::LayerInfo> layers;
    const std::vector<zelt::ClipSlab> slabs;
    const std::vector<zelt::Face> temporary;
    zelt::FaceGeometryInputs in;
    in.faces = &faces;
    in.layers = &layers;
    in.temporaryFaces = &temporary;
    zelt::FaceCache cache;
    zelt::SharedFacesHash hash;
    std::vector<zelt::LineVertex> frame, hatch;
    frame.reserve(zelt::kLineVertexCap);
    zelt::buildFaceTriangles(in, cache, frame);
    const double origin[3] = {0, 0, 0};
    for (auto _ : state) {
        frame.clear();
        if (keyedByRevision) hash.fill(in);
        benchmark::DoNotOptimize(zelt::faceTrianglesFresh(in, cache, zelt::kLineVertexCap));
        benchmark::DoNotOptimize(zelt::buildFaceTriangles(in, cache, frame));
        if (!keyedByRevision) {
            hatch.clear();
            zelt::appendHatchLines({&faces, &temporary}, in.visibility, layers, origin, slabs, hatch);
        }
    }
}
BENCHMARK(BM_UnchangedFrameFaceSteps)->Args({800000, 0})->Args({800000, 1})->Unit(benchmark::kMillisecond);

void BM_FaceTrianglesUnchanged(benchmark::State& state) { faceFrame(state, false); }
void BM_FaceTrianglesRebuilt(benchmark::State& state) { faceFrame(state, true); }
BENCHMARK(BM_FaceTrianglesUnchanged)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceTrianglesRebuilt)->Arg(10000)->Unit(benchmark::kMillisecond);

void surfaceFrame(benchmark::State& state, bool changeEveryFrame)
{
    const std::vector<zelt::Surface3d> surfaces = {gridSurface(int(state.range(0)))};
    const std::vector<zelt::LayerInfo> layers;
    zelt::SurfaceTriangleInputs tin;
    tin.surfaces = &surfaces;
    tin.layers = &layers;
    zelt::SurfaceLineInputs lin;
    lin.surfaces = &surfaces;
    lin.layers = &layers;
    zelt::SurfaceTriangleCache triangles;
    zelt::SurfaceLineCache lines;
    zelt::buildSurfaceTriangles(tin, triangles);
    zelt::buildSurfaceLines(lin, lines);
    for (auto _ : state) {
        if (changeEveryFrame) ++tin.surfaceGeneration, ++lin.surfaceGeneration;
        benchmark::DoNotOptimize(zelt::buildSurfaceTriangles(tin, triangles));
        benchmark::DoNotOptimize(zelt::buildSurfaceLines(lin, lines));
    }
    state.counters["triangle vertices"] = double(triangles.vertices.size());
    state.counters["line vertices"] = double(lines.vertices.size());
}
void BM_SurfaceUnchanged(benchmark::State& state) { surfaceFrame(state, false); }
void BM_SurfaceRebuilt(benchmark::State& state) { surfaceFrame(state, true); }
BENCHMARK(BM_SurfaceUnchanged)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceRebuilt)->Arg(1000)->Unit(benchmark::kMillisecond);

// One rebuild of the highlight for a tenth of a 10 M-point cloud selected in runs.
void BM_SelectionHighlightRebuild(benchmark::State& state)
{
    const std::size_t n = 10000000;
    std::vector<zelt::OctPoint> points(n);
    zelt::VrShared vr;
    vr.pointSelectionMask.assign(n, 0);
    for (std::size_t i = 0; i < n; i += 1000)
        for (std::size_t k = 0; k < 100; ++k) vr.pointSelectionMask[i + k] = 1;
    vr.selectedPointCount = std::int32_t(n / 10);
    std::map<VkBuffer, std::unique_ptr<std::vector<zelt::OctPoint>>> live;
    zelt::OverlayBufferOps ops;
    ops.create = [&live](std::uint64_t count, VkBuffer& buffer, zelt::gpu::Allocation& allocation) {
        buffer = reinterpret_cast<VkBuffer>(live.size() + 1);
        auto storage = std::make_unique<std::vector<zelt::OctPoint>>(count);
        allocation.mapped = storage->data();
        live[buffer] = std::move(storage);
        return true;
    };
    ops.destroy = [&live](VkBuffer& buffer, zelt::gpu::Allocation&) { live.erase(buffer); };
    zelt::SelectionHighlight h;
    double now = 0;
    for (auto _ : state) {
        ++vr.selectionGeneration;
        now += 1.0;
        benchmark::DoNotOptimize(zelt::updateSelectionHighlight(h, vr, points, now, ops));
    }
    state.counters["highlighted"] = double(h.count);
}
BENCHMARK(BM_SelectionHighlightRebuild)->Unit(benchmark::kMillisecond);

// The drawing's line list rebuilt after an edit, as in a drawing of 180,000 lines and 20,000 circles on 7 layers:
// each circle's 24 pieces follow one another on its layer, the lines change layer one to the next. Arg 0 builds
// the whole list each pass, arg 1 types a line and takes it back in turn, each told to the build as one run.
void BM_DrawingLinesRebuilt(benchmark::State& state)
{
    std::vector<zelt::LineRecord> lines;
    auto add = [&](glm::dvec3 a, glm::dvec3 b, int layer) {
        zelt::LineRecord r;
        r.a = a;
        r.b = b;
        r.colour = {200, 200, 200, 255};
        std::snprintf(r.layer, sizeof r.layer, "LAYER_%d", layer);
        lines.push_back(r);
    };
    for (int i = 0; i < 180000; ++i) {
        const double x = (i % 1000) * 0.5, y = (i / 1000) * 2.0;
        add({x, y, 0}, {x + 0.5, y, 0}, i % 7);
    }
    for (int i = 0; i < 20000; ++i)
        for (int k = 0; k < 24; ++k) {
            const double c = 600.0 + (i % 200) * 2.0, y = (i / 200) * 2.0, t0 = k * 0.2618, t1 = (k + 1) * 0.2618;
            add({c + 0.75 * std::cos(t0), y + 0.75 * std::sin(t0), 0}, {c + 0.75 * std::cos(t1), y + 0.75 * std::sin(t1), 0}, i % 7);
        }
    std::vector<zelt::LayerInfo> layers;
    for (int l = 0; l < 7; ++l) layers.push_back({"LAYER_" + std::to_string(l), 255, 255, 255, true, false});
    zelt::DrawingLineInputs in;
    in.lines = &lines;
    in.layers = &layers;
    zelt::LineCache cache;
    std::vector<zelt::LineVertex> frame;
    // Arg 1: each pass is a line typed at the end or its undo, told to the build as the one run replaced.
    const bool oneRun = state.range(0) != 0;
    zelt::LineRun run;
    in.run = oneRun ? &run : nullptr;
    const zelt::LineRecord typed = lines.front();
    zelt::buildDrawingLines(in, cache, frame);
    for (auto _ : state) {
        const std::uint32_t n = std::uint32_t(lines.size());
        if (oneRun && (state.iterations() % 2) == 0) {
            lines.push_back(typed);
            run = {in.lineGeneration, n, n, n + 1};
        } else if (oneRun) {
            lines.pop_back();
            run = {in.lineGeneration, n - 1, n, n - 1};
        }
        ++in.lineGeneration;
        benchmark::DoNotOptimize(zelt::buildDrawingLines(in, cache, frame));
    }
    state.counters["pieces"] = double(lines.size());
    state.counters["runs_alone"] = double(cache.runRebuilds);
}
BENCHMARK(BM_DrawingLinesRebuilt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame's drawing lines cut to the view from a cache of 1,000,000 pieces (2 M vertices, as a large modifier
// result fills the line buffer), the cache unchanged: arg 0 the view held still (the pieces of the last frame
// taken again), arg 1 the view turned a little every frame (each frame cuts them all).
void BM_DrawingLinesInView(benchmark::State& state)
{
    std::vector<zelt::LineRecord> lines;
    for (int i = 0; i < 1000000; ++i) {
        zelt::LineRecord r;
        const double x = (i % 1000) * 0.01, y = (i / 1000) * 0.01;
        r.a = {x, y, 0};
        r.b = {x + 0.01, y + 0.005, 0};
        lines.push_back(r);
    }
    std::vector<zelt::LayerInfo> layers{{"0", 255, 255, 255, true, false}};
    zelt::DrawingLineInputs in;
    in.lines = &lines;
    in.layers = &layers;
    zelt::LineCache cache;
    std::vector<zelt::LineVertex> frame;
    zelt::buildDrawingLines(in, cache, frame);
    const bool turning = state.range(0) != 0;
    glm::mat4 clip(0.15f);
    clip[3] = {-0.5f, -0.5f, 0.5f, 1.0f};
    in.clip = &clip;
    in.viewWidth = 1600;
    in.viewHeight = 900;
    for (auto _ : state) {
        if (turning) clip[0][1] += 1e-6f;
        zelt::drawingLinesFrame(in, cache, frame);
        benchmark::DoNotOptimize(frame.data());
        zelt::takeBackLinesInView(cache, frame);
    }
    state.counters["vertices"] = double(cache.inView.size());
}
BENCHMARK(BM_DrawingLinesInView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
