// The picture window in the running program: the ten keys Up, Up, Down, Down, Left, Right, Left, Right, B, A
// open a borderless 512 x 512 window in the middle of the screen whose picture turns, and the next key puts it
// away.
#include "app/app_process.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zelt {
namespace {

std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string pictureWindowNow()
{
    return commandOutput("xdotool search --classname '^ZeltaSplash$' 2>/dev/null | head -n 1");
}

// The picture window's X window id, once it is there (or gone, with `present` false), frame by frame.
std::string pictureWindow(test::Ui& ui, bool present)
{
    std::string id;
    while (!test::pastTestDeadline()) {
        id = pictureWindowNow();
        if (id.empty() != present) return id;
        test::settleFrames(ui.pipe, 2);
    }
    return id;
}

int geometryValue(const std::string& info, const std::string& key)
{
    const std::size_t at = info.find(key);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
}

TEST(PictureWindowGui, TheTenKeysShowATurningPictureInTheMiddleAndTheNextKeyPutsItAway)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.startBare(dir.path())) << app.stderrText();
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    // Each key goes once the program saw the one before. The sequence allows 3 s between two keys by the
    // program's clock: on a busy machine one slow frame between two of them starts it over, so the keys go again
    // (only while the picture is not up: a key then puts it away) until the status says the picture is up.
    ASSERT_TRUE(ui.send("mousemove 800 500"));
    bool shown = false;
    for (int attempt = 0; attempt < 8 && !shown && pictureWindowNow().empty(); ++attempt) {
        ASSERT_TRUE(ui.send("key Up Up Down Down Left Right Left Right b a"));
        shown = ui.shownWithinFrames("press anything to put it away.", 60, nullptr, 0, true);
    }
    EXPECT_TRUE(shown || !pictureWindowNow().empty()) << ui.last;
    const std::string id = pictureWindow(ui, true);
    ASSERT_FALSE(id.empty()) << "the picture window opens";
    const std::string info = commandOutput("xwininfo -id " + id);
    const int width = geometryValue(info, "Width: "), height = geometryValue(info, "Height: ");
    const int x = geometryValue(info, "Absolute upper-left X:  "), y = geometryValue(info, "Absolute upper-left Y:  ");
    EXPECT_EQ(width, 512) << info;
    EXPECT_EQ(height, 512) << info;
    const int screenWidth = 1600, screenHeight = 900;  // the test display's
    EXPECT_EQ(x, (screenWidth - 512) / 2) << info;
    EXPECT_EQ(y, (screenHeight - 512) / 2) << info;
    EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << "no frame, no taskbar entry: " << info;

    // Two pictures of it a few frames apart differ: it turns.
    const test::Rect area{x, y, 512, 512, {}};
    test::Image first, later;
    ASSERT_TRUE(test::screenshot(dir / "first.ppm", area, first));
    int changed = 0;
    while (changed < 200 && !test::pastTestDeadline()) {
        test::settleFrames(ui.pipe, 3);
        ASSERT_TRUE(test::screenshot(dir / "later.ppm", area, later));
        changed = 0;
        for (int py = 0; py < 512; ++py)
            for (int px = 0; px < 512; ++px) {
                const unsigned char *p = first.at(px, py), *q = later.at(px, py);
                changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 40 ? 1 : 0;
            }
    }
    EXPECT_GE(changed, 200) << "the picture moves";

    // The key goes to the program's window, which has the keyboard, also with the picture under the pointer.
    ASSERT_TRUE(ui.send("key space"));
    EXPECT_TRUE(pictureWindow(ui, false).empty()) << "a key press puts it away";
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
