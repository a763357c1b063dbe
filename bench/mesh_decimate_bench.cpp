// The Decimate modifier's kernel on a subdivided sphere (three Catmull-Clark levels), keeping a quarter of the
// vertices, side by side with Open3D's simplify_vertex_clustering on the same mesh cut into triangles (its figure
// is the clustering alone, at the voxel size that keeps as many, timed inside Python). Ours includes the
// bisection for the cell size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_open3d.h"
#include "model/mesh_copies.h"
#include "model/mesh_solidify.h"
#include "model/primitives.h"

namespace {

using namespace zelt;

constexpr double kRatio = 0.25;

const MeshGeom& benchSphere()
{
    static const MeshGeom sphere = [] {
        MeshGeom m = makePrimitive(primitiveDefaults(3), {});
        subdivideMesh(m, 3, true);
        return m;
    }();
    return sphere;
}

void BM_OursDecimateSphere(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        MeshGeom mesh = benchSphere();
        state.ResumeTiming();
        decimateMesh(mesh, kRatio);
        benchmark::DoNotOptimize(mesh.verts.data());
    }
    state.counters["vertices"] = double(benchSphere().verts.size());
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
    if (!writeMesh(verts, tris, benchSphere())) {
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

BENCHMARK(BM_OursDecimateSphere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open3dVertexClusteringSphere)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
