// Panel state in the real window: a panel moved to another region and a panel hidden are found so after the
// program is closed and started again.
#include "app/app_process.h"
#include "app/ui_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace zelt {
namespace {

TEST(PanelWindowsGui, AMovedAndAHiddenPanelAreFoundSoAfterARestart)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    int before[4] = {0, 0, 0, 0};
    {
        test::AppProcess app;
        ASSERT_TRUE(app.start(dir.path()));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
        test::UiDriver ui;
        ASSERT_TRUE(ui.connectToOurs()) << ui.last;
        ASSERT_TRUE(ui.waitFor("VR mirror")) << ui.last;
        ASSERT_TRUE(ui.locate("VR mirror", before)) << ui.last;
        // The tab's menu moves it into the region under the 3D view.
        ASSERT_TRUE(ui.click("VR mirror", 3)) << ui.last;
        ASSERT_TRUE(ui.click("bottom-right")) << ui.last;
        // The View menu's entries show before their ticks are read.
        ASSERT_TRUE(ui.click("View")) << ui.last;
        ASSERT_TRUE(ui.waitFor("Controls")) << ui.last;
        ASSERT_TRUE(ui.checked("Controls")) << ui.last;
        ASSERT_TRUE(ui.click("Controls")) << ui.last;
        ASSERT_TRUE(ui.click("View")) << ui.last;
        ASSERT_TRUE(ui.waitFor("Controls")) << ui.last;
        // A panel behind another tab of its region comes to the front at the first choice; the next hides it.
        if (ui.checked("Controls")) {
            ASSERT_TRUE(ui.click("Controls")) << ui.last;
            ASSERT_TRUE(ui.click("View")) << ui.last;
            ASSERT_TRUE(ui.waitFor("Controls")) << ui.last;
        }
        EXPECT_FALSE(ui.checked("Controls")) << ui.last;
        ASSERT_TRUE(ui.key("Escape"));
        ui.pipe.close();
        ::kill(app.pid(), SIGTERM);  // a close request; nothing is unsaved
        ASSERT_EQ(app.waitForExit(), 0) << app.stderrText();
    }
    std::stringstream ini;
    ini << std::ifstream(dir / "imgui.ini").rdbuf();
    EXPECT_NE(ini.str().find("[ZELTA][Panels]"), std::string::npos) << ini.str();

    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path()));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    test::UiDriver ui;
    ASSERT_TRUE(ui.connectToOurs()) << ui.last;
    int after[4] = {0, 0, 0, 0};
    ASSERT_TRUE(ui.waitFor("VR mirror")) << ui.last;
    ASSERT_TRUE(ui.locate("VR mirror", after)) << ui.last;
    EXPECT_GT(after[0], 600) << "the VR mirror tab stays in the right-hand part";
    EXPECT_LT(before[1], 100);
    EXPECT_GT(after[1], 900 * 0.8) << "the VR mirror tab is under the 3D view";
    ASSERT_TRUE(ui.click("View")) << ui.last;
    EXPECT_FALSE(ui.checked("Controls")) << ui.last;
    ASSERT_TRUE(ui.key("Escape"));
    ui.pipe.close();
    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
