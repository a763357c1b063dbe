// The View VR panel in the real window on a machine with the OpenXR loader and no runtime: its cards and Start
// buttons, and Start ending in the missing runtime's error with Start offered again.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace zelt {
namespace {

TEST(ViewVrPanelGui, ThePanelShowsItsCardsAndStartEndsInTheMissingRuntimesError)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("View VR")) << ui.last;
    int r[4];
    ASSERT_TRUE(test::waitShownItem(ui.pipe, "Start VR", r)) << ui.last;
    for (const char* label : {"Start VIRTUAL VR (no headset)", "Recenter (level view)", "Round points", "Show point cloud"})
        EXPECT_TRUE(test::waitShownItem(ui.pipe, label, r) || test::waitShownItem(ui.pipe, std::string("##p_") + label, r))
            << label << ": " << ui.last;
    ASSERT_EQ(test::screenshot("view_vr_panel.png"), 0);
    std::printf("the View VR panel without a headset: %s\n", test::outputFile("view_vr_panel.png").string().c_str());

    ASSERT_TRUE(ui.click("Start VR")) << ui.last;
    EXPECT_TRUE(test::waitShownItem(ui.pipe,
                                    "Error: no OpenXR runtime answered. Start the headset's PC software and make it "
                                    "the active OpenXR runtime (Meta Quest Link for a Quest; SteamVR for a Windows "
                                    "Mixed Reality headset), then Start VR again.",
                                    r, 20))
        << ui.last;
    EXPECT_TRUE(test::waitShownItem(ui.pipe, "Start VR", r, 10)) << "the ended session was reaped: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
