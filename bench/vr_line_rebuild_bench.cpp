// The headset frame's part in a change of a 200,000-line drawing (the lines made anew, as a DXF append or its
// undo publishes them): the frame that meets the change with the worker (it starts the build, which copies the
// records; the lines as they were stay drawn) beside the build in that frame, with the whole drawing shown (the tube
// budget ends the build early) and with a section beside it (every record visited). Counters: the frame's hold in
// milliseconds, and the worker's build until its lines come in.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "scene/vr_shared.h"
#include "vr/drawing_lines.h"
#include "vr/session_record.h"

namespace {

using namespace zelt;

constexpr int kLines = 200000;

void publish(VrShared& shared, int shift)
{
    std::lock_guard lock(shared.stateMutex);
    shared.lines.clear();
    for (int i = 0; i < kLines; ++i) {
        LineRecord r;
        const double x = double(i % 500), y = double(i / 500);
        r.a = {x, y + shift, 0.0};
        r.b = {x + 0.8, y + 0.3, 0.1 * (i % 7)};
        std::snprintf(r.layer, sizeof r.layer, "LAYER_%d", i % 12);
        shared.lines.push_back(r);
    }
    shared.lineGeneration.fetch_add(1);
}

void BM_VrLineChangeFrame(benchmark::State& state)
{
    const bool onWorker = state.range(0) != 0, section = state.range(1) != 0;
    VrShared shared;
    if (section) {
        // A thin horizontal section above the drawing: no line gives a tube, so the build
        // visits every record instead of stopping at the tube budget.
        shared.sectionEnabled.store(1);
        shared.sectionGeom.store(1);
        shared.sectionAxis.store(2);
        shared.sectionPosM.store(5.0f);
        shared.sectionThickness.store(0.01f);
    }
    VrSession s;
    s.shared = &shared;
    s.lineBuilder.linesOnAWorker = onWorker ? 200000 : std::size_t(-1);
    publish(shared, 0);
    rebuildDrawingLines(s);
    while (s.lineBuilder.busy()) {
        while (!s.lineBuilder.finished()) std::this_thread::yield();
        rebuildDrawingLines(s);
    }
    double frameMs = 0, workerMs = 0;
    int shift = 0;
    for (auto _ : state) {
        state.PauseTiming();
        publish(shared, ++shift % 2);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        rebuildDrawingLines(s);
        const auto held = std::chrono::steady_clock::now();
        while (s.lineBuilder.busy()) {
            while (!s.lineBuilder.finished()) std::this_thread::yield();
            rebuildDrawingLines(s);
        }
        const auto end = std::chrono::steady_clock::now();
        frameMs += std::chrono::duration<double, std::milli>(held - start).count();
        workerMs += std::chrono::duration<double, std::milli>(end - held).count();
    }
    state.counters["frame_hold_ms"] = frameMs / double(state.iterations());
    state.counters["worker_ms"] = workerMs / double(state.iterations());
    state.SetLabel(std::string(onWorker ? "on the worker" : "in the frame") + (section ? ", section on" : ""));
}

}  // namespace

BENCHMARK(BM_VrLineChangeFrame)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
