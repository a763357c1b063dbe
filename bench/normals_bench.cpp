// Compute normals as the cloud list runs it (a voxel hash of cell r over the points, then the normal of each
// point's neighbours within r) beside Open3D's estimate_normals with a radius search of the same r, on the same
// points: a scanned terrain with walls, 0.05 m apart, in scan-line order, r = three times the spacing. Sizes of
// 1, 4 and 10 M points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_open3d.h"
#include "registration/voxel_sampling.h"

namespace {

constexpr double kSpacing = 0.05, kRadius = 3 * kSpacing;

// Scan lines of a gently rolling ground with a wall across every 40 lines, jittered and a little noisy.
const std::vector<float>& scan(int millions)
{
    static std::map<int, std::vector<float>> made;
    std::vector<float>& xyz = made[millions];
    if (!xyz.empty()) return xyz;
    const std::size_t n = std::size_t(millions) * 1000000;
    const std::size_t perLine = 1000;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
    xyz.reserve(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t line = i / perLine, along = i % perLine;
        const float x = float(along * kSpacing) + jitter(rng), y = float(line * kSpacing) + jitter(rng);
        float z = 0.3f * std::sin(0.05f * x) + 0.2f * std::cos(0.07f * y) + 0.5f * jitter(rng);
        if (line % 40 == 0 && along % 5 == 0) z += float(along % 50) * 0.05f;  // a wall's points up the line
        xyz.insert(xyz.end(), {x, y, z});
    }
    return xyz;
}

void BM_ComputeNormalsWithinRadius(benchmark::State& state)
{
    const std::vector<float>& xyz = scan(int(state.range(0)));
    std::vector<float> normals;
    for (auto _ : state) {
        zelt::VoxelHash hash;
        hash.build(xyz, kRadius);
        zelt::estimateNormals(xyz, hash, kRadius, normals);
        benchmark::DoNotOptimize(normals.data());
    }
    state.counters["points"] = double(xyz.size() / 3);
}

void BM_Open3dEstimateNormalsRadius(benchmark::State& state)
{
    const std::vector<float>& xyz = scan(int(state.range(0)));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("zelt_normals_bench_" + std::to_string(state.range(0)) + "m.bin");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(xyz.data()), std::streamsize(xyz.size() * sizeof(float)));
        if (!out) {
            state.SkipWithError("cannot write the points");
            return;
        }
    }
    for (auto _ : state) {
        JsonValue out;
        if (!zelt::bench::runOpen3dScript("open3d_normals_radius.py", {file.string(), std::to_string(kRadius)}, out)) {
            state.SkipWithError("Open3D did not run (install python3-open3d)");
            break;
        }
        state.SetIterationTime(out.get("seconds").number(0));
    }
    state.counters["points"] = double(xyz.size() / 3);
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

BENCHMARK(BM_ComputeNormalsWithinRadius)->ArgName("Mpoints")->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Open3dEstimateNormalsRadius)->ArgName("Mpoints")->Arg(1)->Arg(4)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
