#pragma once
// The real program in a window, for the benchmarks that time it from outside: the display (DISPLAY, else a
// private Xvfb) and one run of the program on it in a settings folder of its own, ended as a user closes it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_process.h"
#include "app/panel_driver.h"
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

// The number under `key` in an automation reply; -1 when it holds none.
inline double replyNumber(const std::string& reply, const std::string& key)
{
    std::smatch m;
    return std::regex_search(reply, m, std::regex("\"" + key + "\":(-?[0-9.]+)")) ? std::stod(m[1]) : -1;
}

// The program no longer busy (no job of its own running) over 10 frames in a row.
inline bool programIdle(test::Ui& ui)
{
    int since = -1;
    while (!test::pastTestDeadline()) {
        const std::string w = ui.ask(R"({"cmd":"windows"})");
        const int frame = int(replyNumber(w, "frame"));
        if (frame < 0) return false;
        if (w.find("\"busy\":false") == std::string::npos) since = -1;
        else if (since < 0) since = frame;
        else if (frame >= since + 10) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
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
