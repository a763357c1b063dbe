// A big drawing against a small one, side by side in one run: an Append of an R12 DXF of 200,000 entities
// (180,000 LINE, 20,000 CIRCLE on 7 layers) against one of 20,000, each whole, its landing on the UI thread alone
// and the file's read before it; one LINE typed at the command line and its
// undo in that 200,000-entity drawing against the same in an empty one; a Blender push that updates 100,000
// objects against one that updates 10,000; and the memory a typed line takes after 15,000 typed lines, with
// the share the 100 undo steps hold. Each figure is a counter of its own benchmark (milliseconds, bytes) beside
// the ratio the figures should keep (big over small: at most 5 for the Append, 10 for the Blender update, 1.5
// for the line and its undo).
#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/exchange/mesh_exchange.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/panels/host.h"
#include "app/project/flow.h"
#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "platform/paths.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "support/dxf_import_landing.h"
#include "support/headless_imgui.h"
#include "support/test_paths.h"

#include "bench_blender_push.h"
#include "bench_memory.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zelt;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The run's folder (settings, the DXF files, the link's folder), gone when the program ends.
const test::TempDir& benchDir()
{
    static const test::TempDir dir;
    return dir;
}

// An R12 DXF of `lines` LINE and `circles` CIRCLE entities over 7 layers: the lines run in rows of 1,000
// joined segments (their ends shared), the circles stand on a grid beside them.
fs::path r12File(int lines, int circles)
{
    const fs::path path = benchDir().path() / ("drawing_" + std::to_string(lines + circles) + ".dxf");
    if (fs::exists(path)) return path;
    std::ofstream out(path);
    out << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n7\n";
    for (int l = 0; l < 7; ++l) out << "0\nLAYER\n2\nLAYER_" << l << "\n70\n0\n62\n" << l + 1 << "\n6\nCONTINUOUS\n";
    out << "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < lines; ++i) {
        const double x = (i % 1000) * 0.5, y = (i / 1000) * 2.0;
        out << "0\nLINE\n8\nLAYER_" << i % 7 << "\n10\n" << x << "\n20\n" << y << "\n30\n0.0\n11\n" << x + 0.5
            << "\n21\n" << y + (i % 2 ? 0.25 : 0.0) << "\n31\n0.0\n";
    }
    for (int i = 0; i < circles; ++i)
        out << "0\nCIRCLE\n8\nLAYER_" << i % 7 << "\n10\n" << 600.0 + (i % 200) * 2.0 << "\n20\n" << (i / 200) * 2.0
            << "\n30\n0.0\n40\n0.75\n";
    out << "0\nENDSEC\n0\nEOF\n";
    return path;
}

struct Session {
    ImGuiContext* ui = test::createHeadlessImGui();
    std::unique_ptr<App> app;
    Session()
    {
        fs::create_directories(benchDir().path() / "settings");
        platform::overrideSettingsDir(benchDir().path() / "settings");
        app = std::make_unique<App>();
    }
    ~Session()
    {
        app.reset();
        platform::overrideSettingsDir({});
        ImGui::DestroyContext(ui);
    }
    // The shell's UI frame (menu, panels) that follows an edit; the 3D view's own drawing is not in it.
    void uiFrame()
    {
        ImGui::GetIO().DeltaTime = 0.016f;
        ImGui::NewFrame();
        app->panelHost.uiFrame();
        ImGui::Render();
    }
    void type(CadCtx& ctx, const std::string& text)
    {
        app->document.console.line = text;
        app->document.console.submit(ctx);
        app->document.console.update(ctx);
    }
    // LINE from a to b, ended with Enter: one undo step.
    void typeLine(double x0, double y0, double x1, double y1)
    {
        CadCtx ctx = app->commands.commandContext();
        char a[64], b[64];
        std::snprintf(a, sizeof a, "%.3f,%.3f", x0, y0);
        std::snprintf(b, sizeof b, "%.3f,%.3f", x1, y1);
        type(ctx, "LINE");
        type(ctx, a);
        type(ctx, b);
        type(ctx, "");
    }
    // Draw / Edit's Import DXF, then the window's Append; the milliseconds of the Append, from the press until
    // its job has landed (the landing asked for as soon as the job has finished, as a frame would), and of the
    // landing alone (the UI thread's share) in `landing`.
    double appendDxf(const fs::path& path, double* landing = nullptr, double* read = nullptr)
    {
        const Clock::time_point reading = Clock::now();
        app->drawingPanels.importDxf(path.string());
        test::landDxfRead(*app);
        if (read) *read = msSince(reading);
        const Clock::time_point start = Clock::now();
        app->project.applyDxfImport(true);
        const double landed = test::landDxfImport(*app);
        if (landing) *landing = landed;
        return msSince(start);
    }
    std::size_t entities()
    {
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.drawing.entities.size();
    }
};

void BM_DxfAppend200kAgainst20k(benchmark::State& state)
{
    for (auto _ : state) {
        double small = 0, big = 0, smallLanding = 0, bigLanding = 0, smallRead = 0, bigRead = 0;
        {
            Session s;
            small = s.appendDxf(r12File(18000, 2000), &smallLanding, &smallRead);
            if (s.entities() != 20000) state.SkipWithError("the 20,000 entities did not all come in");
        }
        {
            Session s;
            big = s.appendDxf(r12File(180000, 20000), &bigLanding, &bigRead);
            if (s.entities() != 200000) state.SkipWithError("the 200,000 entities did not all come in");
        }
        state.counters["append_20k_ms"] = small;
        state.counters["append_200k_ms"] = big;
        state.counters["ratio"] = big / small;
        state.counters["landing_20k_ms"] = smallLanding;
        state.counters["landing_200k_ms"] = bigLanding;
        // The file read by Import DXF... before the window asks (on the UI thread, in the dialog's answer).
        state.counters["read_20k_ms"] = smallRead;
        state.counters["read_200k_ms"] = bigRead;
    }
}
BENCHMARK(BM_DxfAppend200kAgainst20k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The line and its undo, each with the UI frame that follows it and the median of five, in the drawing as the
// session holds it.
void lineAndUndo(Session& s, double& lineMs, double& undoMs)
{
    std::vector<double> lines, undos;
    for (int i = 0; i < 5; ++i) {
        const std::size_t before = s.entities();
        Clock::time_point start = Clock::now();
        s.typeLine(-10.0 - i, -10.0, -20.0 - i, -15.0);
        s.uiFrame();
        lines.push_back(msSince(start));
        start = Clock::now();
        s.app->commands.undoRedo(true);
        s.uiFrame();
        undos.push_back(msSince(start));
        if (s.entities() != before) throw std::runtime_error("the undo did not take the line back");
    }
    std::sort(lines.begin(), lines.end());
    std::sort(undos.begin(), undos.end());
    lineMs = lines[2];
    undoMs = undos[2];
}

void BM_LineAndUndoIn200kAgainstEmpty(benchmark::State& state)
{
    for (auto _ : state) {
        double emptyLine = 0, emptyUndo = 0, bigLine = 0, bigUndo = 0;
        {
            Session s;
            s.uiFrame();
            lineAndUndo(s, emptyLine, emptyUndo);
        }
        {
            Session s;
            s.appendDxf(r12File(180000, 20000));
            s.uiFrame();
            lineAndUndo(s, bigLine, bigUndo);
        }
        state.counters["line_empty_ms"] = emptyLine;
        state.counters["line_200k_ms"] = bigLine;
        state.counters["line_ratio"] = bigLine / emptyLine;
        state.counters["undo_empty_ms"] = emptyUndo;
        state.counters["undo_200k_ms"] = bigUndo;
        state.counters["undo_ratio"] = bigUndo / emptyUndo;
    }
}
BENCHMARK(BM_LineAndUndoIn200kAgainstEmpty)->Unit(benchmark::kMillisecond)->Iterations(1);

// Milliseconds of a second push that updates every one of n cubes.
double blenderUpdate(int n)
{
    const fs::path folder = benchDir().path() / ("link_" + std::to_string(n));
    fs::create_directories(folder);
    const std::string first = bench::cubePush(n, folder, 1), second = bench::cubePush(n, folder, 2);
    Session s;
    s.app->exchange.blender.state.folder = folder.string();
    s.app->exchange.blender.state.originValid = true;
    std::string error;
    if (!s.app->exchange.blender.receive(first, error)) throw std::runtime_error(error);
    const Clock::time_point start = Clock::now();
    if (!s.app->exchange.blender.receive(second, error)) throw std::runtime_error(error);
    const double ms = msSince(start);
    if (s.app->exchange.blender.state.status.find(std::to_string(n) + " updated") == std::string::npos)
        throw std::runtime_error("not every cube was updated");
    return ms;
}

// The median of three of each, the small and the big update taken in turn: a shared machine's load, which
// changes over the run, then weighs on both sides of the ratio alike.
void BM_BlenderUpdate100kAgainst10k(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> small, big;
        for (int run = 0; run < 3; ++run) {
            small.push_back(blenderUpdate(10000));
            big.push_back(blenderUpdate(100000));
        }
        std::sort(small.begin(), small.end());
        std::sort(big.begin(), big.end());
        state.counters["update_10k_ms"] = small[1];
        state.counters["update_100k_ms"] = big[1];
        state.counters["ratio"] = big[1] / small[1];
    }
}
BENCHMARK(BM_BlenderUpdate100kAgainst10k)->Unit(benchmark::kMillisecond)->Iterations(1);

// 15,000 lines typed one after another into an empty drawing: the memory the session grew by per line, and the
// share of it that goes when the undo steps (the newest 100) are let go.
void BM_MemoryPerTypedLine(benchmark::State& state)
{
    constexpr int kLines = 15000;
    for (auto _ : state) {
        Session s;
        malloc_trim(0);
        const double start = double(bench::residentBytes());
        for (int i = 0; i < kLines; ++i) {
            const double x = (i % 100) * 2.0, y = (i / 100) * 2.0;
            s.typeLine(x, y, x + 1.0, y + 0.5);
        }
        if (s.entities() != std::size_t(kLines)) state.SkipWithError("not every line was made");
        malloc_trim(0);
        const double grown = double(bench::residentBytes()) - start;
        const double steps = double(s.app->document.history.undoStack.size());
        s.app->document.history.undoStack.clear();
        s.app->document.history.redoStack.clear();
        malloc_trim(0);
        const double withoutSteps = double(bench::residentBytes()) - start;
        state.counters["bytes_per_line"] = grown / kLines;
        state.counters["undo_steps"] = steps;
        state.counters["undo_share"] = (grown - withoutSteps) / grown;
    }
}
BENCHMARK(BM_MemoryPerTypedLine)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
