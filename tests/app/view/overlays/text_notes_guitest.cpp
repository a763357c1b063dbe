// A TEXT typed on the command line is drawn in the 3D view: its characters change the picture inside the box
// around what changed, in the note fonts baked only once a note is there to draw.
#include "app/gui_driving.h"
#include "app/panel_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace zelt {
namespace {

bool pixelChanged(const test::Image& a, const test::Image& b, int x, int y)
{
    const unsigned char *p = a.at(x, y), *q = b.at(x, y);
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
}

// The changed pixels strictly inside the box around every change, `inset` pixels in from its edges: a note drawn
// only as its outline or its baseline changes none there.
int changedInsideOutline(const test::Image& before, const test::Image& after, int inset, int& boxWidth)
{
    int x0 = after.width, y0 = after.height, x1 = -1, y1 = -1;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
            if (pixelChanged(before, after, x, y)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    boxWidth = x1 - x0;
    int inside = 0;
    for (int y = y0 + inset; y <= y1 - inset; ++y)
        for (int x = x0 + inset; x <= x1 - inset; ++x) inside += pixelChanged(before, after, x, y) ? 1 : 0;
    return inside;
}

TEST(ViewTextNotesGui, ATypedTextIsDrawnInsideItsBox)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    test::Ui ui;
    test::Rect drawing;
    ASSERT_NO_FATAL_FAILURE(test::startOnCubeFromTop(dir, 2000, app, ui, drawing));
    test::ItemRect field;
    ASSERT_TRUE(test::findItem(ui.pipe, "##cadin", field));
    // The pointer rests on the command line, off the view: no cursor mark or snap marker is in the pictures.
    ASSERT_TRUE(test::clickIntoCommandLine(ui.pipe));
    test::Image before, after;
    ASSERT_TRUE(test::screenshot(dir / "before.ppm", drawing, before));
    EXPECT_EQ(app.stderrText().find("[ui] the note fonts"), std::string::npos)
        << "no note yet, so no note font is baked: " << app.stderrText();

    // A text 10 m high above the middle of the cube (which spans 1000..1100 by 2000..2100); the program draws a few
    // frames after each answer, so a busy machine does not run two answers together.
    for (const char* line : {"TEXT", "#1030,2045,250", "10", "0", "HEXAGON", ""}) {
        ASSERT_TRUE(test::typeLine(ui.pipe, line)) << line;
        test::settleFrames(ui.pipe, 4);
    }

    // The picture is taken until the characters show (or a generous limit passes).
    int inside = 0, boxWidth = 0;
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "after.ppm", drawing, after, [&](const test::Image& image) {
        inside = changedInsideOutline(before, image, 4, boxWidth);
        return boxWidth > 60 && inside > 150;
    }, 600));
    inside = changedInsideOutline(before, after, 4, boxWidth);
    test::screenshot("view_text_note.png");
    EXPECT_GT(boxWidth, 60) << "the note's box is on screen";
    EXPECT_GT(inside, 150) << "the note's characters are drawn inside its box";
    EXPECT_NE(app.stderrText().find("[ui] the note fonts are baked"), std::string::npos) << app.stderrText();
}

}  // namespace
}  // namespace zelt
