// A click while a frame is slow acts where it was clicked, in the real window: the program is held busy on
// purpose (the automation pipe's test-only slow frame), and meanwhile the pointer goes to a button, clicks it and
// moves on to an empty place in one burst to the X server. The program takes it all in one batch of events, as a
// loaded machine does, and the button still does its work (were the click read where the pointer ended, it would
// land on nothing).
#include "app/shell/slow_frame.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>

namespace zelt {
namespace {

TEST(ClickBurstGui, AButtonClickedAndLeftInOneBurstWhileTheProgramIsBusyDoesItsWork)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    test::Ui ui;
    ASSERT_TRUE(test::startForBursts(dir.path(), app, ui));
    int rect[4];
    if (!test::findShownItem(ui.pipe, "Browse...", rect)) { ASSERT_TRUE(ui.click("Open")) << "the Open panel's tab"; }
    test::Rect browse;
    ASSERT_TRUE(ui.waitFor("Browse...", &browse));
    // Away: low in the middle of the dock's central node, where its panels show nothing to click before a cloud.
    std::smatch m;
    const std::string windows = ui.ask(R"({"cmd":"windows"})");
    ASSERT_TRUE(std::regex_search(windows, m, std::regex(R"re("central":\[(\d+),(\d+),(\d+),(\d+)\])re"))) << windows;
    const std::string away = std::to_string(std::stoi(m[1]) + std::stoi(m[3]) / 2) + " " +
                             std::to_string(std::stoi(m[2]) + std::stoi(m[4]) * 4 / 5);
    test::settleFrames(ui.pipe, 5);
    test::Rect dialog;
    ASSERT_FALSE(ui.find("##fd_path", dialog)) << "no dialog before the click";
    ASSERT_TRUE(ui.find("Browse...", browse));
    // The slow frame begins before the burst is sent, and lasts well beyond it.
    ASSERT_TRUE(test::holdNextFrameBusy(ui));
    ASSERT_EQ(test::runShell("xdotool mousemove " + browse.centre() + " click 1 mousemove " + away), 0);
    // Until the test's deadline: the X server may hand the burst over late on a loaded machine.
    const bool opened = ui.waitFor("##fd_path");
    if (!opened) test::screenshot("click_burst_lost.png");
    EXPECT_TRUE(opened) << "the Open dialog shows after the burst";
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
