// Each Edge Finder step of the headset on a floor slab in clouds of 1 M and 10 M points (the rest clutter 1 m
// above it), and Open3D's RANSAC plane segmentation (`segment_plane`, through /usr/bin/python3) on the same
// slab beside step 1. The counter frames_72hz says how many 72 Hz frames a step takes: the steps run inside
// the headset's frame, so anything above 1 is a visible hitch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "support/outside_tools.h"
#include "vr/edge_finder.h"
#include "vr/session_record.h"

namespace {

using namespace zelt;

const LoadedOctree& floorCloud(std::int64_t points)
{
    static std::map<std::int64_t, LoadedOctree> clouds;
    auto [it, made] = clouds.try_emplace(points);
    if (made) {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
        // The slab holds at most 800,000 points, below the projected list's cap, so the larger cloud is mostly
        // clutter: the first 1,048,576 slab points in cloud order would only cover one edge of the floor.
        const std::int64_t floorPoints = std::min<std::int64_t>(points * 4 / 5, 800000);
        const int side = int(std::sqrt(double(floorPoints)));
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                it->second.points.push_back({0.02f * float(i - side / 2) + noise(random),
                                             0.02f * float(j - side / 2) + noise(random), noise(random), 200, 200,
                                             200, 255});
        std::uniform_real_distribution<float> spread(-0.01f * float(side), 0.01f * float(side));
        while (std::int64_t(it->second.points.size()) < points)
            it->second.points.push_back({spread(random), spread(random), 1.0f + noise(random), 90, 90, 200, 255});
    }
    return it->second;
}

struct BenchSession {
    VrShared shared;
    VrSession s;
    explicit BenchSession(const LoadedOctree& cloud, int algorithm)
    {
        s.shared = &shared;
        s.cloud = &cloud;
        s.plane.workPlaneActive = true;
        s.plane.workPlaneOrigin = {0.1f, 0.1f, 0.03f};
        s.plane.workPlaneNormal = glm::normalize(glm::vec3(0.0f, 0.02f, 1.0f));
        shared.betaEdgeAlgo.store(algorithm);
        shared.betaSimpOrtho.store(1);
    }
};

bool runStep(VrSession& s, int step)
{
    switch (step) {
    case 1: return edgeFinderRefinePlane(s);
    case 2: return edgeFinderProject(s);
    case 3: return edgeFinderIsland(s);
    case 4: return edgeFinderTrace(s);
    default: return edgeFinderSimplify(s);
    }
}

// Arguments: the step (1..5), the cloud's points, the outline method of step 4 (0 alpha shape, 1 grid, 2 hull).
void BM_EdgeFinderStep(benchmark::State& state)
{
    const int step = int(state.range(0)), algorithm = int(state.range(2));
    BenchSession b(floorCloud(state.range(1)), algorithm);
    for (int before = 1; before < step; ++before)
        if (!runStep(b.s, before)) {
            state.SkipWithError(("a step before failed: " + b.s.hudToast).c_str());
            return;
        }
    const auto plane = b.s.plane;
    const std::vector<OctPoint> projected = b.s.edgeProjected;
    const std::vector<EdgeSegment> preview = b.s.edgePreview;
    double seconds = 0;
    for (auto _ : state) {
        b.s.plane = plane, b.s.edgeProjected = projected, b.s.edgePreview = preview;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(runStep(b.s, step));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
    }
    state.counters["frames_72hz"] = 72.0 * seconds / double(state.iterations());
    state.SetLabel(b.s.hudToast);
}

// Open3D's segment_plane on the same slab (the points within step 1's first band, 0.5 m, of the start plane;
// 1 cm threshold, 3 points a sample, 1,000 iterations), timed by the script's own clock.
void BM_Open3dSegmentPlane(benchmark::State& state)
{
    if (!test::havePythonModules("open3d, numpy")) {
        state.SkipWithError("/usr/bin/python3 with open3d and numpy is needed");
        return;
    }
    const LoadedOctree& cloud = floorCloud(state.range(0));
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "zelt_edge_bench_points.f32";
    {
        std::ofstream out(file, std::ios::binary);
        const BenchSession start(cloud, 0);  // the slab of step 1's first pass about the start plane
        for (const OctPoint& p : cloud.points) {
            if (!(std::abs(glm::dot(glm::vec3(p.x, p.y, p.z) - start.s.plane.workPlaneOrigin,
                                    start.s.plane.workPlaneNormal)) <= 0.5f))
                continue;
            const float xyz[3] = {p.x, p.y, p.z};
            out.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
        }
    }
    const std::string script = R"(
import sys, time, numpy as np, open3d as o3d
xyz = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 3).astype(np.float64)
pcd = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(xyz))
t = time.perf_counter()
model, inliers = pcd.segment_plane(distance_threshold=0.01, ransac_n=3, num_iterations=1000)
print(time.perf_counter() - t, len(inliers))
)";
    std::string output;
    double seconds = 0, inliers = 0;
    for (auto _ : state) {
        if (!test::runTool({test::kPython, "-c", script, file.string()}, output, 900000) ||
            std::sscanf(output.c_str(), "%lf %lf", &seconds, &inliers) != 2) {
            state.SkipWithError(("Open3D did not run: " + output).c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove(file);
    state.counters["inliers"] = inliers;
    state.counters["frames_72hz"] = seconds * 72.0;
}

void stepArguments(benchmark::internal::Benchmark* b)
{
    for (std::int64_t points : {1000000, 10000000}) {
        for (int step = 1; step <= 3; ++step) b->Args({step, points, 0});
        for (int algorithm = 0; algorithm <= 2; ++algorithm) b->Args({4, points, algorithm});
        b->Args({5, points, 0});
    }
}

BENCHMARK(BM_EdgeFinderStep)->Apply(stepArguments)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Open3dSegmentPlane)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
