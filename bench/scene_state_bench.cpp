// The edit transaction with its publication on a large drawing, and what 100 undo steps of it hold.
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <benchmark/benchmark.h>

#include <cmath>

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

// Each pass leaves its line in the drawing, so the drawing grows by one line a pass beyond the
// 100,000 it starts with.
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

// The same drawing size as 1,000 definitions of 50 lines with two linked copies each: every transaction also
// synchronises the copies (one point of one copy moves, the other copy follows).
void BM_EditTransaction100kLinesInLinkedCopies(benchmark::State& state)
{
    zelt::VrShared vr;
    std::vector<std::uint32_t> firstPoints;
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        std::vector<std::uint32_t> firsts;
        for (int o = 0; o < 1000; ++o) {
            std::vector<std::uint32_t> ids;
            // 50 points at steps of 0.125 rad reach 6.125 rad, just short of a full turn, and
            // closing the chain adds the 50th line. The rings have radius 1 and stand 10 apart, so
            // they do not touch.
            for (int k = 0; k < 50; ++k)
                ids.push_back(d.createPoint({o * 10.0 + std::cos(k * 0.125), std::sin(k * 0.125), 0}));
            const std::vector<std::uint32_t> ents = zelt::draw::addLineChain(d, ids, true);
            firsts.push_back(d.createObject(ents, {}, "Block", {o * 10.0, 0, 0}));
        }
        d.syncLinkedCopies();
        for (std::uint32_t id : firsts) {
            std::vector<std::uint32_t> ents;
            d.objectDirectContents(id, &ents, nullptr);
            zelt::draw::duplicateEntities(d, ents, {0, 100, 0});
        }
        // Read once the copies exist and kept for the timed loop, which only moves points, so the
        // ids stay usable there.
        d.objectDirectContents(firsts[0], nullptr, &firstPoints);
        return true;
    });
    double dx = 0.01;
    for (auto _ : state) {
        vr.editDrawing([&](zelt::draw::Drawing& d) {
            d.transformPoints({firstPoints[0]}, {{{1, 0, 0, dx}, {0, 1, 0, 0}, {0, 0, 1, 0}}});
            return true;
        });
        // The shift alternates between +0.01 and -0.01, so each pass makes a real change, yet the
        // point returns to its place every second pass instead of drifting away.
        dx = -dx;
    }
    state.counters["lines"] = double(vr.lines.size());
}
BENCHMARK(BM_EditTransaction100kLinesInLinkedCopies)->Unit(benchmark::kMillisecond);

void BM_HundredUndoStepsOf100kLines(benchmark::State& state)
{
    for (auto _ : state) {
        zelt::VrShared vr;
        fillLines(vr, 100000);
        zelt::UndoHistory h;
        for (int i = 0; i < 100; ++i) {
            // The snapshot has to be taken before the edit, since it is the state the undo step is
            // recorded with. Taken afterwards, it would already contain the new point.
            auto before = vr.snapshotDrawing();
            // Points go to (0, -5) up to (99, -5), below the lines, which begin at y = 0. The edit
            // reports a change only if the point got a nonzero id.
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
// One pass already makes 100 edits on a fresh drawing and history, and the counters describe a
// single such run.
BENCHMARK(BM_HundredUndoStepsOf100kLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
