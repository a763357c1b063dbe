// A cloud's landing in the real window: a 20 M-point cloud (its octree built beforehand) opened from the command
// line, and the program's own frame-gap lines of that run read back: the longest gap between frames while the
// load ran (the frames before the landing) and the longest from the landing until the view held the cloud (the
// landing frame and those after it). Needs a display (DISPLAY, else a private Xvfb); skips without one.
// Run it alone or under the window tests' lock: the program opens the shared automation socket.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <regex>
#include <string>

#include "app/app_process.h"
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
        const double before = longestGap(text, " frames while loading ");
        const double landing = longestGap(text, "[cloud] landing: ");
        state.SetIterationTime(landing / 1000.0);
        state.counters["landing_gap_ms"] = landing;
        state.counters["frames_before_gap_ms"] = before;
        state.counters["landing_over_before"] = before > 0 ? landing / before : 0;
        ::kill(app.pid(), SIGTERM);
        app.waitForExit();
    }
}
BENCHMARK(BM_LandingFrameAgainstTheFramesBefore)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
