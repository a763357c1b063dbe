// Typed-input parsing, the cost of one drafting edit on a drawing that already holds many lines, and the object
// snap search under a moving cursor in a big drawing.
#include <benchmark/benchmark.h>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/top_down_view.h"
#include "cad/projected_cad_view.h"
#include "cad/typed_input.h"
#include "cad/cad_session.h"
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

// A drawing of N entities laid out as the big-drawing DXF is (nine in ten short lines in rows, the rest circles).
void addBigDrawing(zelt::VrShared& vr, int entities)
{
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        const int lines = entities / 10 * 9;
        for (int i = 0; i < entities; ++i) {
            if (i < lines) {
                const double x = (i % 1000) * 0.5, y = (i / 1000) * 2.0;
                d.addLine(d.createPoint({x, y, 0}), d.createPoint({x + 0.5, y + (i % 2 ? 0.25 : 0.0), 0}));
            } else {
                const int k = i - lines;
                d.addCircle(d.createPoint({600.0 + (k % 200) * 2.0, (k / 200) * 2.0, 0}), 0.75, {0, 0, 1});
            }
        }
        return true;
    });
}

zelt::SnapFlags bigDrawingSnaps()
{
    zelt::SnapFlags flags{};
    flags[zelt::kSnapEnd] = flags[zelt::kSnapMid] = flags[zelt::kSnapInt] = flags[zelt::kSnapQuadrant] =
        flags[zelt::kSnapCentre] = flags[zelt::kSnapNode] = true;
    return flags;
}

// The object snap search at a cursor that moves a pixel each time, over that drawing seen whole at 2 px a unit:
// through the snap index (index 1; the trees are made before the timing) or over every record (index 0), alone
// or with a LINE typed and undone after each search (edits 1), which the index follows.
void BM_DrawingSnapSearch(benchmark::State& state)
{
    const int entities = int(state.range(2));
    zelt::test::CadSession s;
    addBigDrawing(s.vr, entities);
    zelt::TopDownView& view = s.view;
    view.left = -10;
    view.top = 400;
    view.pixelsPerUnit = 2;
    const zelt::SnapFlags flags = bigDrawingSnaps();
    const bool every = state.range(0) == 0, edits = state.range(1) == 1;
    glm::dvec3 at;
    int kind = -1, step = 0;
    view.snapToDrawing(view.toScreen(100, 100), flags, 12.0, at, kind);
    for (auto _ : state) {
        const zelt::ScreenPoint cursor = view.toScreen(100, 100) + zelt::ScreenPoint(float(step % 400), float(step / 400 % 300));
        ++step;
        benchmark::DoNotOptimize(every ? view.snapToDrawingOverEveryRecord(cursor, flags, 12.0, at, kind)
                                       : view.snapToDrawing(cursor, flags, 12.0, at, kind));
        if (!edits) continue;
        for (const char* line : {"LINE", "0,-5", "40,-9", ""}) s.type(line);
        s.ctx.undoRedo(false, nullptr);
    }
}
BENCHMARK(BM_DrawingSnapSearch)
    ->ArgsProduct({{0, 1}, {0, 1}, {20000, 200000}})
    ->ArgNames({"index", "edits", "entities"})
    ->Unit(benchmark::kMillisecond);

// The first search of a view over that drawing, which makes the snap index's trees.
void BM_DrawingSnapIndexMaking(benchmark::State& state)
{
    zelt::VrShared vr;
    addBigDrawing(vr, int(state.range(0)));
    const zelt::SnapFlags flags = bigDrawingSnaps();
    for (auto _ : state) {
        zelt::TopDownView view(vr);
        view.left = -10;
        view.top = 400;
        view.pixelsPerUnit = 2;
        glm::dvec3 at;
        int kind = -1;
        benchmark::DoNotOptimize(view.snapToDrawing(view.toScreen(100, 100), flags, 12.0, at, kind));
    }
}
BENCHMARK(BM_DrawingSnapIndexMaking)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
