// The Boolean modifier's kernel on two overlapping UV spheres (segments x rings: 16x8 .. 128x64), beside CGAL's
// corefinement of the same spheres fanned into triangles, and its parts apart: the BSP (the welded polygon
// soup) and the clean-up (T-junction vertices, then the coplanar merges).
//   BM_Boolean/op/segments, BM_BooleanBsp/op/segments, BM_BooleanCleanup/op/segments, BM_CgalCorefinement/op/segments
// op: 0 union, 1 difference, 2 intersection.
// The union of other shapes, with the time of the BSP (polygons, trees and weld) and of the rest (the clean-up)
// as counters of the same runs, beside CGAL's corefinement of the same shapes:
//   BM_UnionOf/shape/segments, BM_CgalUnionOf/shape/segments
// shape: 0 UV spheres (segments x segments/2), 1 tori (segments x segments/4), 2 cylinders (segments-sided caps),
// 3 the same cylinders with their caps in shared planes (ours only: CGAL takes minutes over the fans' slivers).
// All three operations on those shapes, the whole kernel, each beside CGAL's corefinement, wall and CPU time, with
// the result's faces and vertices in counters and a digest of it (its vertex list and its faces in order, XXH3)
// in the label, so that a change of speed shows it left the result alone:
//   BM_BooleanOf/op/shape/segments, BM_CgalBooleanOf/op/shape/segments
// The growth runs union spheres of 32 to 256 segments and tori of 48 to 384 (1k, 4k, 16k, 64k triangles an
// operand).
#include <benchmark/benchmark.h>
#define XXH_STATIC_LINKING_ONLY  // the state on the stack
#include <xxhash.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "model/mesh_boolean.h"
#include "model/mesh_cleanup.h"

#include "bench_boolean_shapes.h"

#if __has_include(<CGAL/Polygon_mesh_processing/corefinement.h>)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#define ZELT_BENCH_CGAL 1
#endif

namespace {

using namespace zelt;

struct Operands {
    MeshGeom a, b;
};

Operands operands(int segments)
{
    // Two spheres of one resolution, the second placed off every axis.
    return {bench::booleanShape(0, {0, 0, 0}, 2.0, segments),
            bench::booleanShape(0, {0.7, 0.4, 0.3}, 1.6, segments)};
}

// Two of one shape and resolution, the second smaller and off every axis.
Operands shapeOperands(int kind, int segments)
{
    if (kind == 3)  // cylinders of one height side by side: their caps in two shared planes
        return {bench::booleanShape(2, {0, 0, 0}, 2.0, segments),
                bench::booleanShape(2, {0.3, 0.2, 0}, 1.6, segments)};
    return {bench::booleanShape(kind, {0, 0, 0}, 2.0, segments),
            bench::booleanShape(kind, {0.3, 0.2, 0.15}, 1.6, segments)};
}

std::size_t triangleCount(const MeshGeom& mesh)
{
    std::size_t n = 0;
    for (const auto& f : mesh.faces) n += f.size() >= 3 ? f.size() - 2 : 0;
    return n;
}

void BM_UnionOf(benchmark::State& state)
{
    const Operands o = shapeOperands(int(state.range(0)), int(state.range(1)));
    using Clock = std::chrono::steady_clock;
    double bsp = 0, tJunctions = 0, merges = 0;
    std::size_t faces = 0, soupFaces = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        MeshGeom result = booleanPolygonSoup(o.a, o.b, 0);
        bsp += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        soupFaces = result.faces.size();
        bench::timedCleanup(result, tJunctions, merges);
        faces = result.faces.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["bspMs"] = benchmark::Counter(bsp, benchmark::Counter::kAvgIterations);
    state.counters["restMs"] = benchmark::Counter(tJunctions + merges, benchmark::Counter::kAvgIterations);
    state.counters["tJunctionMs"] = benchmark::Counter(tJunctions, benchmark::Counter::kAvgIterations);
    state.counters["mergeMs"] = benchmark::Counter(merges, benchmark::Counter::kAvgIterations);
    state.counters["soupFaces"] = double(soupFaces);
    state.counters["faces"] = double(faces);
    state.counters["triangles"] = double(triangleCount(o.a));  // an operand's, as CGAL is given it
}

// The result's vertex coordinates in order, then each face's corner count and indices in order.
std::string digest(const MeshGeom& mesh)
{
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, mesh.verts.data(), mesh.verts.size() * sizeof(mesh.verts[0]));
    for (const auto& f : mesh.faces) {
        const auto n = std::uint64_t(f.size());
        XXH3_64bits_update(&state, &n, sizeof n);
        XXH3_64bits_update(&state, f.data(), f.size() * sizeof(f[0]));
    }
    char text[32];
    std::snprintf(text, sizeof text, "digest=%016llx", static_cast<unsigned long long>(XXH3_64bits_digest(&state)));
    return text;
}

void BM_BooleanOf(benchmark::State& state)
{
    const Operands o = shapeOperands(int(state.range(1)), int(state.range(2)));
    MeshGeom result;
    for (auto _ : state) {
        result = booleanMesh(o.a, o.b, int(state.range(0)));
        benchmark::DoNotOptimize(result);
    }
    state.counters["faces"] = double(result.faces.size());
    state.counters["verts"] = double(result.verts.size());
    state.counters["triangles"] = double(triangleCount(o.a));
    state.SetLabel(digest(result));
}

// Each operation on 128x64 spheres, 96x24 and 192x48 tori and cylinders of 1024 segments; the union's growth.
void booleanOfArgs(benchmark::internal::Benchmark* b)
{
    const std::pair<int, int> shapes[] = {{0, 128}, {1, 96}, {1, 192}, {2, 1024}};
    for (int op = 0; op < 3; ++op)
        for (const auto& [shape, segments] : shapes) b->Args({op, shape, segments});
    for (const int segments : {32, 64, 256}) b->Args({0, 0, segments});
    for (const int segments : {48, 384}) b->Args({0, 1, segments});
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

void BM_CgalUnionOf(benchmark::State& state)
{
    const Operands o = shapeOperands(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        Surface sa = triangulated(o.a), sb = triangulated(o.b), out;
        CGAL::Polygon_mesh_processing::corefine_and_compute_union(sa, sb, out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["triangles"] = double(triangleCount(o.a));
}
void BM_CgalBooleanOf(benchmark::State& state)
{
    const Operands o = shapeOperands(int(state.range(1)), int(state.range(2)));
    const int op = int(state.range(0));
    Surface out;
    for (auto _ : state) {
        Surface sa = triangulated(o.a), sb = triangulated(o.b);
        out = Surface();
        namespace PMP = CGAL::Polygon_mesh_processing;
        if (op == 0) PMP::corefine_and_compute_union(sa, sb, out);
        else if (op == 1) PMP::corefine_and_compute_difference(sa, sb, out);
        else PMP::corefine_and_compute_intersection(sa, sb, out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["faces"] = double(out.number_of_faces());
    state.counters["verts"] = double(out.number_of_vertices());
    state.counters["triangles"] = double(triangleCount(o.a));
}
BENCHMARK(BM_CgalBooleanOf)->Apply(booleanOfArgs)->Unit(benchmark::kMillisecond);

// 1k, 4k and 16k triangles an operand: spheres 32 to 128 segments, tori 48 to 192; cylinders of 1024 segments.
BENCHMARK(BM_CgalUnionOf)
    ->Args({0, 32})->Args({0, 64})->Args({0, 128})->Args({1, 48})->Args({1, 96})->Args({1, 192})->Args({2, 1024})
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_BooleanOf)->Apply(booleanOfArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionOf)
    ->Args({0, 32})->Args({0, 64})->Args({0, 128})->Args({1, 48})->Args({1, 96})->Args({1, 192})->Args({2, 1024})
    ->Args({3, 1024})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Boolean)->ArgsProduct({{0, 1, 2}, {16, 23, 32, 64}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BooleanBsp)->ArgsProduct({{0, 1, 2}, {16, 23, 32, 64}})->Unit(benchmark::kMillisecond);
// The clean-up's growth: 1k to 16k triangles per operand.
BENCHMARK(BM_BooleanCleanup)->ArgsProduct({{0}, {32, 64, 128}})->Unit(benchmark::kMillisecond);

}  // namespace
