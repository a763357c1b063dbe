// The boundary search of HATCH by a point in a room plan: 10 x 10 rooms, each with a column beside the pick
// (200 loops in all, 440 segments).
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
