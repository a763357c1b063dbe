// The edit transaction with its publication on a large drawing, and what 100 undo steps of it hold.
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <benchmark/benchmark.h>

namespace {

void fillLines(zelt::VrShared& vr, int count)
{
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        for (int i = 0; i < count; ++i)
            d.addLine(d.createPoint({double(i % 1000), double(i / 1000), 0}),
                      d.createPoint({double(i % 1000) + 0.5, double(i / 1000), 0}));
        return true;
    });
}

void BM_EditTransaction100kLines(benchmark::State& state)
{
    zelt::VrShared vr;
    fillLines(vr, 100000);
    std::uint32_t id = 0;
    for (auto _ : state) {
        vr.editDrawing([&](zelt::draw::Drawing& d) {
            id = d.addLine(d.createPoint({-1, -1, 0}), d.createPoint({-2, -2, 0}));
            return true;
        });
    }
    benchmark::DoNotOptimize(id);
}
BENCHMARK(BM_EditTransaction100kLines)->Unit(benchmark::kMillisecond);

void BM_HundredUndoStepsOf100kLines(benchmark::State& state)
{
    for (auto _ : state) {
        zelt::VrShared vr;
        fillLines(vr, 100000);
        zelt::UndoHistory h;
        for (int i = 0; i < 100; ++i) {
            auto before = vr.snapshotDrawing();
            vr.editDrawing([&](zelt::draw::Drawing& d) { return d.createPoint({double(i), -5, 0}) != 0; });
            zelt::recordDrawingUndo(vr, h, before);
        }
        const double drawingBytes = double(zelt::approximateBytes(*vr.snapshotDrawing()));
        state.counters["held_MiB"] = double(h.heldBytes()) / (1 << 20);
        state.counters["drawing_MiB"] = drawingBytes / (1 << 20);
        // With snapshots shared between neighbouring steps, 100 steps hold about 101 drawings, not 200.
        state.counters["drawings_held"] = double(h.heldBytes()) / drawingBytes;
    }
}
BENCHMARK(BM_HundredUndoStepsOf100kLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
