// Writing and reading the project document of a drawing with a million points (target: 100 MB/s each way).
#include <benchmark/benchmark.h>

#include <memory>

#include "project/project_document.h"
#include "scene/vr_shared.h"

namespace {

std::unique_ptr<zelt::VrShared> millionPointScene()
{
    auto vr = std::make_unique<zelt::VrShared>();
    zelt::Layer l;
    l.name[0] = '0';
    vr->layers = {l};
    zelt::draw::Drawing& d = vr->drawing;
    d.points.reserve(1000000);
    for (int i = 0; i < 500000; ++i) {
        double x = i * 0.37, y = i * 0.011;
        std::uint32_t a = d.createPoint({x, y, 101.25 + i * 1e-3}, "0");
        std::uint32_t b = d.createPoint({x + 0.5, y - 0.25, 99.125}, "0");
        d.addLine(a, b, "0");
    }
    vr->publishDrawing();
    return vr;
}

zelt::VrShared& scene()
{
    static std::unique_ptr<zelt::VrShared> s = millionPointScene();
    return *s;
}

void BM_WriteDocument(benchmark::State& state)
{
    zelt::VrShared& vr = scene();
    std::string text;
    for (auto _ : state) {
        zelt::saveProjectJson(text, vr, zelt::ProjectSaveInputs{});
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ReadDocument(benchmark::State& state)
{
    std::string text;
    zelt::saveProjectJson(text, scene(), zelt::ProjectSaveInputs{});
    for (auto _ : state) {
        zelt::VrShared into;
        std::string error;
        zelt::ProjectLoadRequest req;
        bool ok = zelt::loadProjectText(text, "bench.json", into, req, error);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
