// The roof stage of one block and the meshes of its models: a row of terraced houses (flat roofs at alternating
// heights and gables) from roof points at 10 per m2, the block traced from them as a run traces it.
#include "analysis/buildings/grid_occupancy.h"
#include "analysis/buildings/mesh_building.h"
#include "analysis/buildings/roof_stage.h"
#include "analysis/buildings/trace_blocks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace zelt::buildings {
namespace {

struct Terrace {
    std::vector<PointXYZ> points;
    BuildingBlock block;
};

Terrace terrace(int houses)
{
    Terrace t;
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 0.03);
    for (int h = 0; h < houses; ++h) {
        std::uniform_real_distribution<double> ux(8.0 * h, 8.0 * (h + 1)), uy(0, 10);
        for (int k = 0; k < 800; ++k) {
            const double x = ux(rng), y = uy(rng);
            const double z = h % 3 == 2 ? 8 + 0.4 * std::min(y, 10 - y) : 6 + 0.8 * (h % 3);
            t.points.push_back({float(x + 0.3), float(y + 0.1), float(z + noise(rng))});
        }
    }
    BuildingParams params;
    OccupancyGrid grid;
    for (const PointXYZ& p : t.points)
        grid.set(std::int32_t(std::floor(p[0] / params.bldCell)), std::int32_t(std::floor(p[1] / params.bldCell)));
    cleanOccupancy(grid, params);
    BuildingStats stats;
    t.block = traceBlocks(grid, 0, 0, params, stats).at(0);
    return t;
}

void BM_RoofStageOfATerrace(benchmark::State& state)
{
    const Terrace t = terrace(int(state.range(0)));
    const BuildingParams params;
    std::size_t faces = 0;
    for (auto _ : state) {
        BuildingStats stats;
        std::vector<Footprint> footprints;
        std::vector<RoofLine> lines;
        std::vector<RoofModel> models;
        analyseBlockRoof(t.block, t.points, params, stats, footprints, lines, &models);
        for (const RoofModel& m : models) {
            BuildingMesh mesh;
            if (buildingToMesh(m, 0, mesh)) faces += mesh.faces.size();
        }
        benchmark::DoNotOptimize(faces);
    }
    state.counters["points"] = double(t.points.size());
    state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RoofStageOfATerrace)->Arg(4)->Arg(16)->Arg(48)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelt::buildings
