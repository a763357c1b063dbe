// "Select loop" from the 3D view's menu in the running program: a square of four lines typed on the command
// line, seen from the front; a right click on its bottom side and the menu's entry select the four lines, and
// the status line says so.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

bool shownLabel(platform::PipeConnection& c, const std::string& part, std::string& last)
{
    last = test::askAutomation(c, R"({"cmd":"find","visible_only":true,"contains":true,"label":")" + part + "\"}");
    return last.find("\"found\":true") != std::string::npos;
}

bool waitShown(platform::PipeConnection& c, const std::string& part, std::string& last)
{
    for (int i = 0; i < 90; ++i) {
        if (shownLabel(c, part, last)) return true;
        test::settleFrames(c, 1);
    }
    return false;
}

TEST(ViewLineLoopGui, SelectLoopFromTheMenuTakesTheFourSidesOfASquare)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection c;
    ASSERT_NO_FATAL_FAILURE(test::startAndConnect(dir, app, c));

    // The front view: level along +y, 10 units from the origin, a vertical field of 50 degrees.
    test::ItemRect tab;
    ASSERT_TRUE(test::findItem(c, "Spectator 3D", tab));
    ASSERT_TRUE(test::clickItem(c, tab));
    int r[4];
    std::string windows;
    ASSERT_TRUE(test::viewImageRect(c, r, &windows)) << windows;
    const double f = r[3] / 2.0 / 0.46630765815 / 10.0;
    auto at = [&](double wx, double wz) {
        return std::to_string(r[0] + int(std::lround(r[2] / 2.0 + f * wx))) + " " +
               std::to_string(r[1] + int(std::lround(r[3] / 2.0 - f * wz)));
    };
    test::ItemRect panel, front, field;
    ASSERT_TRUE(test::findItem(c, "View 3D", panel));
    ASSERT_TRUE(test::clickItem(c, panel));
    ASSERT_TRUE(test::findItem(c, "Front", front));
    ASSERT_TRUE(test::clickItem(c, front));

    // The square, typed (again when the keys got lost), until "Select loop" finds it.
    ASSERT_TRUE(test::findItem(c, "##cadin", field));
    std::string last;
    bool looped = false;
    for (int attempt = 0; attempt < 3 && !looped; ++attempt) {
        for (const char* text : {"LINE", "#-2,0,-2", "#2,0,-2", "#2,0,2", "#-2,0,2", "#-2,0,-2", ""}) {
            ASSERT_TRUE(test::clickIntoCommandLine(c));
            ASSERT_TRUE(test::typeLine(c, text));
        }
        ASSERT_EQ(test::sendInput(c, "mousemove " + at(3.2, 3.2) + " key Escape key Escape"), 0);
        ASSERT_EQ(test::sendInput(c, "mousemove " + at(0.0, -2.0) + " click 3"), 0);
        if (!waitShown(c, "Select loop (Shift adds)", last)) continue;
        test::ItemRect entry;
        ASSERT_TRUE(test::findItem(c, "Select loop (Shift adds)", entry)) << last;
        ASSERT_TRUE(test::clickItem(c, entry));
        looped = waitShown(c, "Selected a closed loop of 4 line(s)", last);
    }
    EXPECT_TRUE(looped) << "the four sides are selected: " << last;
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    ASSERT_TRUE(test::answerQuitQuestion());
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
