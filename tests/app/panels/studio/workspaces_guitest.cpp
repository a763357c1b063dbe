// Workspaces in the real window: the studio skin's workspace button lists them, choosing one lays its panels out
// and names it on the button, and the next start comes back in it.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

TEST(WorkspacesGui, TheButtonSwitchesWorkspacesAndTheNextStartKeepsIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    {
        test::AppProcess app;
        test::Ui ui;
        ASSERT_TRUE(app.startBare(dir.path()) && ui.connect()) << app.stderrText();
        // A first start takes the studio skin; no workspace is chosen yet.
        ASSERT_TRUE(ui.click("Custom##studioWsBtn")) << ui.last;
        ASSERT_TRUE(ui.waitFor("Drafting")) << "the workspaces are listed: " << ui.last;
        ASSERT_TRUE(ui.click("Drafting")) << ui.last;
        ASSERT_TRUE(ui.waitFor("Drafting##studioWsBtn")) << "the button names it: " << ui.last;
        EXPECT_TRUE(ui.waitFor("Draw / Edit")) << "its panels are laid out: " << ui.last;
        EXPECT_TRUE(ui.gone("Browse...")) << "the Open panel is not one of Drafting's";
        EXPECT_EQ(test::screenshot("workspace_drafting.png"), 0);

        ASSERT_TRUE(ui.click("Drafting##studioWsBtn")) << ui.last;
        ASSERT_TRUE(ui.click("Essentials")) << ui.last;
        ASSERT_TRUE(ui.waitFor("Essentials##studioWsBtn")) << ui.last;
        EXPECT_TRUE(ui.waitFor("Outliner")) << ui.last;
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
    }
    {
        test::AppProcess app;
        test::Ui ui;
        ASSERT_TRUE(app.startBare(dir.path()) && ui.connect()) << app.stderrText();
        EXPECT_TRUE(ui.waitFor("Essentials##studioWsBtn")) << "the next start is in Essentials: " << ui.last;
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
    }
}

}  // namespace
}  // namespace zelt
