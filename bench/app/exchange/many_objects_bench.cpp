// Many objects taken in one edit: an OBJ file of N one-triangle objects through Import mesh, and a Blender push of
// N cubes through the link's receive (new objects, and the same cubes pushed again moved: updates), for N = 1, 10
// and 100 thousand. The time per object (the inverse of
// items_per_second) should stay nearly flat as N grows; it grew with N while each new object walked the drawing.
#include "app/app.h"
#include "app/exchange/mesh_exchange.h"
#include "scene/vr_shared.h"

#include "bench_blender_push.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using zelt::bench::cubePush;

// A folder of this run's own, gone when the program ends.
struct BenchFolder {
    fs::path path = fs::temp_directory_path() /
                    ("zelta_many_objects_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    BenchFolder() { fs::create_directories(path); }
    ~BenchFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& benchFolder()
{
    static const BenchFolder folder;
    return folder.path;
}

// An OBJ of n objects, each one triangle of its own, on a grid.
const fs::path& objFile(int n)
{
    static std::map<int, fs::path> made;
    if (auto it = made.find(n); it != made.end()) return it->second;
    const fs::path path = benchFolder() / ("tri_" + std::to_string(n) + ".obj");
    std::ofstream out(path);
    for (int i = 0; i < n; ++i) {
        const double x = double(i % 1000) * 2.0, y = double(i / 1000) * 2.0;
        out << "o tri" << i << "\nv " << x << ' ' << y << " 0\nv " << x + 1 << ' ' << y << " 0\nv " << x << ' '
            << y + 1 << " 0\nf -3 -2 -1\n";
    }
    return made.emplace(n, path).first->second;
}

void BM_ImportMeshObjects(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::string path = objFile(n).string();
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<zelt::App>();
        app->exchange.meshImportJoinFlat = false;
        state.ResumeTiming();
        std::string error;
        if (!app->exchange.importMeshes(path, error)) state.SkipWithError(error.c_str());
        state.PauseTiming();
        const std::size_t objects = app->shared.drawing.objects.size();
        if (objects != std::size_t(n)) state.SkipWithError("not every object came in");
        app.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ImportMeshObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BlenderReceiveObjects(benchmark::State& state)
{
    const int n = int(state.range(0));
    const fs::path folder = benchFolder() / ("link_" + std::to_string(n));
    fs::create_directories(folder);
    const std::string manifest = cubePush(n, folder);
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<zelt::App>();
        app->exchange.blender.state.folder = folder.string();
        app->exchange.blender.state.originValid = true;
        state.ResumeTiming();
        std::string error;
        if (!app->exchange.blender.receive(manifest, error)) state.SkipWithError(error.c_str());
        state.PauseTiming();
        if (app->shared.drawing.objects.size() != std::size_t(n)) state.SkipWithError("not every cube came in");
        app.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BlenderReceiveObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same n cubes pushed again, each moved: every object is updated in place.
void BM_BlenderReceiveUpdates(benchmark::State& state)
{
    const int n = int(state.range(0));
    const fs::path folder = benchFolder() / ("update_" + std::to_string(n));
    fs::create_directories(folder);
    const std::string first = cubePush(n, folder, 1), second = cubePush(n, folder, 2);
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<zelt::App>();
        app->exchange.blender.state.folder = folder.string();
        app->exchange.blender.state.originValid = true;
        std::string error;
        if (!app->exchange.blender.receive(first, error)) state.SkipWithError(error.c_str());
        state.ResumeTiming();
        if (!app->exchange.blender.receive(second, error)) state.SkipWithError(error.c_str());
        state.PauseTiming();
        if (app->exchange.blender.state.status.find(std::to_string(n) + " updated") == std::string::npos)
            state.SkipWithError("not every cube was updated");
        app.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BlenderReceiveUpdates)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
