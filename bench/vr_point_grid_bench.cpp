// The VR session's point grid built over a 10 M-point cloud, beside Open3D's KDTreeFlann built on the same points
// (through /usr/bin/python3, once): seconds and heap bytes a point of each. The session builds its grid once at
// the start, at cells of a six-hundredth of the cloud's diagonal (within 0.03 .. 2 m).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench_octree_cloud.h"
#include "support/outside_tools.h"
#include "vr/point_grid.h"

namespace {

using namespace zelt;

const std::shared_ptr<LoadedOctree>& cloud()
{
    static const std::shared_ptr<LoadedOctree> c = bench::makeOctreeCloud();
    return c;
}

float sessionCellSize(const LoadedOctree& c)
{
    const float dx = c.boundsMax[0] - c.boundsMin[0], dy = c.boundsMax[1] - c.boundsMin[1],
                dz = c.boundsMax[2] - c.boundsMin[2];
    return std::clamp(std::sqrt(dx * dx + dy * dy + dz * dz) / 600.0f, 0.03f, 2.0f);
}

std::size_t heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_BuildPointGrid(benchmark::State& state)
{
    const LoadedOctree& c = *cloud();
    const float cell = sessionCellSize(c);
    double bytes = 0, cells = 0;
    for (auto _ : state) {
        const std::size_t before = heapBytes();
        VrPointGrid grid;
        benchmark::DoNotOptimize(buildPointGrid(grid, c, cell));
        bytes = double(heapBytes() - before);
        cells = double(grid.cells.size());
    }
    state.counters["points"] = double(c.points.size());
    state.counters["cell_m"] = cell;
    state.counters["cells"] = cells;
    state.counters["bytes_per_point"] = bytes / double(c.points.size());
}

// Open3D's build of a kd-tree (FLANN) on the same points: the build's seconds and the process's growth in
// resident bytes over it, from the script's own clock.
void BM_Open3dKdTreeBuild(benchmark::State& state)
{
    if (!test::havePythonModules("open3d, numpy")) {
        state.SkipWithError("/usr/bin/python3 with open3d and numpy is needed");
        return;
    }
    const LoadedOctree& c = *cloud();
    const std::filesystem::path points = std::filesystem::temp_directory_path() / "zelt_grid_bench_points.f32";
    {
        std::ofstream out(points, std::ios::binary);
        for (const OctPoint& p : c.points) {
            const float xyz[3] = {p.x, p.y, p.z};
            out.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
        }
    }
    const std::string script = R"(
import sys, time, numpy as np, open3d as o3d
def rss():
    with open('/proc/self/statm') as f: return int(f.read().split()[1]) * 4096
xyz = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 3).astype(np.float64)
pcd = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(xyz))
del xyz
before = rss(); t = time.perf_counter()
tree = o3d.geometry.KDTreeFlann(pcd)
seconds = time.perf_counter() - t
print(seconds, rss() - before)
)";
    double seconds = 0, bytes = 0;
    std::string output;
    for (auto _ : state) {
        if (!test::runTool({test::kPython, "-c", script, points.string()}, output, 900000) ||
            std::sscanf(output.c_str(), "%lf %lf", &seconds, &bytes) != 2) {
            state.SkipWithError(("Open3D did not run: " + output).c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove(points);
    state.counters["points"] = double(c.points.size());
    state.counters["bytes_per_point"] = bytes / double(c.points.size());
}

BENCHMARK(BM_BuildPointGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Open3dKdTreeBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
