// TRIM with every shown entity as a cutting edge on a drawing of 50k lines: the kernel alone, and one pick
// through the command line (edge list, transaction, undo step).
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_trim_kernels.h"
#include "cad/top_down_view.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace {

// A plan of short random lines over 1 km, with one long line across the middle that many of them cross.
std::uint32_t fillPlan(zelt::draw::Drawing& d, int count)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0.0, 1000.0), len(-5.0, 5.0);
    for (int i = 1; i < count; ++i) {
        const double x = pos(rng), y = pos(rng);
        d.addLine(d.createPoint({x, y, 0}), d.createPoint({x + len(rng), y + len(rng), 0}));
    }
    return d.addLine(d.createPoint({0, 500, 0}), d.createPoint({1000, 500, 0}));
}

void BM_TrimKernelAllEdges(benchmark::State& state)
{
    zelt::draw::Drawing base;
    const std::uint32_t target = fillPlan(base, int(state.range(0)));
    std::vector<std::uint32_t> edges;
    for (const auto& e : base.entities) edges.push_back(e.id);
    std::unique_ptr<zelt::draw::Drawing> d;
    for (auto _ : state) {
        state.PauseTiming();
        d = std::make_unique<zelt::draw::Drawing>(base);  // the copy and the old one's release are not timed
        state.ResumeTiming();
        benchmark::DoNotOptimize(zelt::draw::trimAtEdges(*d, target, edges, {500, 500, 0}));
    }
}
BENCHMARK(BM_TrimKernelAllEdges)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_TrimPickThroughConsole(benchmark::State& state)
{
    zelt::VrShared vr;
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        fillPlan(d, int(state.range(0)));
        return true;
    });
    zelt::UndoHistory history;
    zelt::TopDownView view(vr);
    view.history = &history;
    view.left = 0;
    view.top = 1000;
    view.pixelsPerUnit = 1;
    zelt::CadConsole console;
    console.dynOn = false;
    zelt::CadCtx ctx;
    ctx.view = &view;
    ctx.shared = &vr;
    ctx.console = &console;
    ctx.history = &history;
    ctx.undoRedo = zelt::plainUndoRedo(vr, history);
    console.line = "TRIM";
    console.submit(ctx);
    console.line.clear();
    console.submit(ctx);  // Enter: every shown entity cuts
    for (auto _ : state) {
        console.line = "500,500";  // a typed pick on the long line
        console.submit(ctx);
        state.PauseTiming();
        console.line = "Undo";
        console.submit(ctx);
        state.ResumeTiming();
    }
    // Each pick trimmed and was undone again: one redoable step left.
    state.counters["redo"] = double(history.redoStack.size());
}
BENCHMARK(BM_TrimPickThroughConsole)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
