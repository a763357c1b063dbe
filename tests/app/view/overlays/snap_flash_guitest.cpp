// A snap switched from its key outside the CAD key mode flashes in the real window: its chip in the view's status
// strip lights up in yellow and is back to its own colour within a second, while the status line names the snap.
#include "app/panel_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

namespace zelt {
namespace {

// The UI clock of the last published frame, in seconds; -1 when the program does not answer.
double uiSeconds(test::Ui& ui)
{
    const std::string reply = ui.ask(R"({"cmd":"ping"})");
    std::smatch m;
    return std::regex_search(reply, m, std::regex(R"re("time":([0-9.]+))re")) ? std::stod(m[1]) : -1.0;
}

// Pixels of the chip in the flash's yellow.
std::size_t flashPixels(const test::Image& image)
{
    std::size_t n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.at(x, y);
            n += p[0] > 190 && p[1] > 160 && p[2] < 140 && p[0] > p[2] + 80;
        }
    return n;
}

TEST(SnapFlashGui, ASnapKeyLightsItsChipForLessThanASecond)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    std::ofstream(dir / "zelta_drafting.txt") << "acadFKeys 0\n";  // F1 .. F12 switch single snaps
    test::AppProcess app;
    test::Ui ui;
    test::Rect chip, view;
    // The status strip with its chips is drawn over a cloud's view.
    ASSERT_NO_FATAL_FAILURE(test::startOnSample(dir, dir / "survey.las", 5000, app, ui, view));
    ASSERT_TRUE(ui.waitFor("END##snapchip", &chip)) << ui.last;
    test::Image before;
    ASSERT_TRUE(test::screenshot(dir / "chip_before.ppm", chip, before));
    EXPECT_LT(flashPixels(before), 10u) << "no flash before a key";

    // The flash lasts under a second of the UI's clock: a picture taken later than that on a busy machine says
    // nothing, and the key is pressed again (each press flashes).
    ASSERT_TRUE(ui.send("mousemove " + std::to_string(view.x + view.w / 2) + " " + std::to_string(view.y + view.h / 2)));
    bool seen = false;
    double pressed = 0.0;
    for (int attempt = 0; attempt < 6 && !seen; ++attempt) {
        const double start = uiSeconds(ui);
        ASSERT_TRUE(ui.send("key F1"));
        pressed = uiSeconds(ui);
        test::Image lit;
        ASSERT_TRUE(test::screenshot(dir / "chip_lit.ppm", chip, lit));
        const double taken = uiSeconds(ui);
        seen = flashPixels(lit) > 20;
        if (!seen) { EXPECT_GT(taken - start, 0.5) << "a picture within the flash shows no flash"; }
    }
    ASSERT_TRUE(seen) << "the chip lit up";
    EXPECT_TRUE(ui.waitFor("Line endpoints snap O", nullptr, 0, true)) << "the status line names the snap: " << ui.last;

    // A second of the UI's clock later the chip shows its own colour again (an idle program draws a frame on
    // input: the pointer is nudged until a frame of that time has been drawn).
    while (uiSeconds(ui) < pressed + 1.0 && !test::pastTestDeadline()) {
        test::Ui::nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    for (const int frame = test::frameNumber(ui.pipe); test::frameNumber(ui.pipe) < frame + 2 && !test::pastTestDeadline();) {
        test::Ui::nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    test::Image after;
    ASSERT_TRUE(test::screenshot(dir / "chip_after.ppm", chip, after));
    EXPECT_LT(flashPixels(after), 10u) << "the flash is gone";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
