// The drawing's objects as exchange meshes over the same million faces, cut into 100 or 1,000 objects: faces
// are sorted to their objects in one pass, so the two should cost about the same (at most twice).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "model/mesh_geom.h"
#include "model/object_meshes.h"
#include "scene/drawing.h"

namespace {

struct Scene {
    zelt::draw::Drawing drawing;
    std::vector<zelt::Face> faces;
};

const Scene& scene(int objects)
{
    static std::map<int, Scene> made;
    auto [it, added] = made.try_emplace(objects);
    if (!added) return it->second;
    Scene& s = it->second;
    constexpr int kFaces = 1000000;
    const int perObject = kFaces / objects;
    for (int o = 0; o < objects; ++o) {
        zelt::MeshGeom strip;
        for (int i = 0; i <= perObject; ++i) {
            strip.verts.push_back({o * 2.0, i * 0.01, 0});
            strip.verts.push_back({o * 2.0 + 1, i * 0.01, 0});
        }
        for (int i = 0; i < perObject; ++i) strip.faces.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
        std::vector<std::uint32_t> lines, points;
        zelt::meshToDrawing(s.drawing, s.faces, strip, "0", zelt::kMeshLineRgba, zelt::kMeshFaceColour, &lines, &points);
        // The object record made directly: grouping through the drawing's own command scans the whole drawing.
        zelt::draw::Object part;
        part.id = s.drawing.takeId();
        std::snprintf(part.nm, sizeof part.nm, "Part %d", o);
        s.drawing.addObjectRecord(part);
        for (std::uint32_t id : lines) s.drawing.findEntity(id)->ob = part.id;
        for (std::uint32_t id : points) s.drawing.findPoint(id)->ob = part.id;
        for (std::size_t f = s.faces.size() - std::size_t(perObject); f < s.faces.size(); ++f) s.faces[f].objectId = part.id;
    }
    return s;
}

void ObjectMeshes(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    const std::unordered_map<std::string, zelt::draw::Rgba> layers;
    for (auto _ : state) benchmark::DoNotOptimize(zelt::drawingObjectMeshes(s.drawing, s.faces, layers, nullptr));
}
BENCHMARK(ObjectMeshes)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
