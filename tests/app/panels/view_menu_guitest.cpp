// The View menu in the real 900-px window: it stays inside the room below the menu bar, scrolling there, so its
// last rows (Testing) are reached by turning the wheel over it; and View > PANEL on a panel shown behind another
// tab of its dock region (a panel of the list, or the VR mirror behind the 3D view) brings it to the front in one
// click instead of hiding it.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>

namespace zelt {
namespace {

struct ViewMenuGui : ::testing::Test {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ASSERT_TRUE(app.start(dir.path(), {}));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames());
        ASSERT_TRUE(ui.connect());
    }
    void TearDown() override
    {
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
    test::TempDir dir;
    test::AppProcess app;
    test::Ui ui;
};

TEST_F(ViewMenuGui, TheMenuStaysOnTheScreenAndItsLastRowsAreReachedByScrollingIt)
{
    ASSERT_TRUE(ui.click("View"));
    ASSERT_TRUE(ui.waitFor("Reset panel layout"));
    // The open menu's popup window: inside the screen, top to bottom.
    const std::string reply = test::askAutomation(ui.pipe, R"({"cmd":"windows"})");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(reply, m, std::regex(R"re("name":"##Menu_00"[^}]*?"rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
        << reply;
    const int top = std::stoi(m[2]), height = std::stoi(m[4]);
    EXPECT_GE(top, 0);
    EXPECT_LE(top + height, 900) << "the menu ends above the screen's bottom edge (it scrolls inside)";
    int rect[4];
    ASSERT_TRUE(test::menuEntryIntoView(ui.pipe, "View", "Generate a synthetic scan job...", rect))
        << "the last row comes into sight";
    EXPECT_LE(rect[1] + rect[3], top + height) << "inside the menu";
    ASSERT_TRUE(test::clickRect(ui.pipe, rect));
    EXPECT_TRUE(ui.gone("Reset panel layout")) << "the entry was pressed and the menu closed";
}

TEST_F(ViewMenuGui, APanelShownBehindAnotherTabComesToTheFrontInOneClick)
{
    // Layers starts behind the Open tab of the left region, VR mirror behind the 3D view's tab.
    const struct {
        const char* panel;
        const char* shows;  // an item of the panel, when it has one without VR
    } rows[] = {{"Layers", "Add layer##laddtop"}, {"VR mirror", nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.panel);
        test::Rect drawn;
        int rect[4];
        ASSERT_FALSE(ui.panelDrawn(row.panel, drawn)) << "it starts behind another tab";
        if (row.shows) {
            ASSERT_FALSE(test::findShownItem(ui.pipe, row.shows, rect));
        }
        ASSERT_TRUE(ui.click("View"));
        ASSERT_TRUE(test::menuEntryIntoView(ui.pipe, "View", row.panel, rect));
        ASSERT_TRUE(test::clickRect(ui.pipe, rect));
        EXPECT_TRUE(ui.panelDrawnWithin(row.panel, 60, drawn)) << "one click brought it to the front";
        if (row.shows) {
            EXPECT_TRUE(ui.shownWithinFrames(row.shows, 60));
        }
        test::settleFrames(ui.pipe, 10);
        EXPECT_TRUE(ui.panelDrawn(row.panel, drawn)) << "and it stays shown";
        if (row.shows) {
            EXPECT_TRUE(test::findShownItem(ui.pipe, row.shows, rect));
        }
    }
}

}  // namespace
}  // namespace zelt
