// The object gizmo in the running program: two lines drawn from the command line are grouped into an object
// from the view's menu, its gizmo shows on it; dragging the X arrow with Ctrl held moves it in 0.1 m steps
// (the label reads +0.300 m along X after three), a ring turns it, and Escape during a drag puts it back.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

namespace zelt {
namespace {

struct GizmoUi : test::Ui {
    void settle(int frames = 3) { test::settleFrames(pipe, frames); }
    bool at(int x, int y) { return send("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
    bool press(const std::string& label)
    {
        test::Rect r;
        if (!waitFor(label, &r)) return false;
        settle(2);
        return send("mousemove " + r.centre()) && (settle(2), send("click 1")) && (settle(3), true);
    }
    bool viewCentre(int& x, int& y)
    {
        ask(R"({"cmd":"windows"})");
        std::smatch m;
        if (!std::regex_search(last, m, std::regex(R"re("view":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        x = std::stoi(m[1]) + std::stoi(m[3]) / 2;
        y = std::stoi(m[2]) + std::stoi(m[4]) / 2;
        return true;
    }
    bool notShown(const std::string& part) { return !shownWithinFrames(part, 6, nullptr, 0, true); }
    // Holds the left button on the handle and moves the pointer from it along `direction` a few pixels at a
    // time until the drag's label holds `reading`; false when it never does within `pixels`.
    bool dragUntil(const test::Rect& handle, double dx, double dy, const std::string& reading, int pixels = 300)
    {
        const int x0 = handle.x + handle.w / 2, y0 = handle.y + handle.h / 2;
        if (!at(x0, y0)) return false;
        settle(2);
        if (!send("mousedown 1")) return false;
        for (int d = 3; d <= pixels; d += 3) {
            if (!at(x0 + int(std::lround(dx * d)), y0 + int(std::lround(dy * d)))) return false;
            test::Rect label;
            if (shownWithinFrames(reading, 2, &label, 0, true)) return true;
        }
        return false;
    }
};

TEST(ObjectGizmoGui, ArrowsMoveInSnappedStepsRingsTurnAndEscapePutsBack)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    GizmoUi ui;
    ASSERT_TRUE(ui.connect());
    ui.settle(5);
    // Without a cloud the view is a tab behind others: its tab brings it to the front.
    test::Rect tab;
    for (int nth = 0; nth < 4; ++nth)
        if (ui.find("Spectator 3D", tab, nth)) {
            ASSERT_TRUE(ui.send("mousemove " + tab.centre() + " click 1"));
            break;
        }
    ui.settle(3);
    ASSERT_TRUE(ui.press("##cadin")) << ui.last;
    for (const char* text : {"LINE ", "#0,0,-3 ", "#0,0,3 ", " ", "LINE ", "#0,-3,0 ", "#0,3,0 ", " ", "SELECT ",
                             "ALL ", " "}) {
        ASSERT_TRUE(ui.send(std::string("type --delay 60 '") + text + "'"));
        ui.settle(3);
    }
    int cx = 0, cy = 0;
    ASSERT_TRUE(ui.viewCentre(cx, cy)) << ui.last;
    // Group them from the view's menu.
    ASSERT_TRUE(ui.at(cx + 90, cy + 60));
    ui.settle(2);
    ASSERT_TRUE(ui.send("mousedown 3") && ui.send("mouseup 3"));
    ASSERT_TRUE(ui.press("Create object from selection...")) << ui.last;
    ASSERT_TRUE(ui.press("Create")) << ui.last;
    ASSERT_TRUE(ui.waitFor("made -- it is listed under its layer", nullptr, 0, true)) << ui.last;

    // The X arrow with Ctrl held: three 0.1 m steps.
    test::Rect centre, arrow;
    ASSERT_TRUE(ui.waitFor("Gizmo centre", &centre)) << "one object is selected: the gizmo shows";
    ASSERT_TRUE(ui.waitFor("Gizmo arrow X", &arrow)) << ui.last;
    const double ax = (arrow.x + arrow.w / 2.0) - (centre.x + centre.w / 2.0), ay = (arrow.y + arrow.h / 2.0) - (centre.y + centre.h / 2.0);
    const double al = std::hypot(ax, ay);
    ASSERT_GT(al, 4.0);
    ASSERT_TRUE(ui.send("keydown ctrl"));
    EXPECT_TRUE(ui.dragUntil(arrow, ax / al, ay / al, "+0.300 m along X")) << ui.last;
    const auto shot = dir / "object_gizmo.png";
    ASSERT_EQ(test::runShell("import -window root " + shot.string()), 0);
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
    ASSERT_TRUE(ui.send("mouseup 1") && ui.send("keyup ctrl"));
    EXPECT_TRUE(ui.notShown("m along X")) << "the drag ended";

    // A ring turns it: the pointer goes round the centre from the ring's handle.
    test::Rect ring;
    ASSERT_TRUE(ui.shownWithinFrames("Gizmo ring Z", 6, &ring) || ui.shownWithinFrames("Gizmo ring Y", 6, &ring))
        << ui.last;
    const double rx = (ring.x + ring.w / 2.0) - (centre.x + centre.w / 2.0), ry = (ring.y + ring.h / 2.0) - (centre.y + centre.h / 2.0);
    const double rl = std::hypot(rx, ry);
    ASSERT_GT(rl, 4.0);
    EXPECT_TRUE(ui.dragUntil(ring, -ry / rl, rx / rl, "deg about")) << ui.last;
    ASSERT_TRUE(ui.send("mouseup 1"));
    EXPECT_TRUE(ui.notShown("deg about"));

    // Escape during a drag puts everything back.
    ASSERT_TRUE(ui.waitFor("Gizmo arrow Y", &arrow)) << ui.last;
    const double bx = (arrow.x + arrow.w / 2.0) - (centre.x + centre.w / 2.0), by = (arrow.y + arrow.h / 2.0) - (centre.y + centre.h / 2.0);
    const double bl = std::hypot(bx, by);
    ASSERT_GT(bl, 4.0);
    EXPECT_TRUE(ui.dragUntil(arrow, bx / bl, by / bl, "m along Y")) << ui.last;
    ASSERT_TRUE(ui.send("key Escape"));
    EXPECT_TRUE(ui.waitFor("Gizmo: put back", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.send("mouseup 1"));
    EXPECT_TRUE(ui.shownWithinFrames("Gizmo centre", 6)) << "the object is still selected after the put-back";

    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
