// The main menu bar in the running program: every menu holds its entries, disabled where their rule does not
// hold, and File > Quit goes through the quit flow; a long status line stops short of the window buttons.
#include "app/app_process.h"
#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

namespace zelt {
namespace {

using test::Ui;


TEST(MainMenuGui, EveryMenuHoldsItsEntriesDisabledByTheirRules)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    Ui ui;
    ASSERT_TRUE(ui.connect());
    // For each menu: entries that must be there, and whether each is disabled in a fresh session (no cloud, no
    // VR, nothing to undo).
    const std::map<std::string, std::map<std::string, bool>> expected = {
        {"File", {{"New", false}, {"Open...", false}, {"Save project", false}, {"Save project as...", false},
                  {"AI assistant link (MCP)...", false}, {"Quit", false}}},
        {"Edit", {{"Undo", true}, {"Redo", true}, {"Deselect", true}, {"Delete selection", true},
                  {"Transform orientation", false}, {"Pivot point", false}, {"Project info...", false}}},
        {"VR", {{"Start VR", true}, {"Stop VR", true}, {"Recenter view", true}}},
        {"View", {{"Open", false}, {"Draw / Edit", false}, {"Properties", false}, {"Statistics", false},
                  {"X-ray", false}, {"New 3D view window (0/3)", false}, {"Layouts", false},
                  {"Generate synthetic clouds...", false}}},
        {"Help", {{"User manual...", false}, {"About ZELTA...", false}}},
    };
    for (const auto& [menu, entries] : expected) {
        ASSERT_TRUE(ui.click(menu)) << ui.last;
        std::map<std::string, bool> items;
        for (int i = 0; items.size() < entries.size() && !test::pastTestDeadline(); ++i) {
            items = ui.menuItems("##Menu_00");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (const auto& [label, disabled] : entries) {
            ASSERT_TRUE(items.count(label)) << menu << " > " << label << " is missing: " << ui.last;
            EXPECT_EQ(items[label], disabled) << menu << " > " << label;
        }
        ASSERT_EQ(test::sendInput(ui.pipe, "key Escape"), 0);
    }
    // File > Quit goes through the quit flow; nothing is unsaved, so the program ends.
    ASSERT_TRUE(ui.chooseMenu("File", "Quit"));
    ui.pipe.close();
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

std::string firstLine(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, p)) out = buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

TEST(MainMenuGui, ALongStatusEndsShortOfTheWindowButtonsAndShowsWholeOnHover)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    // A project of a long file name: the status line names it once it has opened.
    const std::string name = std::string(240, 'n');
    const auto pack = dir / (name + ".zelta");
    ASSERT_EQ(test::writeEmptyPack(pack, false), "");
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, test::assistantLinkEnv("zelt-long-status"))) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    std::string status;
    while (status.find(name) == std::string::npos && !test::pastTestDeadline()) {
        test::settleFrames(ui.pipe, 2);
        status = test::callAssistantTool("zelta_state", "{}").get("status").asString();
    }
    ASSERT_NE(status.find(name), std::string::npos) << status;

    const std::string window = firstLine("xdotool search --name '^ZELTA' | head -n 1");
    ASSERT_FALSE(window.empty());
    for (const int width : {1600, 1024}) {
        SCOPED_TRACE(width);
        ASSERT_EQ(test::runShell("xdotool windowsize " + window + " " + std::to_string(width) + " 900"), 0);
        test::Rect line, button;
        for (;;) {
            test::settleFrames(ui.pipe, 2);
            ASSERT_TRUE(ui.find("##winmin", button, 0, true)) << ui.last;
            if (button.x + button.w <= width || test::pastTestDeadline()) break;
        }
        ASSERT_TRUE(ui.find(status.substr(0, 40), line, 0, true)) << ui.last;
        EXPECT_LE(line.x + line.w, button.x - 8) << "the status line runs into the window buttons";
        EXPECT_GT(line.w, 100);

        // Hovering the cut line shows all of it, wrapped inside the window.
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + line.centre()), 0);
        std::smatch m;
        const std::regex tip(
            R"re("name":"##Tooltip_00","id":\d+,"root":"[^"]*","rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\],"clip":\[[^\]]*\],"visible":true)re");
        std::string windows;
        for (;;) {
            test::settleFrames(ui.pipe, 2);
            windows = ui.ask(R"({"cmd":"windows"})");
            if (std::regex_search(windows, m, tip) || test::pastTestDeadline()) break;
        }
        ASSERT_TRUE(std::regex_search(windows, m, tip)) << windows;
        EXPECT_LE(std::stoi(m[1]) + std::stoi(m[3]), width);
        EXPECT_GT(std::stoi(m[4]), 3 * line.h) << "the whole text, on several lines";
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove 5 890"), 0);
    }
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
