// Generated points per second of the synthetic generators: the dam (the largest single cloud), a scan-job
// station sweep and the scan job's reference cloud.
#include <benchmark/benchmark.h>

#include "synth/dam.h"
#include "synth/scanjob.h"

#include <filesystem>
#include <unistd.h>

namespace {

// The process id in the name keeps two benchmark runs at the same time from writing to the same
// file. Only the path is made here, not the file.
std::filesystem::path scratch(const char* name)
{
    return std::filesystem::temp_directory_path() / ("zelt_synth_bench_" + std::to_string(getpid()) + "_" + name);
}

void BM_DamPointsPerSecond(benchmark::State& state)
{
    zelt::DamParams p;
    p.spacing = 0.05;
    const auto path = scratch("dam.las");
    // The rate rests on this estimate for the spacing, not on a count of the points written.
    const double points = zelt::damSampleEstimate(p.spacing);
    for (auto _ : state) {
        std::string error;
        if (!zelt::writeDam(path.string(), p, nullptr, nullptr, &error)) state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(std::int64_t(points) * state.iterations());
    std::filesystem::remove(path);
}
BENCHMARK(BM_DamPointsPerSecond)->Unit(benchmark::kMillisecond);

struct World {
    zelt::ScanJobParams params;
    zelt::ScanJobModel model;
    zelt::ScanBvh bvh;
    std::vector<zelt::Station> stations;
    // The model has to be built before the hierarchy and the stations, which both come from it.
    // One generator serves the build and then the station plan, so swapping those calls could
    // change the layout for the same seed.
    World()
    {
        zelt::ScanRng rng(params.seed);
        model.build(params, rng);
        zelt::buildScanBvh(bvh, model);
        model.planStations(params, rng, stations);
    }
};

void BM_ScanStationPointsPerSecond(benchmark::State& state)
{
    static const World w;
    std::vector<zelt::ScanPoint> pts;
    std::size_t total = 0;
    for (auto _ : state) {
        zelt::ScanStats stats;
        zelt::scanStation(w.bvh, w.params, w.stations[0], 700, 300, 1.0, 1, pts, stats);
        // The buffer is reused between passes, so this sum relies on the scan leaving only the
        // current pass's points in it.
        total += pts.size();
    }
    state.SetItemsProcessed(std::int64_t(total));
}
BENCHMARK(BM_ScanStationPointsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceCloudPointsPerSecond(benchmark::State& state)
{
    static const World w;
    std::vector<zelt::ScanPoint> pts;
    std::size_t total = 0;
    for (auto _ : state) {
        zelt::sampleReferenceCloud(w.model, 0.05, {0, 0, 0}, 7, pts);
        total += pts.size();
    }
    // The total already covers all passes, so unlike the dam's estimate it is not multiplied by
    // the iterations.
    state.SetItemsProcessed(std::int64_t(total));
}
BENCHMARK(BM_ReferenceCloudPointsPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
