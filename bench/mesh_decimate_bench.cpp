// The Decimate modifier's kernel on a subdivided sphere (segments x segments/2, three Catmull-Clark levels: 32
// segments^2 faces, 131k .. 1 M), keeping a quarter of the vertices, side by side with Open3D's
// simplify_vertex_clustering on the same mesh cut into triangles (its figure is the clustering alone, at the voxel
// size that keeps as many, timed inside Python). BM_OursDecimateSphere includes the bisection for the cell size;
// BM_OursClusterPassSphere is one clustering pass at the cell it finds, the figure to set beside Open3D's.
//   BM_*Sphere/segments
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <filesystem>
#include <string>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "bench_open3d.h"
#include "model/mesh_copies.h"
#include "model/mesh_solidify.h"
#include "model/primitives.h"

namespace {

using namespace zelt;

constexpr double kRatio = 0.25;

const MeshGeom& benchSphere(int segments)
{
    static std::map<int, MeshGeom> spheres;
    auto it = spheres.find(segments);
    if (it == spheres.end()) {
        PrimitiveSpec spec = primitiveDefaults(3);
        spec.segments = segments, spec.rings = segments / 2;
        MeshGeom m = makePrimitive(spec, {});
        subdivideMesh(m, 3, true);
        it = spheres.emplace(segments, std::move(m)).first;
    }
    return it->second;
}

// The cell that decimation settles on, found the same way (forty bisection steps over the cluster counts).
double decimationCell(const MeshGeom& mesh, glm::dvec3& lo)
{
    lo = glm::dvec3(std::numeric_limits<double>::infinity());
    glm::dvec3 hi(-lo);
    for (const auto& v : mesh.verts) lo = glm::min(lo, v), hi = glm::max(hi, v);
    const std::size_t target = std::size_t(double(mesh.verts.size()) * kRatio);
    double small = glm::length(hi - lo) * 1e-6, large = glm::length(hi - lo);
    std::vector<std::int32_t> clusterOf;
    std::vector<glm::dvec3> positions;
    for (int step = 0; step < 40; ++step) {
        const double mid = std::sqrt(small * large);
        (clusterVertices(mesh, lo, mid, clusterOf, positions) > target ? small : large) = mid;
    }
    return large;
}

void BM_OursDecimateSphere(benchmark::State& state)
{
    const MeshGeom& sphere = benchSphere(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        MeshGeom mesh = sphere;
        state.ResumeTiming();
        decimateMesh(mesh, kRatio);
        benchmark::DoNotOptimize(mesh.verts.data());
    }
    state.counters["vertices"] = double(sphere.verts.size());
    state.counters["faces"] = double(sphere.faces.size());
}

void BM_OursClusterPassSphere(benchmark::State& state)
{
    const MeshGeom& sphere = benchSphere(int(state.range(0)));
    glm::dvec3 lo;
    const double cell = decimationCell(sphere, lo);
    std::vector<std::int32_t> clusterOf;
    std::vector<glm::dvec3> positions;
    for (auto _ : state) {
        clusterVertices(sphere, lo, cell, clusterOf, positions);
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["kept"] = double(positions.size());
}

bool writeMesh(const std::filesystem::path& verts, const std::filesystem::path& tris, const MeshGeom& mesh)
{
    std::FILE* v = std::fopen(verts.c_str(), "wb");
    std::FILE* t = std::fopen(tris.c_str(), "wb");
    bool ok = v && t && std::fwrite(mesh.verts.data(), sizeof(glm::dvec3), mesh.verts.size(), v) == mesh.verts.size();
    for (const auto& face : mesh.faces)
        for (std::size_t i = 1; ok && i + 1 < face.size(); ++i) {
            const std::int32_t corners[3] = {face[0], face[i], face[i + 1]};
            ok = std::fwrite(corners, sizeof corners, 1, t) == 1;
        }
    if (v) ok = std::fclose(v) == 0 && ok;
    if (t) ok = std::fclose(t) == 0 && ok;
    return ok;
}

void BM_Open3dVertexClusteringSphere(benchmark::State& state)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const auto verts = dir / "zelt_decimate_bench_verts.bin", tris = dir / "zelt_decimate_bench_tris.bin";
    if (!writeMesh(verts, tris, benchSphere(int(state.range(0))))) {
        state.SkipWithError("cannot write the mesh");
        return;
    }
    for (auto _ : state) {
        JsonValue out;
        if (!bench::runOpen3dScript("open3d_decimate.py", {verts.string(), tris.string(), std::to_string(kRatio)}, out)) {
            state.SkipWithError("Open3D did not run (install python3-open3d)");
            break;
        }
        state.SetIterationTime(out.get("seconds").number(0));
        state.counters["kept"] = out.get("vertices").number(0);
    }
    std::error_code ec;
    std::filesystem::remove(verts, ec);
    std::filesystem::remove(tris, ec);
}

BENCHMARK(BM_OursDecimateSphere)->Arg(64)->Arg(90)->Arg(128)->Arg(181)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursClusterPassSphere)->Arg(64)->Arg(90)->Arg(128)->Arg(181)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open3dVertexClusteringSphere)
    ->Arg(64)
    ->Arg(90)
    ->Arg(128)
    ->Arg(181)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
