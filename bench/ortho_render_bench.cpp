// Orthophoto rendering on the test device (lavapipe here): megapixels per second of a whole north-up
// orthophoto of a 2 M point terrain, tile by tile through the 3D view, at two resolutions; the cost of one
// tile drawn at once; and a tile drawn over steps as the exports draw it, its post passes in one step beside the
// same in bands: the longest step of its post passes and the longest step of all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "bench_view_gpu.h"
#include "cloud/loaded_octree.h"
#include "render/desktop_view.h"
#include "render/ortho_export.h"

namespace {

using namespace zelt;

// 200 x 200 m of gently rolling ground, one node a level over four levels of 500,000 points.
std::shared_ptr<LoadedOctree> makeTerrain()
{
    auto c = std::make_shared<LoadedOctree>();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 200.0f);
    for (int level = 0; level < 4; ++level) {
        LoadedNode n;
        n.first = std::uint32_t(c->points.size());
        n.count = 500000;
        n.size = 200.0f;
        n.level = std::uint8_t(level);
        n.isLeaf = level == 3;
        n.spacing = 200.0f / float(128 << level);
        for (std::uint32_t i = 0; i < n.count; ++i) {
            OctPoint p;
            p.x = u(rng), p.y = u(rng);
            p.z = 5.0f + 3.0f * std::sin(p.x * 0.05f) * std::cos(p.y * 0.04f);
            p.r = std::uint8_t(60 + p.z * 20), p.g = 140, p.b = std::uint8_t(p.y), p.a = 100;
            c->points.push_back(p);
        }
        c->loadedNodes.push_back(n);
    }
    for (int a = 0; a < 3; ++a) {
        c->boundsMin[a] = 0.0f;
        c->boundsMax[a] = a == 2 ? 10.0f : 200.0f;
        c->centre[a] = 0.5f * c->boundsMax[a];
    }
    c->rootSize = 200.0f;
    c->filePoints = c->points.size();
    return c;
}

struct Scene : bench::BenchView {
    std::shared_ptr<LoadedOctree> cloud = makeTerrain();

    Scene()
    {
        if (!ok) return;
        for (int i = 0; i < 8 && ok; ++i) ok = view.renderFrame(shared, cloud, 800, 600);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

OrthoTileRender tiles(Scene& s, double metresPerPixel, int width, int height)
{
    return [&s, metresPerPixel, width, height](int column, int row, std::uint8_t* target, int targetWidth,
                                               int targetTop, std::string& error) {
        return s.view.renderOrthoTile(s.shared, s.cloud, metresPerPixel, 0.0, 200.0, width, height, column, row,
                                      target, targetWidth, targetTop, error);
    };
}

// The whole image at range(0) millimetres a pixel.
void BM_OrthophotoLavapipe(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no Vulkan device for the view");
        return;
    }
    const double mpp = double(state.range(0)) / 1000.0;
    int width = 0, height = 0;
    std::string error;
    if (!orthoImageSize({0.0, 0.0, 200.0, 200.0}, mpp, width, height, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::uint8_t> pixels;
    for (auto _ : state)
        if (!renderOrthoImage(width, height, tiles(s, mpp, width, height), pixels, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    const double megapixels = double(width) * double(height) / 1e6;
    state.counters["megapixels"] = megapixels;
    state.counters["MP_per_s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// The image at 5 cm a pixel and its first tile's inner size; false once the benchmark is skipped, saying why.
bool firstTileAt5cm(benchmark::State& state, int& width, int& height, int& w, int& h)
{
    if (!scene().ok) {
        state.SkipWithError("no Vulkan device for the view");
        return false;
    }
    int x0 = 0, y0 = 0;
    std::string error;
    if (!orthoImageSize({0.0, 0.0, 200.0, 200.0}, 0.05, width, height, error) ||
        !orthoTileRect(width, height, 0, 0, x0, y0, w, h)) {
        state.SkipWithError("no tile");
        return false;
    }
    return true;
}

// One tile: the most a frame of the BigTIFF export spends rendering.
void BM_OrthoTileLavapipe(benchmark::State& state)
{
    Scene& s = scene();
    const double mpp = 0.05;
    int width = 0, height = 0, w = 0, h = 0;
    std::string error;
    if (!firstTileAt5cm(state, width, height, w, h)) return;
    std::vector<std::uint8_t> band(std::size_t(width) * std::size_t(h) * 4);
    const OrthoTileRender render = tiles(s, mpp, width, height);
    for (auto _ : state)
        if (!render(0, 0, band.data(), width, 0, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    state.counters["tile_px"] = double(w) * double(h);
}

// The first tile of the image at 5 cm a pixel (2,080 px square with its margins) over steps; range(0) 0: its post
// passes over the whole tile in one step, 1: in bands of the view's default size.
void BM_OrthoTileStepsLavapipe(benchmark::State& state)
{
    Scene& s = scene();
    const double mpp = 0.05;
    int width = 0, height = 0, w = 0, h = 0;
    std::string error;
    if (!firstTileAt5cm(state, width, height, w, h)) return;
    const std::uint64_t bandPixels = s.view.postBandPixels;
    s.view.postBandPixels = state.range(0) == 0 ? 0 : bandPixels;
    std::vector<std::uint8_t> band(std::size_t(width) * std::size_t(h) * 4);
    double postMs = 0, longestMs = 0;
    int steps = 0, postSteps = 0;
    for (auto _ : state) {
        bool done = false;
        steps = postSteps = 0;
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            s.view.stats.postRan = false;
            if (!s.view.renderOrthoTileStep(s.shared, s.cloud, mpp, 0.0, 200.0, width, height, 0, 0, band.data(),
                                            width, 0, error, done)) {
                s.view.postBandPixels = bandPixels;
                state.SkipWithError(error.c_str());
                return;
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++steps;
            longestMs = std::max(longestMs, ms);
            if (s.view.stats.postRan) postMs = std::max(postMs, ms), ++postSteps;
        }
        s.view.abandonOrthoTileSteps();
    }
    s.view.postBandPixels = bandPixels;
    state.counters["post_step_ms"] = postMs;
    state.counters["longest_step_ms"] = longestMs;
    state.counters["post_steps"] = postSteps;
    state.counters["steps"] = steps;
}

BENCHMARK(BM_OrthophotoLavapipe)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_OrthoTileLavapipe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OrthoTileStepsLavapipe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
