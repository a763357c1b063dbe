// The "Open" panel in the running program: Browse... picks a cloud through the file dialog and Load opens it
// into the view.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

// Drives the running program as a user would: the automation pipe tells where a labelled item is
// drawn, and xdotool moves the real pointer there and presses. The test below chains such clicks,
// and each lookup waits for its item, so it also confirms that the previous click took effect.
struct OpenPanelUi {
    platform::PipeConnection pipe;
    std::string last;
    bool connect()
    {
        std::string error;
        return platform::connectPipe(links::kAutomationPipeName, 5000, pipe, error);
    }
    // The centre of the first drawn item (not a zero-sized placeholder) with exactly this label.
    bool locate(const std::string& label, int& x, int& y, double seconds = 10)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The label is escaped so its punctuation matches literally: "Browse..." becomes
        // "Browse\.\.\.".
        const std::regex item(R"re("label":")re" + std::regex_replace(label, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                              R"re(","window":"[^"]*","root":"[^"]*","rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
        while (std::chrono::steady_clock::now() < until) {
            last = test::askAutomation(pipe, R"({"cmd":"list","visible_only":true})");
            for (std::sregex_iterator it(last.begin(), last.end(), item), end; it != end; ++it) {
                const std::smatch& m = *it;
                if (std::stoi(m[3]) == 0 || std::stoi(m[4]) == 0) continue;
                // Centre from corner and size: a rect of 100,40,80,20 gives 140,50.
                x = std::stoi(m[1]) + std::stoi(m[3]) / 2;
                y = std::stoi(m[2]) + std::stoi(m[4]) / 2;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Cut short because callers print it as the failure message.
        last = last.substr(0, 400);
        return false;
    }
    bool click(const std::string& label)
    {
        int x = 0, y = 0;
        if (!locate(label, x, y)) return false;
        // The pauses let frames see the pointer arrive before the press, and the press before the
        // release. True means only that xdotool ran, not that the program reacted.
        return test::runShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                              " sleep 0.3 mousedown 1 sleep 0.15 mouseup 1 sleep 0.4") == 0;
    }
};

TEST(OpenPanelGui, BrowseThenLoadOpensThePickedCloud)
{
    ZELT_REQUIRE_DISPLAY();
    // Declared before app, so it is destroyed after the process whose settings and stderr.txt live
    // in it.
    test::TempDir dir;
    const auto las = dir / "picked.las";
    const auto maker = std::filesystem::path(ZELT_BINARY_DIR) / "tests/tools/zelt_make_sample";
    ASSERT_EQ(test::runShell(maker.string() + " " + las.string() + " 5000 > /dev/null"), 0);
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
    OpenPanelUi ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("Open")) << ui.last;  // its tab
    int x = 0, y = 0;
    ASSERT_TRUE(ui.click("Browse...")) << ui.last;
    ASSERT_TRUE(ui.locate("##fd_path", x, y)) << ui.last;
    // Ctrl+A selects what the field holds, so the typed path replaces it; the single quotes keep a
    // path with spaces whole in the shell.
    ASSERT_EQ(test::runShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                             " click 1 sleep 0.3 key ctrl+a sleep 0.2 type --delay 20 '" + las.string() + "'"),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The full label, suffix included, tells this button from the "Open" tab.
    ASSERT_TRUE(ui.click("Open##fd_ok")) << ui.last;
    ASSERT_TRUE(ui.click("Load")) << ui.last;
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded", 90)) << app.stderrText();

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    // A death by signal gives 128 plus its number, such as 139 for signal 11, so it fails here
    // too.
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
