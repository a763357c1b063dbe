// delaunay2d beside CGAL's Delaunay_triangulation_2 on the same points (our target: at most 1.1x CGAL's time at
// 4 M points). Random points have no two distances from the seed circle's centre alike; a regular grid has many
// alike, so it times the path that keeps the comparison sort's order for ties.
//   */points/kind: kind 0 random in a square, 1 a square grid, 2 a square grid with each node moved up to 0.2 (the
//   400k rows are the size of the contour engine's largest blocks on its off-centre grid)
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "core/parallel.h"
#include "model/delaunay2d.h"
#include "model/delaunay2d_strips.h"

namespace {

zelt::PlanePoints benchPoints(std::size_t n, std::int64_t kind)
{
    zelt::PlanePoints p(n);
    if (kind == 2) {
        // Each node moved up to 0.2 off its place, as in the contour bench's off-centre grid.
        const auto side = std::size_t(std::ceil(std::sqrt(double(n))));
        for (std::size_t i = 0; i < n; ++i) {
            const auto h = std::uint32_t((i % side) * 7919 + (i / side) * 104729);
            p[i] = {double(i % side) + double(h % 1000) / 2500 - 0.2, double(i / side) + double(h / 1000 % 1000) / 2500 - 0.2};
        }
        return p;
    }
    if (kind == 1) {
        const auto side = std::size_t(std::ceil(std::sqrt(double(n))));
        for (std::size_t i = 0; i < n; ++i) p[i] = {double(i % side), double(i / side)};
        return p;
    }
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> d(0.0, 1000.0);
    for (auto& q : p) q = {d(rng), d(rng)};
    return p;
}

void ZeltDelaunay(benchmark::State& state)
{
    const auto p = benchPoints(std::size_t(state.range(0)), state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(zelt::delaunay2d(p));
}

// In strips at once, as the contour engine triangulates a large block (8 spacings read past each strip's sides).
void ZeltDelaunayInStrips(benchmark::State& state)
{
    const auto p = benchPoints(std::size_t(state.range(0)), state.range(1));
    const auto strips = unsigned(std::min<std::uint64_t>(8, zelt::parallelWorkerCount(p.size())));
    std::vector<std::int32_t> twins;
    bool joined = false;
    for (auto _ : state) benchmark::DoNotOptimize(zelt::delaunay2dInStrips(p, strips, 8, twins, &joined));
    state.counters["strips"] = joined ? double(strips) : 1;
}

void CgalDelaunay(benchmark::State& state)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    const auto p = benchPoints(std::size_t(state.range(0)), state.range(1));
    std::vector<K::Point_2> in;
    for (const auto& q : p) in.emplace_back(q.x, q.y);
    for (auto _ : state) {
        CGAL::Delaunay_triangulation_2<K> dt(in.begin(), in.end());
        benchmark::DoNotOptimize(dt.number_of_faces());
    }
}

}  // namespace

BENCHMARK(ZeltDelaunay)->ArgsProduct({{1000000, 2000000, 4000000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ZeltDelaunay)->ArgsProduct({{400000}, {2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZeltDelaunayInStrips)->ArgsProduct({{400000}, {2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CgalDelaunay)->ArgsProduct({{1000000, 2000000, 4000000}, {0, 1}})->Unit(benchmark::kMillisecond);
