// Drawing in a virtual VR session from the VR mirror's "Virtual VR drive" alone, in the real window: the right
// trigger pressed and let go twice, the head turned between, gives one line in the desktop's drawing, and
// Ctrl+Z over the 3D view takes it back.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zelt {
namespace {

// A click at a fraction of a slider's frame sets it about there. The item's rectangle holds the label too, so
// the frame is taken as the rectangle less room for the label.
bool setSlider(platform::PipeConnection& pipe, const std::string& label, double fraction)
{
    int r[4];
    if (!test::openPanelTab(pipe, "VR mirror", label, r)) return false;
    const int frame = std::max(r[2] - 90, 20);
    const int x = r[0] + 1 + int(fraction * (frame - 2)), y = r[1] + r[3] / 2;
    return test::sendInput(pipe, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1") == 0;
}

std::string drawingLine(int segments, int pending)
{
    return "Segments: " + std::to_string(segments) + "   -   Pending points: " + std::to_string(pending);
}

TEST(VrDrawingGui, TheVirtualDrivesTriggerDrawsALineThatCtrlZTakesBack)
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

    // First point: the trigger down, then up (a point is placed at the release).
    ASSERT_TRUE(setSlider(pipe, "Trigger R", 0.95));
    test::settleFrames(pipe, 20);
    ASSERT_TRUE(setSlider(pipe, "Trigger R", 0.0));
    ASSERT_TRUE(test::openPanelTab(pipe, "View VR", drawingLine(0, 1), r)) << "one point is pending";
    // The head (and the hand with it) turns, then the second point.
    ASSERT_TRUE(setSlider(pipe, "Head yaw", 0.53));
    test::settleFrames(pipe, 20);
    ASSERT_TRUE(setSlider(pipe, "Trigger R", 0.95));
    test::settleFrames(pipe, 20);
    ASSERT_TRUE(setSlider(pipe, "Trigger R", 0.0));
    ASSERT_TRUE(test::openPanelTab(pipe, "View VR", drawingLine(1, 0), r)) << "the line is in the drawing";
    ASSERT_EQ(test::screenshot("vr_drawn_line.png"), 0);

    int view[4];
    ASSERT_TRUE(test::openPanelTab(pipe, "Spectator 3D", "VR ON", view));
    ASSERT_EQ(test::sendInput(pipe, "key ctrl+z"), 0);
    ASSERT_TRUE(test::openPanelTab(pipe, "View VR", drawingLine(0, 0), r)) << "Ctrl+Z took the line back";

    ASSERT_TRUE(test::clickShownItem(pipe, "Stop VR"));
    EXPECT_TRUE(test::waitShownItem(pipe, "Stopped", r));
    pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
