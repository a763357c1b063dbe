// The cloud's pivot in the running program: its hub is drawn while "Show cloud pivot points" is on (the
// default), a click on it arms the gizmo and draws its arrows, and a second click releases it.
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/sample_cloud_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <thread>

namespace zelt {
namespace {

// The hub item: its label is the pivot's kind and the cloud's name ("Cloud centre (yard.las)" or "Scanner (...)").
std::string findHub(platform::PipeConnection& ui, const std::string& cloud)
{
    return test::askAutomation(ui, R"j({"cmd":"find","visible_only":true,"contains":true,"label":"()j" + cloud + R"j()"})j");
}

// Whether the hub item is checked (the gizmo armed), once it shows `expected` or after a few seconds.
bool hubArmed(platform::PipeConnection& ui, const std::string& cloud, bool expected)
{
    bool armed = !expected;
    for (int i = 0; armed != expected && !test::pastTestDeadline(); ++i) {
        test::settleFrames(ui, 1);
        armed = findHub(ui, cloud).find("\"checked\":true") != std::string::npos;
    }
    return armed;
}

bool clickHub(platform::PipeConnection& ui, const int r[4])
{
    return test::sendInput(ui, "mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2) +
                          " click 1") == 0;
}

TEST(CloudGizmoGui, AClickOnThePivotHubArmsTheGizmoAndASecondReleasesIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection ui;
    test::DrawnView drawn;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "yard.las", 20000, &drawn));
    const std::string hub = "yard.las";
    int r[4] = {};
    std::smatch m;
    std::string reply;
    for (int i = 0; r[2] == 0 && !test::pastTestDeadline(); ++i) {
        reply = findHub(ui, hub);
        if (std::regex_search(reply, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
            for (int k = 0; k < 4; ++k) r[k] = std::stoi(m[k + 1]);
        if (r[2] == 0) test::settleFrames(ui, 1);
    }
    ASSERT_GT(r[2], 0) << "the cloud's own pivot is drawn with its name: " << reply;
    EXPECT_FALSE(hubArmed(ui, hub, false));
    test::Rect view{drawn.x, drawn.y, drawn.width, drawn.height, {}};
    test::Image released, armed;
    ASSERT_TRUE(test::screenshot(dir / "released.ppm", view, released));

    ASSERT_TRUE(clickHub(ui, r));
    EXPECT_TRUE(hubArmed(ui, hub, true)) << "a click on the hub arms the gizmo";
    test::settleFrames(ui, 3);
    ASSERT_TRUE(test::screenshot(dir / "armed.ppm", view, armed));
    // The arrows reach 70 px from the hub: pixels around it change once they are drawn.
    const int hx = r[0] + r[2] / 2 - view.x, hy = r[1] + r[3] / 2 - view.y;
    int changed = 0;
    for (int y = std::max(0, hy - 80); y < std::min(view.h, hy + 80); ++y)
        for (int x = std::max(0, hx - 80); x < std::min(view.w, hx + 80); ++x) {
            if (std::abs(x - hx) < 14 && std::abs(y - hy) < 14) continue;  // the hub itself grows when armed
            const unsigned char *p = released.at(x, y), *q = armed.at(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
        }
    EXPECT_GT(changed, 100) << "the armed gizmo draws its arrows";

    ASSERT_TRUE(clickHub(ui, r));
    EXPECT_FALSE(hubArmed(ui, hub, false)) << "a second click releases it";
    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
