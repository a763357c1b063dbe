// The boundary search of HATCH by a point in a room plan: 10 x 10 rooms, each with a column beside the pick
// (200 loops in all, 440 segments).
#include <cmath>

#include <benchmark/benchmark.h>

#include "cad/cad_boundary.h"

namespace {

std::vector<zelt::BoundarySegment> roomPlan()
{
    std::vector<zelt::BoundarySegment> s;
    for (int i = 0; i <= 10; ++i) {
        s.push_back({0, i * 5.0, 50, i * 5.0});
        s.push_back({i * 5.0, 0, i * 5.0, 50});
    }
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            const double x0 = c * 5 + 3, y0 = r * 5 + 2;
            s.push_back({x0 + 1, y0, x0 + 1, y0 + 1});
            s.push_back({x0 + 1, y0 + 1, x0, y0 + 1});
            s.push_back({x0, y0 + 1, x0, y0});
            s.push_back({x0, y0, x0 + 1, y0});
        }
    return s;
}

void BM_HatchBoundaryRoomPlan(benchmark::State& state)
{
    const std::vector<zelt::BoundarySegment> plan = roomPlan();
    std::vector<zelt::BoundaryPoint> polygon;
    for (auto _ : state) {
        const bool ok = zelt::findBoundary(plan, 1.5, 2.5, polygon);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_HatchBoundaryRoomPlan)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Long lines in every direction (as a site plan of alignments has them): each crosses many grid cells.
void BM_HatchBoundaryLongDiagonals(benchmark::State& state)
{
    std::vector<zelt::BoundarySegment> s;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        const double a = 3.14159265358979 * i / n, r = 1000;
        const double ox = (i % 7) * 3.0, oy = (i % 11) * 2.0;
        s.push_back({ox - r * std::cos(a), oy - r * std::sin(a), ox + r * std::cos(a), oy + r * std::sin(a)});
    }
    std::vector<zelt::BoundaryPoint> polygon;
    for (auto _ : state) {
        const bool ok = zelt::findBoundary(s, 0.5, 0.25, polygon);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_HatchBoundaryLongDiagonals)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
