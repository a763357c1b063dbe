// The panel menu in the real window: a right-click on a docked panel's tab offers "Undock panel", which lets the
// panel float in a window of its own; a right-click on that window's title bar offers the menu again, with
// "Undock panel" off, and "Move to" docks it back. "Maximize panel in other screen" stays off with one screen.
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

using test::Ui;

// The rectangle of the named window from the automation's window list; false while it is not shown.
bool windowRect(Ui& ui, const std::string& name, test::Rect& out)
{
    const std::string reply = ui.ask(R"({"cmd":"windows"})");
    const std::regex rx("\\{\"name\":\"" + name + R"re(","id":\d+,"root":"[^"]*","rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\],"clip":\[[^\]]*\],"visible":true)re");
    std::smatch m;
    if (!std::regex_search(reply, m, rx)) return false;
    out = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), reply};
    return true;
}

bool disabled(const test::Rect& r) { return r.reply.find("\"disabled\":true") != std::string::npos; }

TEST(PanelMenuGui, ATabUndocksIntoAFloatingWindowWhoseTitleMenuDocksItBack)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path()));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    Ui ui;
    ASSERT_TRUE(ui.connect());
    test::Rect r;
    // The first tab of the left region: on screen whatever the width of the tab strip.
    ASSERT_TRUE(ui.waitFor("Open")) << "the Open tab: " << ui.last;
    ASSERT_TRUE(ui.click("Open", 0, "click 3"));
    ASSERT_TRUE(ui.waitFor("Undock panel", &r)) << "the panel menu: " << ui.last;
    EXPECT_FALSE(disabled(r)) << "a docked panel can undock";
    ASSERT_TRUE(ui.waitFor("Maximize panel in other screen", &r));
    EXPECT_TRUE(disabled(r)) << "one screen only";
    ASSERT_TRUE(ui.click("Undock panel"));

    test::Rect floating;
    for (int i = 0; !windowRect(ui, "Open", floating) && !test::pastTestDeadline(); ++i) {
        Ui::nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GT(floating.w, 0) << "the Open panel floats in a window of its own: " << ui.last;
    const std::string title = std::to_string(floating.x + floating.w / 3) + " " + std::to_string(floating.y + 8);
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + title + " click 3"), 0);
    ASSERT_TRUE(ui.waitFor("Undock panel", &r)) << "the menu of the floating panel: " << ui.last;
    EXPECT_TRUE(disabled(r)) << "floating already";
    ASSERT_TRUE(ui.click("left")) << "Move to left: " << ui.last;
    bool docked = false;
    for (int i = 0; !docked && !test::pastTestDeadline(); ++i) {
        docked = !windowRect(ui, "Open", floating);
        if (!docked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(docked) << "docked again: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
