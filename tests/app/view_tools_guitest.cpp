// The 3D view's navigation and toolbar in the running program, driven with the real mouse: a left drag orbits
// (the axis ball turns), a middle drag pans (the cloud follows the mouse, the ball stays), the wheel zooms in,
// ORTHO and WP toggle, a click on the Z end gives the top view with X to the right, and ISO turns away from it.
#include "app/app_process.h"
#include "app/automation_client.h"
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
    double centroidX = 0, centroidY = 0;
};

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
    // Waits a few frames for the program to take the input in.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }
    bool shell(const std::string& xdotool) { return test::runShell("xdotool " + xdotool) == 0; }
    bool click(const std::string& label)
    {
        double x = 0, y = 0;
        if (!locate(label, x, y)) return false;
        const bool ok = shell("mousemove " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " sleep 0.3 click 1");
        settle();
        return ok;
    }
    bool drag(int button, int fromX, int fromY, int dx, int dy)
    {
        std::string steps = "mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " sleep 0.3 mousedown " +
                            std::to_string(button);
        for (int i = 1; i <= 10; ++i)
            steps += " sleep 0.05 mousemove " + std::to_string(fromX + dx * i / 10) + " " + std::to_string(fromY + dy * i / 10);
        steps += " sleep 0.3 mouseup " + std::to_string(button);
        const bool ok = shell(steps);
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
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w - 140; ++x) {
                const unsigned char* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
                if (std::abs(p[0] - 13) + std::abs(p[1] - 15) + std::abs(p[2] - 23) <= 30) continue;
                ++out.cloudPixels;
                out.centroidX += x;
                out.centroidY += y;
            }
        if (out.cloudPixels) {
            out.centroidX /= double(out.cloudPixels);
            out.centroidY /= double(out.cloudPixels);
        }
        return true;
    }
};

TEST(ViewToolsGui, DragsOrbitAndPanTheWheelZoomsAndTheToolbarTurnsTheView)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "survey.las";
    const auto maker = std::filesystem::path(ZELT_BINARY_DIR) / "tests/tools/zelt_make_sample";
    ASSERT_EQ(test::runShell(maker.string() + " " + las.string() + " 100000 > /dev/null"), 0);
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ", 90)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
    const std::string err = app.stderrText();
    ViewUi ui;
    ui.folder = dir.path();
    unsigned long long points = 0;
    ASSERT_EQ(std::sscanf(err.c_str() + err.find("[view] the cloud is drawn: "),
                          "[view] the cloud is drawn: %llu points in a %dx%d view at (%d, %d)", &points, &ui.viewW,
                          &ui.viewH, &ui.viewX, &ui.viewY),
              5);
    ASSERT_TRUE(ui.connect());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int cx = ui.viewX + ui.viewW / 2 - 60, cy = ui.viewY + ui.viewH / 2;
    const double ballX = ui.viewX + ui.viewW - 48, ballY = ui.viewY + 48;

    double x0, y0, x1, y1;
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
    ASSERT_TRUE(ui.shot(after));
    EXPECT_GT(after.centroidX - before.centroidX, 30.0) << "the scene moved right with the mouse";
    ASSERT_TRUE(ui.locate("X axis", x0, y0));
    EXPECT_LT(std::hypot(x1 - x0, y1 - y0), 1.5) << "panning does not turn the view";

    // The wheel (up, away from the user) comes closer: the cloud covers more of the view.
    ASSERT_TRUE(ui.shot(before));
    ASSERT_TRUE(ui.shell("mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " sleep 0.2 click 4 sleep 0.1 click 4 sleep 0.1 click 4"));
    ui.settle();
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
    EXPECT_LT(y0, ballY - 10.0);
    EXPECT_NEAR(x0, ballX, 2.0);

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
