// delaunay2d of random points beside CGAL's Delaunay_triangulation_2 on the same points (our target: at most
// twice CGAL's time at 1 M points).
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "model/delaunay2d.h"

namespace {

zelt::PlanePoints randomPoints(std::size_t n)
{
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> d(0.0, 1000.0);
    zelt::PlanePoints p(n);
    for (auto& q : p) q = {d(rng), d(rng)};
    return p;
}

void ZeltDelaunay(benchmark::State& state)
{
    const auto p = randomPoints(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zelt::delaunay2d(p));
}

void CgalDelaunay(benchmark::State& state)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    const auto p = randomPoints(std::size_t(state.range(0)));
    std::vector<K::Point_2> in;
    for (const auto& q : p) in.emplace_back(q.x, q.y);
    for (auto _ : state) {
        CGAL::Delaunay_triangulation_2<K> dt(in.begin(), in.end());
        benchmark::DoNotOptimize(dt.number_of_faces());
    }
}

}  // namespace

BENCHMARK(ZeltDelaunay)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(CgalDelaunay)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
