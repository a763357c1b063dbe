// A shrinkwrap result rebuilt by the pump on a headless App with clouds open: the Modifiers panel's top reach
// (100 m along the normals, an 8-vertex cube) with the cloud all around the cube and with the cloud off to one
// side (every ray marches its whole reach), each rebuild from its start to its landing; and the peak resident memory a
// rebuild of the stack "shrinkwrap on=1 d=1000000 mode=1" adds beside the same rebuild of a mirror, with 15
// million points open (the reach takes in all of them, and the sample keeps every fourth).
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/objects/modifiers.h"
#include "scene/vr_shared.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bench_memory.h"
#include "cloud/loaded_octree.h"
#include "model/mesh_geom.h"
#include "model/modifier.h"

namespace {

using namespace zelt;

void addCloud(App& app, const glm::dvec3& centre, double half, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-half, half);
    auto cloud = std::make_shared<LoadedOctree>();
    for (int i = 0; i < count; ++i) {
        OctPoint q;
        q.x = float(centre.x + u(rng)), q.y = float(centre.y + u(rng)), q.z = float(centre.z + u(rng));
        cloud->points.push_back(q);
    }
    CloudSlot slot;
    slot.octree = cloud;
    slot.id = 40 + app.cloudList.clouds.size();
    app.cloudList.clouds.push_back(slot);
}

struct Scene {
    std::unique_ptr<App> app = std::make_unique<App>();
    double clock = 0;
    std::uint32_t cube = 0;
    Scene()
    {
        Layer zero;
        std::strcpy(zero.name, "0");
        {
            std::lock_guard lock(app->shared.layersMutex);
            app->shared.layers = {zero};
        }
        app->modifiers.clock = [this] { return clock; };
        MeshGeom m;
        for (int i = 0; i < 8; ++i) m.verts.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
        m.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        app->shared.editDrawing([&](draw::Drawing& d) {
            std::lock_guard faces(app->shared.facesMutex);
            const std::size_t first = app->shared.faces.size();
            std::vector<std::uint32_t> lines;
            meshToDrawing(d, app->shared.faces, m, "0", kMeshLineRgba, kMeshFaceColour, &lines);
            cube = d.createObject(lines, {}, "Cube", {0, 0, 0});
            for (std::size_t f = first; f < app->shared.faces.size(); ++f) app->shared.faces[f].objectId = cube;
            return cube != 0;
        });
    }
    // Stores the stack and runs the pump past its throttle until the result is rebuilt (on its worker, the
    // clouds' requests answered by the runs between).
    // Returns the seconds of the run the result landed in.
    double rebuildWith(const std::string& text)
    {
        const std::vector<Modifier> stack = parseModifierStack(text);
        app->modifiers.setObjectModifierStack(cube, stack, modifierStackText(stack), "Modifier settings");
        clock += 1.0;
        app->modifiers.modifiersPump();
        double landing = 0;
        while (app->modifiers.rebuildRunning()) {
            app->modifiers.waitForRebuild(600.0);
            clock += 1.0;
            const auto began = std::chrono::steady_clock::now();
            app->modifiers.modifiersPump();
            landing = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        }
        return landing;
    }
};

// range(0): 0 the cloud all around the cube; 1 only eight points, at the corners of a box 300 m across, so
// that every ray marches its whole reach through the box's empty cells.
void BM_ShrinkwrapPanelTopRebuild(benchmark::State& state)
{
    Scene scene;
    if (state.range(0) == 0) {
        addCloud(*scene.app, {0, 0, 0}, 150.0, 2'000'000, 1);
    } else {
        auto corners = std::make_shared<LoadedOctree>();
        for (int i = 0; i < 8; ++i) {
            OctPoint q;
            q.x = i & 1 ? 150.f : -150.f, q.y = i & 2 ? 150.f : -150.f, q.z = i & 4 ? 150.f : -150.f;
            corners->points.push_back(q);
        }
        CloudSlot slot;
        slot.octree = corners;
        slot.id = 40;
        scene.app->cloudList.clouds.push_back(slot);
    }
    scene.rebuildWith("shrinkwrap d=100 mode=1 off=0");  // the first takes the cloud sample
    int turn = 0;
    for (auto _ : state) scene.rebuildWith(++turn % 2 ? "shrinkwrap d=100 mode=1 off=0.001" : "shrinkwrap d=100 mode=1 off=0");
    const auto errors = scene.app->modifiers.modifierErrors;
    if (errors.count(scene.cube)) state.SkipWithError(errors.at(scene.cube).c_str());
}
BENCHMARK(BM_ShrinkwrapPanelTopRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The peak resident memory a rebuild adds, in MB: the far-reaching shrinkwrap beside a mirror of the same cube
// with the same two clouds open.
void BM_FarShrinkwrapPeakMemory(benchmark::State& state)
{
    for (auto _ : state) {
        Scene scene;
        addCloud(*scene.app, {0, 0, 0}, 150.0, 12'000'000, 1);
        addCloud(*scene.app, {60, 0, 0}, 20.0, 3'000'000, 2);
        scene.rebuildWith("mirror");
        bench::resetPeakResident();
        const double before = double(bench::residentBytes());
        scene.rebuildWith("mirror x=0 y=1");
        const double mirror = double(bench::peakResidentBytes()) - before;
        bench::resetPeakResident();
        const double start = double(bench::residentBytes());
        const auto began = std::chrono::steady_clock::now();
        scene.rebuildWith("shrinkwrap on=1 d=1000000 mode=1");
        state.counters["far_wrap_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const double wrap = double(bench::peakResidentBytes()) - start;
        state.counters["mirror_MB"] = mirror / 1e6;
        state.counters["far_wrap_MB"] = wrap / 1e6;
        const auto errors = scene.app->modifiers.modifierErrors;
        state.SetLabel(errors.count(scene.cube) ? errors.at(scene.cube) : "no refusal");
    }
}
BENCHMARK(BM_FarShrinkwrapPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The run of the pump a large result lands in (its writing into the drawing and the publication), in ms: a cube
// under "subsurf n=4;array n=130" (199,680 faces), range(0) 1 with a union with a second cube after it (about
// 580,000 faces). Each iteration lands the result of a stack whose array offset differs from the last one's.
void BM_LargeResultLanding(benchmark::State& state)
{
    Scene scene;
    std::string boolean;
    if (state.range(0) == 1) {
        MeshGeom m;
        for (int i = 0; i < 8; ++i) m.verts.push_back({i & 1 ? 1.5 : 0.5, i & 2 ? 1.5 : 0.5, i & 4 ? 1.5 : 0.5});
        m.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        std::uint32_t other = 0;
        scene.app->shared.editDrawing([&](draw::Drawing& d) {
            std::lock_guard faces(scene.app->shared.facesMutex);
            const std::size_t first = scene.app->shared.faces.size();
            std::vector<std::uint32_t> lines;
            meshToDrawing(d, scene.app->shared.faces, m, "0", kMeshLineRgba, kMeshFaceColour, &lines);
            other = d.createObject(lines, {}, "Other", {0, 0, 0});
            for (std::size_t f = first; f < scene.app->shared.faces.size(); ++f) scene.app->shared.faces[f].objectId = other;
            return other != 0;
        });
        boolean = ";boolean op=1 obj=" + std::to_string(other);
    }
    int turn = 0;
    double total = 0, longest = 0;
    for (auto _ : state) {
        const double landing =
            scene.rebuildWith(std::string("subsurf n=4;array n=130 dx=") + (++turn % 2 ? "1.001" : "1") + boolean);
        total += landing;
        longest = std::max(longest, landing);
    }
    state.counters["landing_ms"] = total / double(state.iterations()) * 1000.0;
    state.counters["longest_landing_ms"] = longest * 1000.0;
    {
        std::lock_guard faces(scene.app->shared.facesMutex);
        state.counters["faces"] = double(scene.app->shared.faces.size());
    }
    const auto errors = scene.app->modifiers.modifierErrors;
    if (errors.count(scene.cube)) state.SkipWithError(errors.at(scene.cube).c_str());
}
BENCHMARK(BM_LargeResultLanding)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);
