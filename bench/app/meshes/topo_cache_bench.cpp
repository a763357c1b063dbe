// The edit mode's cached mesh topology when nothing changed: every tool asks for it many times a frame, so the
// answer must not grow with the mesh (one lock and three compares). Grids of 10k and 100k vertices side by side;
// the two times should stay within 2x of each other.
#include "app/app.h"
#include "app/meshes/edit_mode.h"
#include "scene/vr_shared.h"

#include <benchmark/benchmark.h>

#include <mutex>

#include "model/mesh_topology.h"
#include "scene/polygon.h"

namespace {

// An n x n grid of unit quads (its points, Lines and faces) as the loose geometry of a fresh App.
std::unique_ptr<zelt::App> appWithGrid(int n)
{
    auto app = std::make_unique<zelt::App>();
    std::vector<zelt::Face> faces;
    app->shared.editDrawing([&](zelt::draw::Drawing& d) {
        std::vector<std::uint32_t> ids;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) ids.push_back(d.createPoint({double(i), double(j), 0.0}, "MESH"));
        auto at = [&](int i, int j) { return ids[std::size_t(j * (n + 1) + i)]; };
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                if (i < n) d.addLine(at(i, j), at(i + 1, j), "MESH");
                if (j < n) d.addLine(at(i, j), at(i, j + 1), "MESH");
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                zelt::Face f;
                f.cornerPointIds = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                for (std::uint32_t id : f.cornerPointIds) f.vertices.push_back(d.findPoint(id)->p);
                f.normal = zelt::newellNormal(f.vertices);
                faces.push_back(f);
            }
        return true;
    });
    {
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces = std::move(faces);
    }
    app->shared.facesRevision.fetch_add(1);
    app->meshEdit.enterEditMode();
    return app;
}

void BM_MeshTopoUnchanged(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto app = appWithGrid(n);
    const zelt::mesh::Topo* first = app->meshEdit.meshTopo();  // built once here
    for (auto _ : state) {
        const zelt::mesh::Topo* t = app->meshEdit.meshTopo();
        benchmark::DoNotOptimize(t);
        if (t != first) state.SkipWithError("the topology was built again");
    }
    state.counters["vertices"] = double(first->vertices.size());
}
// 101 x 101 = 10,201 and 317 x 317 = 100,489 vertices.
BENCHMARK(BM_MeshTopoUnchanged)->Arg(100)->Arg(316);

}  // namespace
