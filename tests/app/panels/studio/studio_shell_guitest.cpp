// The studio skin's shell in the real window: the tools column with its flyout, the options bar following the
// running command, and the task bar over the 3D view that the user can hide.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

bool clickAt(test::Ui& ui, const test::Rect& r, int button)
{
    return ui.send("mousemove " + r.centre() + " click " + std::to_string(button) + " mousemove_relative 3 0");
}

TEST(StudioShellGui, ToolsColumnOptionsBarAndTaskBar)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    test::Ui ui;
    ASSERT_TRUE(app.startBare(dir.path()) && ui.connect()) << app.stderrText();
    // A first start takes the studio skin: the column of sixteen slots with undo and redo at its foot.
    ASSERT_TRUE(ui.waitFor("##undo")) << ui.last;
    EXPECT_TRUE(ui.waitFor("##redo")) << ui.last;
    std::vector<test::Rect> slots = ui.rows("##slot");
    ASSERT_EQ(slots.size(), 16u) << ui.last;
    EXPECT_TRUE(slots[0].checked()) << "Select is the active tool at first";
    EXPECT_TRUE(ui.waitFor("##vtop")) << "with nothing active the options bar shows the view buttons";
    EXPECT_TRUE(ui.waitFor("Custom##studioWsBtn")) << "the workspace button stands at the options bar's end";
    ASSERT_TRUE(ui.click("Spectator 3D")) << ui.last;
    EXPECT_TRUE(ui.waitFor("##tfit")) << "the task bar floats over the view: " << ui.last;
    EXPECT_TRUE(ui.waitFor("##trep")) << "with no cloud: framing, repeat and hiding only: " << ui.last;
    EXPECT_TRUE(ui.gone("##tbrush")) << ui.last;
    EXPECT_EQ(test::screenshot("studio_shell.png"), 0);

    // The circle slot's flyout lists its group; choosing Arc starts ARC and the slot shows it.
    ASSERT_TRUE(clickAt(ui, slots[4], 3));
    ASSERT_TRUE(ui.waitFor("##o")) << "the flyout opens on a right-click: " << ui.last;
    EXPECT_EQ(ui.rows("##o").size(), 3u) << ui.last;
    EXPECT_EQ(test::screenshot("studio_flyout.png"), 0);
    ASSERT_TRUE(ui.clickRow("##o", 1)) << ui.last;
    EXPECT_TRUE(ui.waitFor("Cancel")) << "the options bar offers to cancel the command: " << ui.last;
    EXPECT_TRUE(ui.rowChecked("##slot", 4, true)) << "the slot is lit while ARC runs";
    EXPECT_EQ(test::screenshot("studio_options_bar_command.png"), 0);
    ASSERT_TRUE(ui.click("Cancel")) << ui.last;
    EXPECT_TRUE(ui.rowChecked("##slot", 0, true)) << "back to plain selection";

    // The task bar hides itself; the menu item brings it back.
    ASSERT_TRUE(ui.click("##tbarx")) << ui.last;
    EXPECT_TRUE(ui.gone("##tfit")) << "the task bar is hidden";
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
