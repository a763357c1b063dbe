// Typed-input parsing and the cost of one drafting edit on a drawing that already holds many lines.
#include <benchmark/benchmark.h>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/top_down_view.h"
#include "cad/typed_input.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace {

void BM_ParseTypedPoint(benchmark::State& state)
{
    const glm::dvec3 base{1, 2, 3}, u{1, 0, 0}, v{0, 1, 0};
    glm::dvec3 out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelt::parseTypedPoint("@12.5,-3.25,1e2", &base, nullptr, u, v, out));
        benchmark::DoNotOptimize(zelt::parseTypedPoint("10<37.5", &base, nullptr, u, v, out));
    }
}
BENCHMARK(BM_ParseTypedPoint);

// One LINE segment through the console on a drawing of N lines: snapshot, transaction, undo step.
void BM_LineSegmentOnLargeDrawing(benchmark::State& state)
{
    zelt::VrShared vr;
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        for (int i = 0; i < state.range(0); ++i)
            d.addLine(d.createPoint({double(i), 0, 0}), d.createPoint({double(i), 1, 0}));
        return true;
    });
    zelt::UndoHistory history;
    zelt::TopDownView view(vr);
    zelt::CadConsole console;
    zelt::CadCtx ctx;
    ctx.view = &view;
    ctx.shared = &vr;
    ctx.console = &console;
    ctx.history = &history;
    console.line = "LINE";
    console.submit(ctx);
    console.line = "0,5";
    console.submit(ctx);
    double x = 0;
    for (auto _ : state) {
        x += 1;
        console.line = std::to_string(x) + ",5";
        console.submit(ctx);
    }
    state.counters["heldMB"] = double(history.heldBytes()) / 1e6;
}
BENCHMARK(BM_LineSegmentOnLargeDrawing)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
