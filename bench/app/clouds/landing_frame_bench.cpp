// A cloud's landing in the real window: a 20 M-point cloud (its octree built beforehand) opened from the command
// line, and the program's own frame-gap lines of that run read back: the longest gap between frames while the
// load ran (the frames before the landing) and the longest from the landing until the view held the cloud (the
// landing frame and those after it). Then ordinary frames of the landed cloud after wheel steps over the view
// (see ordinaryFrames). Needs a display (DISPLAY, else a private Xvfb); skips without one.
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

// Whether the program says it is busy (a picture still being drawn over frames counts); false when it does not
// answer.
bool programBusy(zelt::platform::PipeConnection& pipe)
{
    return zelt::test::askAutomation(pipe, R"({"cmd":"windows"})").find("\"busy\":true") != std::string::npos;
}

// Ordinary frames of the landed cloud, medians over wheel steps over the view, alternately in and out so the
// picture stays about the same: from the step until two frames later (the view starts its picture again in one
// of them); from the step until the picture is whole again, and that time per frame drawn meanwhile (the frames
// that add to a picture while the camera holds still); and two frames with nothing new once it is whole.
// Each -1 when the program does not answer.
struct OrdinaryFrames {
    double redrawMs = -1, wholeMs = -1, refineFrameMs = -1, idleMs = -1;
};
OrdinaryFrames ordinaryFrames()
{
    OrdinaryFrames out;
    zelt::platform::PipeConnection pipe;
    std::string error;
    if (!zelt::platform::connectPipe(zelt::links::kAutomationPipeName, 10000, pipe, error)) return out;
    int view[4];
    if (!zelt::test::viewImageRect(pipe, view)) return out;
    const std::string centre = std::to_string(view[0] + view[2] / 2) + " " + std::to_string(view[1] + view[3] / 2);
    if (zelt::test::sendInput(pipe, "mousemove " + centre) != 0) return out;
    std::vector<double> redraws, wholes, refines, idle;
    for (int step = 0; step < 6; ++step) {
        while (programBusy(pipe) && !zelt::test::pastTestDeadline()) zelt::test::settleFrames(pipe, 1);
        auto start = std::chrono::steady_clock::now();
        zelt::test::settleFrames(pipe, 2);
        idle.push_back(msSince(start));
        start = std::chrono::steady_clock::now();
        if (zelt::test::sendInput(pipe, step % 2 == 0 ? "click 4" : "click 5") != 0) return out;
        const int firstFrame = zelt::test::frameNumber(pipe);
        zelt::test::settleFrames(pipe, 2);
        redraws.push_back(msSince(start));
        const auto refineStart = std::chrono::steady_clock::now();
        const int refineFirst = zelt::test::frameNumber(pipe);
        while (programBusy(pipe) && !zelt::test::pastTestDeadline()) zelt::test::settleFrames(pipe, 1);
        wholes.push_back(msSince(start));
        const int frames = zelt::test::frameNumber(pipe) - refineFirst;
        if (firstFrame >= 0 && frames > 0) refines.push_back(msSince(refineStart) / frames);
    }
    out.redrawMs = median(redraws);
    out.wholeMs = median(wholes);
    out.refineFrameMs = median(refines);
    out.idleMs = median(idle);
    return out;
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
        for (const char* marker : {"[cloud] ", "[view] the landed picture"})
            for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
                std::fprintf(stderr, "%s\n", text.substr(at, text.find('\n', at) - at).c_str());
        const double before = longestGap(text, " frames while loading ");
        const double landing = longestGap(text, "[cloud] landing: ");
        state.SetIterationTime(landing / 1000.0);
        state.counters["landing_gap_ms"] = landing;
        state.counters["frames_before_gap_ms"] = before;
        state.counters["landing_over_before"] = before > 0 ? landing / before : 0;
        const OrdinaryFrames ordinary = ordinaryFrames();
        state.counters["ordinary_redraw_ms"] = ordinary.redrawMs;
        state.counters["picture_whole_ms"] = ordinary.wholeMs;
        state.counters["refine_frame_ms"] = ordinary.refineFrameMs;
        state.counters["two_idle_frames_ms"] = ordinary.idleMs;
        state.counters["landing_over_ordinary"] = ordinary.redrawMs > 0 ? landing / ordinary.redrawMs : 0;
        ::kill(app.pid(), SIGTERM);
        app.waitForExit();
    }
}
BENCHMARK(BM_LandingFrameAgainstTheFramesBefore)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
