// The 3D view's navigation and toolbar in the running program, driven with the real mouse: a left drag orbits
// (the axis ball turns), a middle drag pans (the cloud follows the mouse, the ball stays), the wheel zooms in,
// ORTHO and WP toggle, a click on the Z end gives the top view with X to the right, and ISO turns away from it.
#include "app/sample_cloud_window.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

namespace zelt {
namespace {

struct Shot {
    std::size_t cloudPixels = 0;
    std::vector<double> columns;  // cloud pixels per column
};

// The horizontal shift that best lays one picture's column profile over the other's.
int bestShift(const Shot& a, const Shot& b)
{
    int best = 0;
    double bestError = 1e300;
    const int n = int(a.columns.size());
    for (int s = -250; s <= 250; ++s) {
        double error = 0;
        int count = 0;
        for (int x = 0; x < n; ++x) {
            const int y = x + s;
            if (y < 0 || y >= n) continue;
            error += std::fabs(a.columns[std::size_t(x)] - b.columns[std::size_t(y)]);
            ++count;
        }
        if (count > n / 2 && error / count < bestError) {
            bestError = error / count;
            best = s;
        }
    }
    return best;
}

struct ViewUi {
    platform::PipeConnection pipe;
    std::string last;
    int viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    std::filesystem::path folder;

    bool connect()
    {
        std::string error;
        return platform::connectPipe(links::kAutomationPipeName, 5000, pipe, error);
    }
    // The centre of the item with this label in the 3D view, and whether it is checked.
    bool locate(const std::string& label, double& x, double& y, bool* checked = nullptr)
    {
        last = test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"window":"Spectator 3D","label":")" +
                                             label + "\"}");
        std::smatch m;
        if (!std::regex_search(last, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        x = std::stoi(m[1]) + std::stoi(m[3]) / 2.0;
        y = std::stoi(m[2]) + std::stoi(m[4]) / 2.0;
        if (checked) *checked = last.find("\"checked\":true") != std::string::npos;
        return true;
    }
    // An item of any window (a popup's entries are in the popup's own window).
    bool locateAnywhere(const std::string& label, double& x, double& y)
    {
        last = test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"label":")" + label + "\"}");
        std::smatch m;
        if (!std::regex_search(last, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        x = std::stoi(m[1]) + std::stoi(m[3]) / 2.0;
        y = std::stoi(m[2]) + std::stoi(m[4]) / 2.0;
        return true;
    }
    // Waits until the program has drawn a few more frames, so that it took the input in (a loaded machine
    // draws slowly; fixed sleeps would race it).
    void settle(int frames = 3) { test::settleFrames(pipe, frames); }
    bool shell(const std::string& xdotool) { return test::sendInput(pipe, xdotool) == 0; }
    bool click(const std::string& label)
    {
        double x = 0, y = 0;
        if (!locate(label, x, y)) return false;
        bool ok = shell("mousemove " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        settle(2);
        ok = ok && shell("mousedown 1");
        settle(2);
        ok = ok && shell("mouseup 1");
        settle();
        return ok;
    }
    bool drag(int button, int fromX, int fromY, int dx, int dy)
    {
        const std::string b = std::to_string(button);
        bool ok = shell("mousemove " + std::to_string(fromX) + " " + std::to_string(fromY));
        settle(2);
        ok = ok && shell("mousedown " + b);
        settle(2);
        for (int i = 1; ok && i <= 8; ++i) {
            ok = shell("mousemove " + std::to_string(fromX + dx * i / 8) + " " + std::to_string(fromY + dy * i / 8));
            settle(1);
        }
        settle(2);
        ok = ok && shell("mouseup " + b);
        settle();
        return ok;
    }
    // The cloud's pixels in the view (the background is (13, 15, 23)) and their centroid.
    bool shot(Shot& out)
    {
        const auto file = folder / "view.ppm";
        if (test::runShell("import -window root -crop " + std::to_string(viewW) + "x" + std::to_string(viewH) + "+" +
                           std::to_string(viewX) + "+" + std::to_string(viewY) + " +repage -depth 8 " + file.string()) != 0)
            return false;
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, maxval = 0;
        in >> magic >> w >> h >> maxval;
        in.get();
        std::vector<unsigned char> rgb(std::size_t(w) * std::size_t(h) * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
        if (!in || magic != "P6") return false;
        out = {};
        // The toolbar's corner is left out: the ball is not cloud.
        out.columns.assign(std::size_t(std::max(0, w - 140)), 0.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w - 140; ++x) {
                const unsigned char* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
                if (std::abs(p[0] - 13) + std::abs(p[1] - 15) + std::abs(p[2] - 23) <= 30) continue;
                ++out.cloudPixels;
                out.columns[std::size_t(x)] += 1.0;
            }
        return true;
    }
};

TEST(ViewToolsGui, DragsOrbitAndPanTheWheelZoomsAndTheToolbarTurnsTheView)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ViewUi ui;
    ui.folder = dir.path();
    test::DrawnView drawn;
    ASSERT_TRUE(test::openSampleCloud(app, ui.pipe, dir.path(), dir / "survey.las", 100000, &drawn));
    ui.viewW = drawn.width, ui.viewH = drawn.height, ui.viewX = drawn.x, ui.viewY = drawn.y;
    test::settleFrames(ui.pipe, 30);
    const int cx = ui.viewX + ui.viewW / 2 - 60, cy = ui.viewY + ui.viewH / 2;
    const double ballX = ui.viewX + ui.viewW - 48, ballY = ui.viewY + 48;

    double x0, y0, x1, y1;
    // The status strip names the cloud and its points; the snap chips are there.
    const std::string chipReply =
        test::askAutomation(ui.pipe, R"({"cmd":"find","visible_only":true,"contains":true,"label":"##cloudPill"})");
    EXPECT_NE(chipReply.find("survey.las  0.10M pts"), std::string::npos) << chipReply;
    EXPECT_TRUE(ui.locate("END##snapchip", x0, y0)) << ui.last;
    ASSERT_TRUE(ui.locate("X axis", x0, y0)) << ui.last;
    EXPECT_LT(std::hypot(x0 - ballX, y0 - ballY), 32.0) << "the X end lies on the ball";

    // A left drag orbits: the axis ends turn with the camera.
    ASSERT_TRUE(ui.drag(1, cx, cy, 120, 0));
    ASSERT_TRUE(ui.locate("X axis", x1, y1)) << ui.last;
    EXPECT_GT(std::hypot(x1 - x0, y1 - y0), 5.0) << "the ball turned";

    // A middle drag pans: the cloud follows the mouse and the ball stays.
    Shot before, after;
    ASSERT_TRUE(ui.shot(before));
    ASSERT_GT(before.cloudPixels, 1000u);
    ASSERT_TRUE(ui.drag(2, cx, cy, 100, 0));
    ui.settle(4);
    ASSERT_TRUE(ui.shot(after));
    // The centre moves 0.0018 x the orbit distance a pixel, a little faster than the points at its depth.
    const int shift = bestShift(before, after);
    EXPECT_GT(shift, 60) << "the scene moved right with the mouse";
    EXPECT_LT(shift, 220);
    ASSERT_TRUE(ui.locate("X axis", x0, y0));
    EXPECT_LT(std::hypot(x1 - x0, y1 - y0), 1.5) << "panning does not turn the view";

    // The wheel (up, away from the user) comes closer: the cloud covers more of the view.
    ASSERT_TRUE(ui.shot(before));
    ASSERT_TRUE(ui.shell("mousemove " + std::to_string(cx) + " " + std::to_string(cy)));
    ui.settle(2);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ui.shell("click 4"));
        ui.settle(2);
    }
    ui.settle(4);  // the new picture reaches the screen
    ASSERT_TRUE(ui.shot(after));
    EXPECT_GT(double(after.cloudPixels), double(before.cloudPixels) * 1.15);
    ASSERT_TRUE(ui.locate("X axis", x0, y0));
    EXPECT_LT(std::hypot(x1 - x0, y1 - y0), 1.5) << "zooming does not turn the view";

    // ORTHO and WP are toggles.
    bool checked = true;
    ASSERT_TRUE(ui.locate("ORTHO", x0, y0, &checked)) << ui.last;
    EXPECT_FALSE(checked);
    ASSERT_TRUE(ui.click("ORTHO"));
    ASSERT_TRUE(ui.locate("ORTHO", x0, y0, &checked));
    EXPECT_TRUE(checked) << ui.last;
    ASSERT_TRUE(ui.click("ORTHO"));
    ASSERT_TRUE(ui.locate("ORTHO", x0, y0, &checked));
    EXPECT_FALSE(checked);
    ASSERT_TRUE(ui.click("WP"));
    ASSERT_TRUE(ui.locate("WP", x0, y0, &checked));
    EXPECT_TRUE(checked);
    ASSERT_TRUE(ui.click("WP"));
    EXPECT_FALSE(ui.locate("SECT", x0, y0)) << "no SECT while the section slab is off";

    // The Z end gives the top view: Z faces the viewer on the ball's centre, X points right.
    ASSERT_TRUE(ui.click("Z axis"));
    ASSERT_TRUE(ui.locate("Z axis", x0, y0));
    EXPECT_LT(std::hypot(x0 - ballX, y0 - ballY), 2.0) << ui.last;
    ASSERT_TRUE(ui.locate("X axis", x0, y0));
    EXPECT_NEAR(x0 - ballX, 30.0, 2.0);
    EXPECT_NEAR(y0 - ballY, 0.0, 2.0);
    // ISO looks along X + Y + Z: Z points up on the ball, X and Y to either side.
    ASSERT_TRUE(ui.click("ISO"));
    ASSERT_TRUE(ui.locate("Z axis", x0, y0));
    EXPECT_LT(y0, ballY - 10.0) << ui.last;
    EXPECT_NEAR(x0, ballX, 2.0);

    // A right click that does not drag opens the view's menu with its entries.
    ASSERT_TRUE(ui.shell("mousemove " + std::to_string(cx) + " " + std::to_string(cy)));
    ui.settle(2);
    ASSERT_TRUE(ui.shell("mousedown 3"));
    ui.settle(2);
    ASSERT_TRUE(ui.shell("mouseup 3"));
    ui.settle(4);
    bool menu = false;
    for (int i = 0; !(menu = ui.locateAnywhere("Quick select...", x0, y0)) && !test::pastTestDeadline(); ++i) ui.settle(1);
    ASSERT_TRUE(menu) << ui.last;
    EXPECT_TRUE(ui.locateAnywhere("Command", x1, y1)) << ui.last;
    EXPECT_TRUE(ui.locateAnywhere("Create object from selection...", x1, y1)) << ui.last;
    EXPECT_NE(ui.last.find("\"disabled\":true"), std::string::npos) << "nothing is selected: " << ui.last;
    const auto menuShot = dir / "context_menu.png";
    ASSERT_EQ(test::runShell("import -window root " + menuShot.string()), 0);
    EXPECT_GT(std::filesystem::file_size(menuShot), 1000u);
    ASSERT_TRUE(ui.shell("key Escape"));
    ui.settle(3);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(ViewToolsGui, DimensionsDrawnOnTheCommandLineShowInTheViewWithTheirText)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    ViewUi ui;
    ASSERT_TRUE(ui.connect());
    ui.settle(5);
    // Without a cloud the view is a tab behind others: its tab brings it to the front. The first camera looks
    // at the origin from 10 m, where the dimensions below lie.
    for (int nth = 0; nth < 4; ++nth) {
        const std::string tab = test::askAutomation(
            ui.pipe, R"({"cmd":"find","label":"Spectator 3D","visible_only":true,"nth":)" + std::to_string(nth) + "}");
        std::smatch m;
        if (!std::regex_search(tab, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) break;
        if (std::stoi(m[3]) == 0) continue;
        ASSERT_TRUE(ui.shell("mousemove " + std::to_string(std::stoi(m[1]) + std::stoi(m[3]) / 2) + " " +
                             std::to_string(std::stoi(m[2]) + std::stoi(m[4]) / 2) + " click 1"));
        break;
    }
    ui.settle(3);
    double fx = 0, fy = 0;
    ASSERT_TRUE(ui.locate("##cadin", fx, fy) || [&] {
        ui.last = test::askAutomation(ui.pipe, R"({"cmd":"find","label":"##cadin"})");
        std::smatch m;
        if (!std::regex_search(ui.last, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        fx = std::stoi(m[1]) + std::stoi(m[3]) / 2.0;
        fy = std::stoi(m[2]) + std::stoi(m[4]) / 2.0;
        return true;
    }()) << ui.last;
    ASSERT_TRUE(ui.shell("mousemove " + std::to_string(int(fx)) + " " + std::to_string(int(fy)) + " click 1"));
    ui.settle(3);
    // A linear dimension (its own geometry and text) and an aligned one (the view's linear look).
    for (const char* text : {"DIMLINEAR", "#-3,0,1", "#1,0,1", "#-1,0,2", "DIMALIGNED", "#-3,0,-1", "#0,0,-2", "#-2,0,-3"}) {
        // A blank typed in the command line submits like Enter.
        ASSERT_TRUE(ui.shell(std::string("type --delay 60 '") + text + " '"));
        ui.settle(3);
    }
    ui.settle(5);
    double x, y;
    bool found = false;
    for (int i = 0; !(found = ui.locate("4.000 m", x, y)) && !test::pastTestDeadline(); ++i) ui.settle(1);
    EXPECT_TRUE(found) << "the linear dimension's text is in the view: " << ui.last;
    found = false;
    for (int i = 0; !(found = ui.locate("3.162 m", x, y)) && !test::pastTestDeadline(); ++i) ui.settle(1);
    EXPECT_TRUE(found) << "the aligned dimension's text is in the view: " << ui.last;
    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
