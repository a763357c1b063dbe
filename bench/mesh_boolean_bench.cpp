// The Boolean modifier's kernel on two overlapping UV spheres (segments x rings: 16x8 .. 128x64), beside CGAL's
// corefinement of the same spheres fanned into triangles, and its parts apart: the BSP (the welded polygon
// soup) and the clean-up (T-junction vertices, then the coplanar merges).
//   BM_Boolean/op/segments, BM_BooleanBsp/op/segments, BM_BooleanCleanup/op/segments, BM_CgalCorefinement/op/segments
// op: 0 union, 1 difference, 2 intersection.
#include <benchmark/benchmark.h>

#include "model/mesh_boolean.h"
#include "model/mesh_cleanup.h"
#include "model/primitives.h"

#if __has_include(<CGAL/Polygon_mesh_processing/corefinement.h>)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#define ZELT_BENCH_CGAL 1
#endif

namespace {

using namespace zelt;

MeshGeom sphere(glm::dvec3 at, double size, int segments)
{
    PrimitiveSpec spec = primitiveDefaults(3);
    spec.size = size, spec.segments = segments, spec.rings = segments / 2;
    PrimitivePlacement placement;
    placement.location[0] = at.x, placement.location[1] = at.y, placement.location[2] = at.z;
    return makePrimitive(spec, placement);
}

struct Operands {
    MeshGeom a, b;
};

Operands operands(int segments)
{
    // Two spheres of one resolution, the second placed off every axis.
    return {sphere({0, 0, 0}, 2.0, segments), sphere({0.7, 0.4, 0.3}, 1.6, segments)};
}

void BM_Boolean(benchmark::State& state)
{
    const Operands o = operands(int(state.range(1)));
    std::size_t faces = 0;
    for (auto _ : state) {
        MeshGeom result = booleanMesh(o.a, o.b, int(state.range(0)));
        faces = result.faces.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["faces"] = double(faces);
    state.counters["inputTriangles"] = double(o.a.faces.size() + o.b.faces.size());
}

void BM_BooleanBsp(benchmark::State& state)
{
    const Operands o = operands(int(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(booleanPolygonSoup(o.a, o.b, int(state.range(0))));
}

void BM_BooleanCleanup(benchmark::State& state)
{
    const Operands o = operands(int(state.range(1)));
    const MeshGeom soup = booleanPolygonSoup(o.a, o.b, int(state.range(0)));
    for (auto _ : state) {
        MeshGeom mesh = soup;
        insertTJunctionVertices(mesh, 1e-6);
        mergeCoplanarFaces(mesh);
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["soupFaces"] = double(soup.faces.size());
}

#ifdef ZELT_BENCH_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Surface = CGAL::Surface_mesh<Kernel::Point_3>;

Surface triangulated(const MeshGeom& mesh)
{
    Surface surface;
    std::vector<Surface::Vertex_index> index;
    for (const auto& v : mesh.verts) index.push_back(surface.add_vertex(Kernel::Point_3(v.x, v.y, v.z)));
    for (const auto& f : mesh.faces)
        for (std::size_t i = 1; i + 1 < f.size(); ++i)
            surface.add_face(index[std::size_t(f[0])], index[std::size_t(f[i])], index[std::size_t(f[i + 1])]);
    return surface;
}

void BM_CgalCorefinement(benchmark::State& state)
{
    const Operands o = operands(int(state.range(1)));
    const int op = int(state.range(0));
    for (auto _ : state) {
        // The corefinement edits its inputs: each repetition starts from fresh copies, as ours does.
        Surface sa = triangulated(o.a), sb = triangulated(o.b), out;
        namespace PMP = CGAL::Polygon_mesh_processing;
        if (op == 0) PMP::corefine_and_compute_union(sa, sb, out);
        else if (op == 1) PMP::corefine_and_compute_difference(sa, sb, out);
        else PMP::corefine_and_compute_intersection(sa, sb, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CgalCorefinement)->ArgsProduct({{0, 1, 2}, {16, 23, 32, 64}})->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Boolean)->ArgsProduct({{0, 1, 2}, {16, 23, 32, 64}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BooleanBsp)->ArgsProduct({{0, 1, 2}, {16, 23, 32, 64}})->Unit(benchmark::kMillisecond);
// The clean-up's growth: 1k to 16k triangles per operand.
BENCHMARK(BM_BooleanCleanup)->ArgsProduct({{0}, {32, 64, 128}})->Unit(benchmark::kMillisecond);

}  // namespace
