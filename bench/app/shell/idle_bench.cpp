// The idle window's processor time: the real program with a static view, its user plus system time read from
// /proc over 20 s, as a share of one core; arg 0 an empty window, arg 1 with a sample cloud drawn (skips without
// the shared sample files). Needs a display (DISPLAY, else a private Xvfb); skips without one.
// Run it alone or under the window tests' lock: the program opens the shared automation socket.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_process.h"
#include "support/test_paths.h"

namespace {

void BM_IdleWindowCpuShare(benchmark::State& state)
{
    zelt::test::TestDisplay display;
    if (display.display().empty()) {
        state.SkipWithError("no X display and no Xvfb to start one");
        return;
    }
    const bool withCloud = state.range(0) == 1;
    const auto sample = zelt::test::fixturesDir() / "las" / "simple1_4.las";
    if (withCloud && (zelt::test::fixturesDir().empty() || !std::filesystem::exists(sample))) {
        state.SkipWithError("the shared sample files (../shared/fixtures) are not present here");
        return;
    }
    for (auto _ : state) {
        zelt::test::TempDir dir;
        zelt::test::AppProcess app;
        // A copy, so that the octree built beside it stays in the scratch folder.
        std::vector<std::string> args;
        if (withCloud) {
            std::error_code ec;
            std::filesystem::copy_file(sample, dir.path() / "cloud.las", ec);
            args.push_back((dir.path() / "cloud.las").string());
        }
        const char* shown = !withCloud ? "[app] first frame presented" : "[view] the cloud is drawn";
        if (!app.start(dir.path(), {"DISPLAY=" + display.display()}, args) || !app.waitForText(shown)) {
            state.SkipWithError("the program did not present a frame");
            return;
        }
        // Past the start-up work and the last input; a landed cloud keeps frames coming for 6 s on purpose.
        std::this_thread::sleep_for(std::chrono::seconds(withCloud ? 9 : 3));
        const double cpu0 = app.cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(20));
        const double cpu1 = app.cpuSeconds();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["core_percent"] = 100.0 * (cpu1 - cpu0) / wall;
        ::kill(app.pid(), SIGTERM);
        app.waitForExit();
    }
}
BENCHMARK(BM_IdleWindowCpuShare)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
