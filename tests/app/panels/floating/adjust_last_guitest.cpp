// Adjust Last Operation in the real window: Edit > Adjust last operation... and the command search's entry
// show it; with nothing done yet it offers nothing to edit; the menu entry, ticked while it is shown, hides it.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

const char* const kWindow = "Adjust Last Operation";

// Whether the window is drawn: its items (the close box) are listed under its name, within the time.
bool windowShown(test::Ui& ui, bool wanted)
{
    while (!test::pastTestDeadline()) {
        ui.ask(std::string(R"({"cmd":"list","window":")") + kWindow + "\"}");
        const bool shown = ui.last.find(std::string("\"window\":\"") + kWindow + "\"") != std::string::npos;
        if (shown == wanted) return true;
        test::Ui::nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(AdjustLastGui, TheMenuAndTheSearchShowItAndNothingIsOfferedBeforeAnOperation)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(windowShown(ui, false)) << ui.last;

    ASSERT_TRUE(ui.chooseMenu("Edit", "Adjust last operation...")) << ui.last;
    ASSERT_TRUE(windowShown(ui, true)) << "the window opened: " << ui.last;
    // No operation yet: no value row to drag.
    test::Rect row;
    EXPECT_FALSE(ui.find("##X", row) || ui.find("##Size", row)) << ui.last;
    EXPECT_EQ(test::screenshot("adjust_last_nothing_yet.png"), 0);

    // The menu entry is ticked while the window shows: choosing it again hides the window.
    ASSERT_TRUE(ui.click("Edit")) << ui.last;
    const auto items = ui.menuItems("##Menu_00");
    ASSERT_TRUE(items.count("Adjust last operation...")) << ui.last;
    EXPECT_FALSE(items.at("Adjust last operation...")) << "enabled";
    ASSERT_TRUE(ui.clickIn("##Menu_00", "Adjust last operation...")) << ui.last;
    ASSERT_TRUE(windowShown(ui, false)) << "the window closed: " << ui.last;

    // The command search's entry shows it again.
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove 800 500 keydown ctrl key k keyup ctrl"), 0);
    ASSERT_TRUE(ui.waitFor("##q")) << "the search opened: " << ui.last;
    ASSERT_TRUE(test::waitTextInput(ui.pipe)) << "the search field has the keyboard";
    ASSERT_EQ(test::sendInput(ui.pipe, "type --delay 60 'adjust last'"), 0);
    ASSERT_TRUE(ui.waitFor("Adjust last operation")) << "listed: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "key Return"), 0);
    EXPECT_TRUE(windowShown(ui, true)) << "the search's entry opened it: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
