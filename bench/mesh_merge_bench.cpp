// Merge by distance on 100,000 vertices holding 10,000 duplicate pairs, side by side with Open3D's
// merge_close_vertices on the same points (its figure is the merge alone, timed inside Python). Ours is the
// whole operator on a drawing of loose points: adjacency, grid search, the merge and the clean-ups.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_open3d.h"
#include "model/mesh_ops.h"
#include "model/merge_points.h"

namespace {

using namespace zelt;

constexpr std::size_t kVertices = 100000, kPairs = 10000;

const std::vector<glm::dvec3>& benchPoints()
{
    static const std::vector<glm::dvec3> points = test::pointsWithDuplicatePairs(kVertices, kPairs);
    return points;
}

void BM_OursMergeByDistance100k(benchmark::State& state)
{
    draw::Drawing source;
    std::vector<std::uint32_t> ids;
    for (const glm::dvec3& p : benchPoints())
        ids.push_back(source.createPoint(p, "MESH", nullptr, draw::kPointStandalone | draw::kPointColourByLayer));
    for (auto _ : state) {
        state.PauseTiming();
        draw::Drawing drawing = source;
        std::vector<Face> faces;
        state.ResumeTiming();
        mesh::Result result;
        mesh::mergeVertices(result, drawing, faces, 0, ids, mesh::MergeByDistance, {}, 0.001);
        if (result.message != "Merged: 10000 vertices removed") state.SkipWithError(result.message.c_str());
    }
}

void BM_Open3dMergeCloseVertices100k(benchmark::State& state)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zelt_mesh_merge_bench.bin";
    if (!test::writeRawPoints(path.string(), benchPoints())) {
        state.SkipWithError("cannot write the points");
        return;
    }
    for (auto _ : state) {
        JsonValue out;
        if (!bench::runOpen3dScript("open3d_merge.py", {path.string(), "0.001"}, out)) {
            state.SkipWithError("Open3D did not run (install python3-open3d)");
            break;
        }
        state.SetIterationTime(out.get("seconds").number(0));
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

BENCHMARK(BM_OursMergeByDistance100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open3dMergeCloseVertices100k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
