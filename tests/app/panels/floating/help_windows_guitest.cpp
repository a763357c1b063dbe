// The help windows in the real window: "?" opens the key reference, its tabs and its search; Help > About
// opens the About box once however often it is chosen; View > Appearance reaches the GUI colours window.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace zelt {
namespace {

using test::Ui;

bool shownWithin(Ui& ui, const std::string& label)
{
    int r[4];
    while (!test::pastTestDeadline()) {
        if (test::findShownItem(ui.pipe, label, r)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool goneWithin(Ui& ui, const std::string& label)
{
    int r[4];
    while (!test::pastTestDeadline()) {
        if (!test::findShownItem(ui.pipe, label, r)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

int countOf(Ui& ui, const std::string& label)
{
    ui.ask(R"({"cmd":"list","labeled_only":true,"q":")" + label + R"("})");
    int n = 0;
    for (std::size_t at = 0; (at = ui.last.find("\"label\":\"" + label + "\"", at)) != std::string::npos; ++at) ++n;
    return n;
}

class HelpWindowsGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ASSERT_TRUE(app.start(dir.path(), {}));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames());
        ASSERT_TRUE(ui.connect());
    }
    void TearDown() override
    {
        if (app.exited()) return;
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
    }
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
};

TEST_F(HelpWindowsGui, QuestionMarkOpensTheKeyReferenceItsTabsAndItsSearch)
{
    // The pointer over the empty 3D view, so no text field takes the key.
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove 800 500 key question"), 0);
    ASSERT_TRUE(shownWithin(ui, "##kssearch")) << "the window opened: " << ui.last;
    // The tab strip scrolls when the window is narrow, so the later tabs need only exist.
    for (const char* tab : {"General", "Panels", "Command line", "Snaps"}) EXPECT_TRUE(shownWithin(ui, tab)) << tab;
    for (const char* tab : {"Select", "Edit & move", "Draw", "Navigate"}) EXPECT_GE(countOf(ui, tab), 1) << tab;
    EXPECT_TRUE(shownWithin(ui, "AutoCAD function keys##ksfk"));
    EXPECT_TRUE(shownWithin(ui, "Drafting keys...##ksds"));
    ASSERT_TRUE(ui.click("Snaps", 0)) << ui.last;

    // Typing into the search replaces the tabs by the results; emptying it brings the tabs back.
    int r[4];
    ASSERT_TRUE(test::findShownItem(ui.pipe, "##kssearch", r));
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2) +
                             " click 1"),
              0);
    ASSERT_EQ(test::sendInput(ui.pipe, "type --delay 60 crop"), 0);
    EXPECT_TRUE(goneWithin(ui, "General")) << "the tab bar made way for the results";
    const auto out = std::filesystem::path(ZELT_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    const auto shot = out / "keyboard_shortcuts_search.png";
    ASSERT_EQ(test::runShell("import -window root " + shot.string()), 0);
    std::printf("key reference searched for \"crop\": %s\n", shot.string().c_str());
    // Held for a moment each, so every press reaches a frame.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(test::sendInput(ui.pipe, "key BackSpace"), 0);
    EXPECT_TRUE(shownWithin(ui, "General")) << "the tabs came back";

    // Help > Keyboard shortcuts... brings the same window to the front rather than a second one.
    ASSERT_TRUE(ui.chooseMenu("Help", "Keyboard shortcuts...")) << ui.last;
    test::settleFrames(ui.pipe, 10);
    EXPECT_EQ(countOf(ui, "##kssearch"), 1) << ui.last;
}

TEST_F(HelpWindowsGui, AboutOpensOnceFromTheHelpMenuAndGuiColoursFromTheViewMenu)
{
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ui.chooseMenu("Help", "About ZELTA...")) << ui.last;
        ASSERT_TRUE(shownWithin(ui, "Open the user manual")) << "About opened: " << ui.last;
    }
    EXPECT_EQ(countOf(ui, "Open the user manual"), 1) << "chosen again it stays one window: " << ui.last;
    ASSERT_EQ(test::screenshot("about_box.png"), 0);

    ASSERT_TRUE(ui.chooseMenu("View", "GUI colours...")) << ui.last;
    EXPECT_TRUE(shownWithin(ui, "Reset everything##colresetall")) << "GUI colours opened: " << ui.last;
    ASSERT_TRUE(ui.click("View")) << ui.last;
    EXPECT_TRUE(shownWithin(ui, "Reset panel layout")) << ui.last;
    ASSERT_TRUE(ui.clickIn("##Menu_00", "Reset panel layout")) << ui.last;
    EXPECT_TRUE(shownWithin(ui, "View 3D")) << "the panels are back in their docks: " << ui.last;
}

}  // namespace
}  // namespace zelt
