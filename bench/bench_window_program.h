#pragma once
// The real program in a window, for the benchmarks that time it from outside: the display (DISPLAY, else a
// private Xvfb) and one run of the program on it in a settings folder of its own, ended as a user closes it.
#include <benchmark/benchmark.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "app/app_process.h"
#include "support/test_paths.h"

namespace zelt::bench {

// True with a display to open the window on; else the benchmark is skipped, saying why.
inline bool haveWindowDisplay(benchmark::State& state, const test::TestDisplay& display)
{
    if (!display.display().empty()) return true;
    state.SkipWithError("no X display and no Xvfb to start one");
    return false;
}

// True, the benchmark skipped with "<what>: <error>", when making what it runs on failed (`error` not empty).
inline bool skippedOn(benchmark::State& state, const std::string& what, const std::string& error)
{
    if (error.empty()) return false;
    state.SkipWithError((what + ": " + error).c_str());
    return true;
}

// One run of the program with `args` on its command line.
struct WindowProgram {
    test::TempDir settings;
    test::AppProcess app;

    // Starts it (`env` added to its environment) and waits for the first stderr line holding `shown` (not at all
    // when empty); false, the benchmark skipped with `failure`, when it did not start or never wrote that line.
    bool start(benchmark::State& state, const test::TestDisplay& display, std::vector<std::string> args,
               const std::string& shown, const char* failure, std::vector<std::string> env = {})
    {
        env.push_back("DISPLAY=" + display.display());
        if (app.start(settings.path(), std::move(env), std::move(args)) &&
            (shown.empty() || app.waitForText(shown)))
            return true;
        state.SkipWithError(failure);
        return false;
    }
    // Asks it to close (SIGTERM) and waits until it has.
    void end()
    {
        ::kill(app.pid(), SIGTERM);
        app.waitForExit();
    }
};

}  // namespace zelt::bench
