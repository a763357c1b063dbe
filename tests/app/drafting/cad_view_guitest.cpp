// Drafting in the 3D view of the running program: LINE typed on the command line and two clicks in the view
// near the ends of two typed lines draw a line between those ends (the end-point snap is on from the start).
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <thread>

namespace zelt {
namespace {

std::string ask(platform::PipeConnection& c, const std::string& request) { return test::askAutomation(c, request); }

using Shot = test::Image;

// A screenshot of exactly that rectangle (false when the picture came back clipped).
bool screenshot(const std::filesystem::path& path, int x, int y, int w, int h, Shot& out)
{
    return test::screenshot(path, test::Rect{x, y, w, h, {}}, out) && out.width == w && out.height == h;
}

// How many of the samples along a-b (view pixels) changed between the shots, looking one pixel either side.
int changedAlong(const Shot& before, const Shot& after, int ax, int ay, int bx, int by, int samples)
{
    int changed = 0;
    for (int i = 1; i < samples; ++i) {
        const int x = ax + (bx - ax) * i / samples, y = ay + (by - ay) * i / samples;
        bool hit = false;
        for (int dy = -1; dy <= 1 && !hit; ++dy) {
            const unsigned char* p = before.at(x, y + dy);
            const unsigned char* q = after.at(x, y + dy);
            hit = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
        }
        changed += hit ? 1 : 0;
    }
    return changed;
}

TEST(AppCadViewGui, LineTypedAndClickedInThe3DViewIsDrawn)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection c;
    ASSERT_NO_FATAL_FAILURE(test::startAndConnect(dir, app, c));
    // The view is a tab of the right-hand dock: a click on its tab brings it to the front.
    std::smatch m;
    bool clicked = false;
    for (int nth = 0; nth < 4 && !clicked; ++nth) {
        const std::string tab =
            ask(c, R"({"cmd":"find","label":"Spectator 3D","visible_only":true,"nth":)" + std::to_string(nth) + "}");
        if (!std::regex_search(tab, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) break;
        if (std::stoi(m[3]) == 0) continue;
        ASSERT_EQ(test::sendInput(c, "mousemove " + std::to_string(std::stoi(m[1]) + std::stoi(m[3]) / 2) + " " +
                                 std::to_string(std::stoi(m[2]) + std::stoi(m[4]) / 2) + " click 1"),
                  0);
        clicked = true;
    }
    ASSERT_TRUE(clicked) << "the tab of the 3D view is on screen";
    int r[4];
    std::string windows;
    ASSERT_TRUE(test::viewImageRect(c, r, &windows)) << "the 3D view shows its image: " << windows;
    const int vx = r[0], vy = r[1], vw = r[2], vh = r[3];
    ASSERT_GT(vw, 200);
    ASSERT_GT(vh, 200);
    // The first camera looks level along +y from 10 units away (up is +z): a world point (x, 0, z) is drawn
    // f x and f z pixels from the image centre, f = (height / 2) / tan(25 degrees) / 10.
    const double f = vh / 2.0 / 0.46630765815 / 10.0;
    auto pixel = [&](double x, double z) {
        return std::pair<int, int>(int(std::lround(vw / 2.0 + f * x)), int(std::lround(vh / 2.0 - f * z)));
    };
    auto at = [&](double x, double z) {
        const auto [px, py] = pixel(x, z);
        return std::to_string(vx + px) + " " + std::to_string(vy + py);
    };
    auto typeLine = [&](const std::string& text) { return test::typeLine(c, text) ? 0 : 1; };
    const std::string field = ask(c, R"({"cmd":"find","label":"##cadin"})");
    std::smatch fm;
    ASSERT_TRUE(std::regex_search(field, fm, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) << field;
    const std::string fieldAt = std::to_string(std::stoi(fm[1]) + std::stoi(fm[3]) / 2) + " " +
                                std::to_string(std::stoi(fm[2]) + std::stoi(fm[4]) / 2);

    // Two lines typed on the command line (the end-point snap is on from the start).
    ASSERT_EQ(test::sendInput(c, "mousemove " + fieldAt + " click 1"), 0);
    for (const char* text : {"LINE", "#-3,0,1", "#-1,0,1", "", "LINE", "#1,0,-1", "#3,0,-1", ""})
        ASSERT_EQ(typeLine(text), 0);
    ASSERT_EQ(test::sendInput(c, "mousemove " + at(0, -3.5)), 0);
    Shot before, after;
    ASSERT_TRUE(screenshot(dir / "before.ppm", vx, vy, vw, vh, before));

    // LINE again, its two points clicked near the inner ends of those lines: they snap onto the ends.
    ASSERT_EQ(test::sendInput(c, "mousemove " + fieldAt + " click 1"), 0);
    ASSERT_EQ(typeLine("LINE"), 0);
    const auto [ax, ay] = pixel(-1, 1);
    const auto [bx, by] = pixel(1, -1);
    ASSERT_EQ(test::sendInput(c, "mousemove " + std::to_string(vx + ax + 4) + " " + std::to_string(vy + ay + 3) +
                             " click 1"),
              0);
    ASSERT_EQ(test::sendInput(c, "mousemove " + std::to_string(vx + bx - 3) + " " + std::to_string(vy + by - 4) +
                             " click 1"),
              0);
    // An empty Enter on the command line ends LINE; the cursor leaves so no snap marker covers the picture.
    ASSERT_EQ(test::sendInput(c, "mousemove " + fieldAt + " click 1"), 0);
    ASSERT_EQ(typeLine(""), 0);
    ASSERT_EQ(test::sendInput(c, "mousemove " + at(0, -3.5)), 0);
    ASSERT_TRUE(screenshot(dir / "after.ppm", vx, vy, vw, vh, after));

    // The new line joins the two ends: the middle of the run between them changed, a parallel run beside it
    // did not.
    const int samples = 40;
    const int dx = bx - ax, dy = by - ay;
    const int onLine = changedAlong(before, after, ax + dx / 8, ay + dy / 8, bx - dx / 8, by - dy / 8, samples);
    EXPECT_GT(onLine, samples * 3 / 4) << "a line joins the two clicked ends";
    const int away = changedAlong(before, after, ax + dx / 8 + 40, ay + dy / 8 - 40, bx - dx / 8 + 40,
                                  by - dy / 8 - 40, samples);
    EXPECT_LT(away, samples / 4);

    // Closing with the drawing unsaved asks first; its "Quit" ends the program.
    ASSERT_EQ(test::sendInput(c, "key alt+F4"), 0);
    std::string quit;
    while (!test::pastTestDeadline()) {
        quit = ask(c, R"({"cmd":"find","label":"Quit"})");
        if (quit.find("\"found\":true") != std::string::npos) break;
        test::settleFrames(c, 1);
    }
    EXPECT_NE(ask(c, R"({"cmd":"windows"})").find("\"modal\":{\"name\":\"Exit ZELTA?##exit\""), std::string::npos)
        << "the quit question opens";
    ASSERT_TRUE(std::regex_search(quit, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) << quit;
    ASSERT_EQ(test::sendInput(c, "mousemove " + std::to_string(std::stoi(m[1]) + std::stoi(m[3]) / 2) + " " +
                             std::to_string(std::stoi(m[2]) + std::stoi(m[4]) / 2) + " click 1"),
              0);
    c.close();
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
