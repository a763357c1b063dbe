// The boolean's clean-up alone (T-junction vertices, then the coplanar merges) on the welded polygon soup of two
// overlapping shapes, made once: its two steps' times as counters, and in the label a digest of the result's
// vertices and faces in order, so a change that must keep the result shows that it did.
//   BM_CleanupOf/shape/segments/op
// shape: 0 UV spheres (segments x segments/2), 1 tori (segments x segments/4); op: 0 union, 1 difference,
// 2 intersection.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/checksum.h"
#include "model/mesh_boolean.h"
#include "model/mesh_cleanup.h"

#include "bench_boolean_shapes.h"

namespace {

using namespace zelt;

std::uint64_t meshDigest(const MeshGeom& mesh)
{
    std::uint64_t h = fnv1a64(mesh.verts.data(), mesh.verts.size() * sizeof(glm::dvec3));
    for (const auto& face : mesh.faces) {
        const auto n = std::uint64_t(face.size());
        h = fnv1a64(&n, sizeof n, h);
        h = fnv1a64(face.data(), face.size() * sizeof(std::int32_t), h);
    }
    return h;
}

void BM_CleanupOf(benchmark::State& state)
{
    const int kind = int(state.range(0)), segments = int(state.range(1));
    // The operands of the boolean bench's BM_UnionOf: the second smaller and off every axis.
    const MeshGeom soup = booleanPolygonSoup(bench::booleanShape(kind, {0, 0, 0}, 2.0, segments),
                                             bench::booleanShape(kind, {0.3, 0.2, 0.15}, 1.6, segments),
                                             int(state.range(2)));
    double tJunctions = 0, merges = 0;
    MeshGeom result;
    for (auto _ : state) {
        result = soup;
        bench::timedCleanup(result, tJunctions, merges);
        benchmark::DoNotOptimize(result);
    }
    state.counters["tJunctionMs"] = benchmark::Counter(tJunctions, benchmark::Counter::kAvgIterations);
    state.counters["mergeMs"] = benchmark::Counter(merges, benchmark::Counter::kAvgIterations);
    state.counters["soupFaces"] = double(soup.faces.size());
    state.counters["faces"] = double(result.faces.size());
    char label[32];
    std::snprintf(label, sizeof label, "result %016llx", static_cast<unsigned long long>(meshDigest(result)));
    state.SetLabel(label);
}
BENCHMARK(BM_CleanupOf)
    ->ArgsProduct({{0}, {128}, {0, 1, 2}})
    ->ArgsProduct({{1}, {96, 192}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
