// The 3D view's shell in the running program: the Section panel's instant section takes two clicks in the top
// view and makes a section plane with an extra view on it.
#include "app/panel_driver.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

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
    ASSERT_TRUE(ui.waitFor("Instant section: click the section line's FIRST point", 10, nullptr, 0, true)) << ui.last;

    const int y = view.y + view.h / 2;
    auto clickAt = [](int x, int y) {
        return test::runShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                              " sleep 0.4 click 1 sleep 0.4");
    };
    ASSERT_EQ(clickAt(view.x + view.w / 3, y), 0);
    ASSERT_TRUE(ui.waitFor("Instant section: click the SECOND point (Esc cancels).", 10, nullptr, 0, true)) << ui.last;
    ASSERT_EQ(clickAt(view.x + 2 * view.w / 3, y), 0);
    Rect created;
    ASSERT_TRUE(ui.waitFor("Instant section: 'Section ", 10, &created, 0, true)) << ui.last;
    EXPECT_NE(created.reply.find("created ("), std::string::npos) << created.reply;
    EXPECT_NE(created.reply.find("The new window shows the slab"), std::string::npos) << created.reply;
    test::runShell("import -window root " + (test::binaryDir() / "instant_section.png").string());

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    test::answerQuitQuestion(20);
    EXPECT_EQ(app.waitForExit(60), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
