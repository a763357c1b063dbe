// The 3D view's shell in the running program: the Section panel's instant section takes two clicks in the top
// view and makes a section plane with an extra view on it; Shift+F flies first person and F frames.
#include "app/panel_driver.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <functional>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

TEST(ViewShellGui, TheInstantSectionFromTheSectionPanelMakesASectionPlaneFromTwoClicks)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, view));

    ASSERT_TRUE(ui.bringPanelToFront("Section", "Instant section (draw a line)##instsec"));
    ASSERT_TRUE(ui.click("Instant section (draw a line)##instsec"));
    ASSERT_TRUE(ui.waitFor("Instant section: click the section line's FIRST point", nullptr, 0, true)) << ui.last;

    const int y = view.y + view.h / 2;
    auto clickAt = [&](int x, int y) {
        return test::sendInput(ui.pipe, "mousemove " + std::to_string(x) + " " + std::to_string(y) +
                              " click 1");
    };
    ASSERT_EQ(clickAt(view.x + view.w / 3, y), 0);
    ASSERT_TRUE(ui.waitFor("Instant section: click the SECOND point (Esc cancels).", nullptr, 0, true)) << ui.last;
    ASSERT_EQ(clickAt(view.x + 2 * view.w / 3, y), 0);
    Rect created;
    ASSERT_TRUE(ui.waitFor("Instant section: 'Section ", &created, 0, true)) << ui.last;
    EXPECT_NE(created.reply.find("created ("), std::string::npos) << created.reply;
    EXPECT_NE(created.reply.find("The new window shows the slab"), std::string::npos) << created.reply;
    test::screenshot("instant_section.png");

    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// F frames the cloud again after a zoom; Shift+F over the main view flies first person and Shift+F again goes
// back to the orbit: the View 3D panel's first-person switch follows.
TEST(ViewShellGui, FFramesTheCloudAndShiftFTogglesFirstPerson)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, view));
    // Zoomed, F frames the cube again: it spans as wide a part of the picture as at first (the count of its
    // pixels changes as more detail streams in; its extent does not).
    const auto cloudWidth = [&](const char* name) {
        test::Image image;
        if (!test::screenshot(dir / name, view, image)) return -1;
        int left = image.width, right = -1;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const unsigned char* p = image.at(x, y);
                if (std::abs(p[0] - 13) + std::abs(p[1] - 15) + std::abs(p[2] - 23) <= 30) continue;
                left = std::min(left, x), right = std::max(right, x);
            }
        return right - left;
    };
    // The camera glides to a new place over some frames: pictures until the width holds, or many frames went by.
    const auto widthOnceItHolds = [&](const char* name, const std::function<bool(int)>& holds) {
        int width = cloudWidth(name);
        for (const int until = test::frameNumber(ui.pipe) + 120; !holds(width) && test::frameNumber(ui.pipe) < until;) {
            test::settleFrames(ui.pipe, 3);
            width = cloudWidth(name);
        }
        return width;
    };
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + view.centre()), 0);
    const int framed = cloudWidth("framed.ppm");
    ASSERT_GT(framed, 100);
    ASSERT_EQ(test::sendInput(ui.pipe, "click --repeat 8 --delay 80 5"), 0);
    const int zoomed = widthOnceItHolds("zoomed.ppm", [&](int width) { return std::abs(width - framed) > framed / 5; });
    ASSERT_GT(std::abs(zoomed - framed), framed / 5) << "the wheel changed the picture";
    ASSERT_EQ(test::sendInput(ui.pipe, "key f"), 0);
    const int refit = widthOnceItHolds("refit.ppm", [&](int width) { return std::abs(width - framed) <= 0.05 * framed; });
    EXPECT_NEAR(double(refit), double(framed), 0.05 * framed) << "F framed the cube again";
    ASSERT_TRUE(ui.bringPanelToFront("View 3D", "Camera"));
    Rect box;
    if (!ui.shownWithinFrames("First-person (WASD + mouse)", 20, &box)) {
        ASSERT_TRUE(ui.click("Camera"));
        ASSERT_TRUE(ui.waitFor("First-person (WASD + mouse)", &box)) << "the camera card lists the switch";
    }
    EXPECT_FALSE(box.checked());
    const std::string shiftF = "mousemove " + view.centre() + " key shift+f";
    ASSERT_EQ(test::sendInput(ui.pipe, shiftF), 0);
    ASSERT_TRUE(ui.waitFor("First-person (WASD + mouse)", &box));
    EXPECT_TRUE(box.checked()) << "Shift+F flies";
    ASSERT_EQ(test::sendInput(ui.pipe, shiftF), 0);
    ASSERT_TRUE(ui.waitFor("First-person (WASD + mouse)", &box));
    EXPECT_FALSE(box.checked()) << "Shift+F again: back to the orbit";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
