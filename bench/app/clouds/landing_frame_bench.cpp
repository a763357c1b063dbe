// A cloud's landing in the real window: a 20 M-point cloud (its octree built beforehand) opened from the command
// line, and the program's own frame-gap lines of that run read back: the longest gap between frames while the
// load ran (the frames before the landing) and the longest from the landing until the view held the cloud (the
// landing frame and those after it). Then ordinary frames of the landed cloud: a wheel step over the view makes
// the view draw the cloud again, timed from the step until the program has drawn two more frames, against two
// frames with nothing to draw again. Needs a display (DISPLAY, else a private Xvfb); skips without one.
// Run it alone or under the window tests' lock (tests/support/private_session.sh): the program opens the shared
// automation socket.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/app_process.h"
#include "app/automation_client.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

namespace {

// The "longest frame gap N ms" of the first stderr line that holds `marker`; -1 when there is none.
double longestGap(const std::string& text, const std::string& marker)
{
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return -1;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    std::smatch m;
    return std::regex_search(line, m, std::regex("longest frame gap ([0-9]+) ms")) ? std::stod(m[1]) : -1;
}

double median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median time of a wheel step over the view until two frames later (the view draws the cloud again in one
// of them), alternately in and out so the picture stays about the same; and of two frames with nothing new.
// -1 when the program does not answer.
void ordinaryFrames(double& redrawMs, double& idleMs)
{
    redrawMs = idleMs = -1;
    zelt::platform::PipeConnection pipe;
    std::string error;
    if (!zelt::platform::connectPipe(zelt::links::kAutomationPipeName, 10000, pipe, error)) return;
    int view[4];
    if (!zelt::test::viewImageRect(pipe, view)) return;
    const std::string centre = std::to_string(view[0] + view[2] / 2) + " " + std::to_string(view[1] + view[3] / 2);
    if (zelt::test::sendInput(pipe, "mousemove " + centre) != 0) return;
    std::vector<double> redraws, idle;
    for (int step = 0; step < 6; ++step) {
        auto start = std::chrono::steady_clock::now();
        zelt::test::settleFrames(pipe, 2);
        idle.push_back(msSince(start));
        start = std::chrono::steady_clock::now();
        if (zelt::test::sendInput(pipe, step % 2 == 0 ? "click 4" : "click 5") != 0) return;
        redraws.push_back(msSince(start));
    }
    redrawMs = median(redraws);
    idleMs = median(idle);
}

void BM_LandingFrameAgainstTheFramesBefore(benchmark::State& state)
{
    zelt::test::TestDisplay display;
    if (display.display().empty()) {
        state.SkipWithError("no X display and no Xvfb to start one");
        return;
    }
    const std::uint64_t points = std::uint64_t(state.range(0)) * 1000000;
    zelt::test::TempDir dir;
    const auto las = dir.path() / "cloud.las";
    std::string error;
    zelt::OctreeBuildOptions options;
    if (!zelt::test::writeCubeLas(las, points, &error) ||
        !zelt::buildOctree(zelt::utf8Of(las), zelt::utf8Of(zelt::octreePathFor(las)), &options, nullptr, &error)) {
        state.SkipWithError(("the cloud was not made: " + error).c_str());
        return;
    }
    for (auto _ : state) {
        zelt::test::TempDir settings;
        zelt::test::AppProcess app;
        if (!app.start(settings.path(), {"DISPLAY=" + display.display()}, {las.string()}) ||
            !app.waitForText("[cloud] landing: ")) {
            state.SkipWithError("the cloud did not land in the window");
            return;
        }
        const std::string text = app.stderrText();
        // The program's own lines of the load, the upload and the landing, for the reader of the figures.
        for (std::size_t at = text.find("[cloud] "); at != std::string::npos; at = text.find("[cloud] ", at + 1))
            std::fprintf(stderr, "%s\n", text.substr(at, text.find('\n', at) - at).c_str());
        const double before = longestGap(text, " frames while loading ");
        const double landing = longestGap(text, "[cloud] landing: ");
        state.SetIterationTime(landing / 1000.0);
        state.counters["landing_gap_ms"] = landing;
        state.counters["frames_before_gap_ms"] = before;
        state.counters["landing_over_before"] = before > 0 ? landing / before : 0;
        double redraw = -1, idle = -1;
        ordinaryFrames(redraw, idle);
        state.counters["ordinary_redraw_ms"] = redraw;
        state.counters["two_idle_frames_ms"] = idle;
        state.counters["landing_over_ordinary"] = redraw > 0 ? landing / redraw : 0;
        ::kill(app.pid(), SIGTERM);
        app.waitForExit();
    }
}
BENCHMARK(BM_LandingFrameAgainstTheFramesBefore)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
