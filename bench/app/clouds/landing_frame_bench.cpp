// A cloud's landing in the real window: a 20 M-point cloud (its octree built beforehand) opened from the command
// line, and the program's own frame-gap lines of that run read back: the longest gap between frames while the
// load ran (the frames before the landing) and the longest from the landing until the view held the cloud (the
// landing frame and those after it). Then ordinary frames of the landed cloud after wheel steps over the view
// (see ordinaryFrames). The second benchmark opens a project of two such clouds and reads the same lines of the
// second cloud's load and landing: a landing once the view has drawn a cloud before (its pipelines are built,
// and the frames while the second cloud loads draw the first one's picture).
// Needs a display (DISPLAY, else a private Xvfb); skips without one.
// Run it alone or under the window tests' lock (tests/support/private_session.sh): the program opens the shared
// automation socket. ZELT_BENCH_CLOUD_DIR keeps the clouds and their octrees in that folder between runs (made
// when missing), so runs that alternate two programs open the same clouds without building them again.
// Figures (lavapipe on 15 shared cores, the 20 M cube, 13.9 M points in the picture; two builds alternated, nine
// runs each, medians, load 11-57):
// - upload steps of up to 120 ms, each frame of the picture at least 250k points: longest landing gap 392 ms,
//   always the first frame of the picture (an upload step of 100-140 ms and 250k points), 8.0x the frames before
//   (47 ms); the landed picture whole after 7.4 s, 58 frames.
// - upload steps of up to 35 ms, a frame with one drawing what fits in the time the step left (at least 62.5k
//   points): longest gap 239 ms, now a frame of the picture after the upload (250k points, as before) in six
//   runs, the first one in three, 5.5x the frames before (47 ms); whole after 10.4 s, 66 frames (ten upload
//   frames instead of three). The frames after a wheel step, the same code in both, were slower in these runs
//   too (109 against 160 ms a frame of the picture), so part of the longer landing is the machine's: at load
//   5-12 the two took 9.4 and 9.6 s, their longest gaps 360 and 202 ms (7.7x and 6.7x, the frames before 47 and
//   30 ms), the frames after a wheel step 162 and 169 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/automation_client.h"
#include "app/project_pack.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "render/stream_test_cloud.h"
#include "bench_window_program.h"

namespace {

// The "longest frame gap N ms" of the nth (from 0) stderr line that holds `marker`; -1 when there is none.
double longestGap(const std::string& text, const std::string& marker, int nth = 0)
{
    std::size_t at = text.find(marker);
    for (int i = 0; i < nth && at != std::string::npos; ++i) at = text.find(marker, at + 1);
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

// The cube cloud of `millions` M points named `name` with its octree, in ZELT_BENCH_CLOUD_DIR when set (kept
// from an earlier run when there), else in `dir`; the error text when it could not be made.
std::string benchCloud(const zelt::test::TempDir& dir, const std::string& name, std::int64_t millions,
                       std::filesystem::path& las)
{
    const char* keep = std::getenv("ZELT_BENCH_CLOUD_DIR");
    const bool kept = keep && *keep;
    const std::filesystem::path folder = kept ? std::filesystem::path(keep) : dir.path();
    las = folder / (name + "_" + std::to_string(millions) + "m.las");
    std::error_code ec;
    if (kept && std::filesystem::exists(zelt::octreePathFor(las), ec)) return {};
    std::filesystem::create_directories(folder, ec);
    std::string error;
    zelt::OctreeBuildOptions options;
    if (!zelt::test::writeCubeLas(las, std::uint64_t(millions) * 1000000, &error) ||
        !zelt::buildOctree(zelt::utf8Of(las), zelt::utf8Of(zelt::octreePathFor(las)), &options, nullptr, &error))
        return error.empty() ? "the cloud was not made" : error;
    return {};
}

// The program's own lines of the loads, the pipelines, the uploads and the landings, for the reader of the figures.
void printProgramLines(const std::string& text)
{
    for (const char* marker : {"[cloud] ", "[view] the landed picture", "[view] the 3D pipelines"})
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
            std::fprintf(stderr, "%s\n", text.substr(at, text.find('\n', at) - at).c_str());
}

// The landing's longest gap (the iteration's time) beside the longest of the frames while the nth load ran;
// returns the landing's.
double landingFigures(benchmark::State& state, const std::string& text, int nthLoad)
{
    const double before = longestGap(text, " frames while loading ", nthLoad);
    const double landing = longestGap(text, "[cloud] landing: ");
    state.SetIterationTime(landing / 1000.0);
    state.counters["landing_gap_ms"] = landing;
    state.counters["frames_before_gap_ms"] = before;
    state.counters["landing_over_before"] = before > 0 ? landing / before : 0;
    return landing;
}

void BM_LandingFrameAgainstTheFramesBefore(benchmark::State& state)
{
    zelt::test::TestDisplay display;
    if (!zelt::bench::haveWindowDisplay(state, display)) return;
    zelt::test::TempDir dir;
    std::filesystem::path las;
    if (zelt::bench::skippedOn(state, "the cloud was not made", benchCloud(dir, "cube", state.range(0), las))) return;
    for (auto _ : state) {
        zelt::bench::WindowProgram program;
        if (!program.start(state, display, {las.string()}, "[cloud] landing: ", "the cloud did not land in the window"))
            return;
        const std::string text = program.app.stderrText();
        printProgramLines(text);
        const double landing = landingFigures(state, text, 0);
        const OrdinaryFrames ordinary = ordinaryFrames();
        state.counters["ordinary_redraw_ms"] = ordinary.redrawMs;
        state.counters["picture_whole_ms"] = ordinary.wholeMs;
        state.counters["refine_frame_ms"] = ordinary.refineFrameMs;
        state.counters["two_idle_frames_ms"] = ordinary.idleMs;
        state.counters["landing_over_ordinary"] = ordinary.redrawMs > 0 ? landing / ordinary.redrawMs : 0;
        program.end();
    }
}
BENCHMARK(BM_LandingFrameAgainstTheFramesBefore)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SecondCloudsLandingAgainstTheFramesBefore(benchmark::State& state)
{
    zelt::test::TestDisplay display;
    if (!zelt::bench::haveWindowDisplay(state, display)) return;
    zelt::test::TempDir dir;
    std::filesystem::path first, second;
    std::string error = benchCloud(dir, "cube", state.range(0), first);
    if (error.empty()) error = benchCloud(dir, "second_cube", state.range(0), second);
    zelt::VrShared scene;
    const auto pack = dir.path() / "two_clouds.zelta";
    if (error.empty()) error = zelt::test::writeProjectPack(pack, scene, {first.string(), second.string()});
    if (zelt::bench::skippedOn(state, "the project was not made", error)) return;
    for (auto _ : state) {
        zelt::bench::WindowProgram program;
        zelt::test::AppProcess& app = program.app;
        // The queued open of the second cloud starts once the first has landed, and its landing starts the gap
        // count again: the one landing line is the second cloud's.
        const std::string secondLoaded = "[cloud] " + second.string() + ": Loaded";
        auto secondLanded = [&] {
            const std::string text = app.stderrText();
            const std::size_t at = text.find(secondLoaded);
            return at != std::string::npos && text.find("[cloud] landing: ", at) != std::string::npos;
        };
        if (!program.start(state, display, {pack.string()}, {}, "the program did not start")) return;
        while (!secondLanded() && !zelt::test::pastTestDeadline())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!secondLanded()) {
            state.SkipWithError("the second cloud did not land in the window");
            return;
        }
        const std::string text = app.stderrText();
        printProgramLines(text);
        // The frames while it loaded draw the first cloud's picture over frames.
        landingFigures(state, text, 1);
        program.end();
    }
}
BENCHMARK(BM_SecondCloudsLandingAgainstTheFramesBefore)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
