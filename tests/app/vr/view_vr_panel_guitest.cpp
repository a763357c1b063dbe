// The View VR panel in the real window on a machine with the OpenXR loader and no runtime: its cards and Start
// buttons, Start ending in the missing runtime's error with Start offered again, and Start VIRTUAL VR running
// the simulated headset (frames counted in the status strip's VR chip) until Stop.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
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

// The VR frame chip's peak frame time, or -1 while it is not shown.
double vrChipMilliseconds(platform::PipeConnection& pipe, std::string* label)
{
    const std::string found =
        test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"label":"##vrFrame","contains":true})");
    static const std::regex kChip(R"re("label":"vVR [0-9.]+ ms \(peak ([0-9.]+)\)##vrFrame")re");
    std::smatch m;
    if (label) *label = found;
    if (!std::regex_search(found, m, kChip)) return -1;
    return std::stod(m[1]);
}

TEST(ViewVrPanelGui, StartVirtualVrRunsTheSimulatedHeadsetUntilStop)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection pipe;
    ASSERT_TRUE(test::openSampleCloud(app, pipe, dir.path(), dir.path() / "survey.las", 20000));
    int r[4];
    ASSERT_TRUE(test::openPanelTab(pipe, "View VR", "Start VIRTUAL VR (no headset)", r));
    ASSERT_TRUE(test::clickShownItem(pipe, "Start VIRTUAL VR (no headset)"));
    ASSERT_TRUE(test::waitShownItem(pipe, "Stop VR", r)) << "the session runs: " << app.stderrText();
    EXPECT_TRUE(test::waitShownItem(pipe, "Running", r));
    std::string chip;
    while (vrChipMilliseconds(pipe, &chip) <= 0 && !test::pastTestDeadline()) test::settleFrames(pipe, 1);
    EXPECT_GT(vrChipMilliseconds(pipe, &chip), 0) << "frames are counted: " << chip;
    ASSERT_TRUE(test::clickShownItem(pipe, "Recenter (level view)"));
    EXPECT_TRUE(test::openPanelTab(pipe, "VR mirror", "Head yaw", r)) << "the mirror shows its Virtual VR drive";
    ASSERT_EQ(test::screenshot("view_vr_virtual_session.png"), 0);
    std::printf("a virtual VR session: %s\n", test::outputFile("view_vr_virtual_session.png").string().c_str());

    ASSERT_TRUE(test::clickShownItem(pipe, "Stop VR"));
    EXPECT_TRUE(test::waitShownItem(pipe, "Stopped", r));
    EXPECT_TRUE(test::waitShownItem(pipe, "Start VIRTUAL VR (no headset)", r)) << "the ended session was reaped";
    EXPECT_LT(vrChipMilliseconds(pipe, nullptr), 0) << "the chip goes with the session";

    pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
