// The 3D view's shell in the running program: the Section panel's instant section takes two clicks in the top
// view and makes a section plane with an extra view on it; Shift+F flies first person.
#include "app/panel_driver.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// Drives the running program through two channels: xdotool sends real mouse and key input, while
// the automation pipe inside Ui finds items and reads back their text and state. Both tests write
// a cube cloud to a temporary folder, start the program on it and take the view's rectangle for
// aiming the pointer. Input is sent blind, so each step waits for the prompt or switch state that
// proves the previous one arrived. The pipe is closed before the program is asked to quit, and the
// exit code is checked last.
TEST(ViewShellGui, TheInstantSectionFromTheSectionPanelMakesASectionPlaneFromTwoClicks)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    test::AppProcess app;
    ASSERT_TRUE(app.startOnClouds(dir.path(), {las.string()})) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    Rect shown;
    ASSERT_TRUE(ui.viewRect(shown)) << ui.last;
    const Rect view = Ui::drawingArea(shown);

    ASSERT_TRUE(ui.bringPanelToFront("KP_8", view.centre(), "Instant section (draw a line)##instsec"));
    ASSERT_TRUE(ui.click("Instant section (draw a line)##instsec"));
    // The first click must not go out before this prompt shows, or it could land while the tool is
    // not yet taking points.
    ASSERT_TRUE(ui.waitFor("Instant section: click the section line's FIRST point", 10, nullptr, 0, true)) << ui.last;

    // Both clicks share this height, giving a horizontal line over the middle third: with view.x
    // 100 and view.w 900 they fall at x 400 and 700.
    const int y = view.y + view.h / 2;
    // The pause before the click lets the program see the pointer at its new place; the one after
    // gives it time to handle the press.
    auto clickAt = [](int x, int y) {
        return test::runShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                              " sleep 0.4 click 1 sleep 0.4");
    };
    ASSERT_EQ(clickAt(view.x + view.w / 3, y), 0);
    ASSERT_TRUE(ui.waitFor("Instant section: click the SECOND point (Esc cancels).", 10, nullptr, 0, true)) << ui.last;
    ASSERT_EQ(clickAt(view.x + 2 * view.w / 3, y), 0);
    Rect created;
    // Matches only the start of the message, as the section's name follows; the full reply is kept
    // in created for the two text checks below.
    ASSERT_TRUE(ui.waitFor("Instant section: 'Section ", 10, &created, 0, true)) << ui.last;
    EXPECT_NE(created.reply.find("created ("), std::string::npos) << created.reply;
    EXPECT_NE(created.reply.find("The new window shows the slab"), std::string::npos) << created.reply;
    // The picture goes to the build folder, not the temporary one, and its result is ignored, so a
    // failed capture does not fail the test.
    test::runShell("import -window root " + (test::binaryDir() / "instant_section.png").string());

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    test::answerQuitQuestion(20);
    EXPECT_EQ(app.waitForExit(60), 0) << app.stderrText();
}

// Shift+F over the main view flies first person and Shift+F again goes back to the orbit: the View 3D panel's
// first-person switch follows.
TEST(ViewShellGui, ShiftFOverTheMainViewTogglesFirstPerson)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    test::AppProcess app;
    ASSERT_TRUE(app.startOnClouds(dir.path(), {las.string()})) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    Rect shown;
    ASSERT_TRUE(ui.viewRect(shown)) << ui.last;
    const Rect view = Ui::drawingArea(shown);
    ASSERT_TRUE(ui.bringPanelToFront("KP_2", view.centre(), "Camera"));
    Rect box;
    // The switch may already be in sight, so the Camera card is clicked only if two seconds pass
    // without it.
    if (!ui.waitFor("First-person (WASD + mouse)", 2, &box)) {
        ASSERT_TRUE(ui.click("Camera"));
        ASSERT_TRUE(ui.waitFor("First-person (WASD + mouse)", 5, &box)) << "the camera card lists the switch";
    }
    // Fixes the starting state; without it the two toggles below could pass in the wrong order.
    EXPECT_FALSE(box.checked());
    // The pointer is moved over the view first because the shortcut is meant for the view under
    // it, and shift stays down around the whole f press.
    const std::string shiftF = "xdotool mousemove " + view.centre() + " sleep 0.3 keydown shift sleep 0.1 key f sleep 0.1 keyup shift sleep 0.6";
    ASSERT_EQ(test::runShell(shiftF), 0);
    // box is a snapshot from the last lookup, so it must be fetched again after each key press
    // before checked() means anything.
    ASSERT_TRUE(ui.waitFor("First-person (WASD + mouse)", 5, &box));
    EXPECT_TRUE(box.checked()) << "Shift+F flies";
    ASSERT_EQ(test::runShell(shiftF), 0);
    ASSERT_TRUE(ui.waitFor("First-person (WASD + mouse)", 5, &box));
    EXPECT_FALSE(box.checked()) << "Shift+F again: back to the orbit";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
