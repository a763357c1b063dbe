// The idle window's processor time: the real program with a static view, its user plus system time read from
// /proc over 20 s, as a share of one core. Needs a display (DISPLAY, else a private Xvfb); skips without one.
// Run it alone or under the window tests' lock: the program opens the shared automation socket.
#include <benchmark/benchmark.h>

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
    for (auto _ : state) {
        zelt::test::TempDir dir;
        zelt::test::AppProcess app;
        if (!app.start(dir.path(), {"DISPLAY=" + display.display()}) ||
            !app.waitForText("[app] first frame presented", 120)) {
            state.SkipWithError("the program did not present a frame");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));  // past the start-up work and the last input
        const double cpu0 = app.cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(20));
        const double cpu1 = app.cpuSeconds();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["core_percent"] = 100.0 * (cpu1 - cpu0) / wall;
        ::kill(app.pid(), SIGTERM);
        app.waitForExit(30);
    }
}
BENCHMARK(BM_IdleWindowCpuShare)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
