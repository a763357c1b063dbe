// Drawing in a virtual VR session from the VR mirror's "Virtual VR drive" alone, in the real window: the right
// trigger pressed and let go twice, the head turned between, gives one line in the desktop's drawing, and Ctrl+Z
// takes it back.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace zelt {
namespace {

// A click at a fraction of a slider sets it there: the item's rectangle is the slider's frame (its label sits
// to the right of it, outside the rectangle).
bool setSlider(platform::PipeConnection& pipe, const std::string& label, double fraction)
{
    int r[4];
    if (!test::openPanelTab(pipe, "VR mirror", label, r)) return false;
    const int x = r[0] + 1 + int(fraction * (r[2] - 3)), y = r[1] + r[3] / 2;
    return test::sendInput(pipe, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1") == 0;
}

// The VR frame chip's peak (-1 while it is not shown) and its rectangle.
double vrChipPeak(platform::PipeConnection& pipe, int rect[4])
{
    static const std::regex kChip(R"re("label":"vVR [0-9.]+ ms \(peak ([0-9.]+)\)##vrFrame".*"rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
    const std::string found =
        test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"label":"##vrFrame","contains":true})");
    std::smatch m;
    if (!std::regex_search(found, m, kChip)) return -1;
    for (int i = 0; i < 4; ++i) rect[i] = std::stoi(m[i + 2]);
    return std::stod(m[1]);
}

// Waits until the session has finished two frames from now, so one whole frame took in the drive's values: each
// time the VR frame chip's peak (in the 3D view's status strip, behind the mirror's tab) is reset with a click
// and shows a frame again.
bool twoVrFramesPass(platform::PipeConnection& pipe)
{
    int r[4];
    if (!test::openPanelTab(pipe, "Spectator 3D", "VR ON", r)) return false;
    for (int round = 0; round < 2; ++round) {
        while (vrChipPeak(pipe, r) < 0)
            if (test::pastTestDeadline()) return false;
        if (!test::clickRect(pipe, r)) return false;
        while (vrChipPeak(pipe, r) <= 0) {
            if (test::pastTestDeadline()) return false;
            test::settleFrames(pipe, 1);
        }
    }
    return true;
}

// The right trigger pressed and let go, each held until the session took it in.
bool pullRightTrigger(platform::PipeConnection& pipe)
{
    return setSlider(pipe, "Trigger R", 1.0) && twoVrFramesPass(pipe) && setSlider(pipe, "Trigger R", 0.0) &&
           twoVrFramesPass(pipe);
}

// The drawing card's count line, once the View VR panel shows it: the wheel turns the panel towards the line
// while it is out of sight. `seen` gets the count line the panel showed last.
bool drawingLineShown(platform::PipeConnection& pipe, int segments, int pending, std::string& seen)
{
    static const std::regex kPlace(R"re("rect":\[-?\d+,(-?\d+),\d+,\d+\].*"pt":\[(-?\d+),(-?\d+)\])re");
    const std::string line =
        "Segments: " + std::to_string(segments) + "   -   Pending points: " + std::to_string(pending);
    int r[4];
    if (!test::clickShownItem(pipe, "View VR")) return false;
    while (!test::findShownItem(pipe, line, r)) {
        if (test::pastTestDeadline()) return false;
        seen = test::askAutomation(pipe, R"({"cmd":"find","label":"Pending points","contains":true})");
        std::smatch m;
        if (seen.find(line) == std::string::npos || !std::regex_search(seen, m, kPlace)) {
            test::settleFrames(pipe, 5);
            continue;
        }
        const bool above = std::stoi(m[1]) < std::stoi(m[3]);
        if (test::sendInput(pipe, "mousemove " + m[2].str() + " " + m[3].str() + " click --repeat 2 --delay 40 " +
                                      (above ? "4" : "5")) != 0)
            return false;
    }
    return true;
}

TEST(VrDrawingGui, TheVirtualDrivesTriggerDrawsALineThatCtrlZTakesBack)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection pipe;
    ASSERT_TRUE(test::openSampleCloud(app, pipe, dir.path(), dir.path() / "survey.las", 20000));
    int r[4];
    std::string seen;
    ASSERT_TRUE(test::openPanelTab(pipe, "View VR", "Start VIRTUAL VR (no headset)", r));
    ASSERT_TRUE(test::clickShownItem(pipe, "Start VIRTUAL VR (no headset)"));
    ASSERT_TRUE(test::waitShownItem(pipe, "Stop VR", r)) << "the session runs: " << app.stderrText();

    // A point is placed when the trigger is let go.
    ASSERT_TRUE(pullRightTrigger(pipe));
    ASSERT_TRUE(drawingLineShown(pipe, 0, 1, seen)) << "one point is pending: " << seen;
    ASSERT_TRUE(setSlider(pipe, "Head yaw", 0.53));  // the hand, and the pointer with it, turns with the head
    ASSERT_TRUE(pullRightTrigger(pipe));
    ASSERT_TRUE(drawingLineShown(pipe, 1, 0, seen)) << "the line is in the drawing: " << seen;
    ASSERT_EQ(test::screenshot("vr_drawn_line.png"), 0);

    ASSERT_EQ(test::sendInput(pipe, "key ctrl+z"), 0);
    ASSERT_TRUE(drawingLineShown(pipe, 0, 0, seen)) << "Ctrl+Z took the line back: " << seen;

    ASSERT_TRUE(test::clickShownItem(pipe, "Stop VR"));
    EXPECT_TRUE(test::waitShownItem(pipe, "Stopped", r));
    pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
