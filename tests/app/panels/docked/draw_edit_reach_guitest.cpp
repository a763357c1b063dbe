// The Draw / Edit panel in the real 900-px window: its last card, "DXF interchange", below the open cards of the
// first pass, comes into sight by turning the wheel over the panel a few notches (the panel scrolls on its own
// scroll bar), and it opens there.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(DrawEditReachGui, TheDxfInterchangeCardIsReachedWithAFewTurnsOfTheWheel)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("Draw / Edit")) << "the panel's tab";
    test::Rect modify;
    ASSERT_TRUE(ui.waitFor("Modify", &modify)) << "the first card";
    int rect[4];
    // At most two notches a turn, twenty notches in all: a long scroll would need many more.
    bool reached = test::findShownItem(ui.pipe, "DXF interchange", rect);
    for (int turn = 0; turn < 10 && !reached; ++turn) {
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(modify.x + modify.w / 2) + " 500 click 5 click 5"), 0);
        test::settleFrames(ui.pipe, 3);
        reached = test::findShownItem(ui.pipe, "DXF interchange", rect) && rect[1] + rect[3] <= 900;
    }
    ASSERT_TRUE(reached) << "the DXF interchange card came into sight";
    ASSERT_TRUE(test::clickRect(ui.pipe, rect));
    // Opened at the foot of the panel, its rows follow with the wheel.
    bool opened = false;
    for (int turn = 0; turn < 10 && !opened; ++turn) {
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(modify.x + modify.w / 2) + " 500 click 5 click 5"), 0);
        opened = ui.shownWithinFrames("Export DXF...", 5);
    }
    EXPECT_TRUE(opened) << "and opens there";
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
