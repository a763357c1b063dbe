// The arithmetic of panels over the 3D view: group rectangles, the rail's icon size, the command-line strip and
// the margin the floating windows take from the view's top-right corner.
#include "ui/overlay_layout.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

constexpr float kFrame = 20, kLine = 17;  // frame height, text line height with spacing

// The share is 0.24 of the area's width and not an exact quarter: 2000 gives 480 and 1600 gives
// 384. It is held between 380 and 640, so 1200 (288) is raised and 4000 (960) is cut.
TEST(OverlayLayout, GroupsTakeAQuarterOfTheWidthWithinTheirLimits)
{
    struct Case {
        const char* what;
        PixelRect work;
        bool rail, commandLine;
        float reserve;
        // The height is the work area's less 8 pixels above and below, 800 - 16 = 784. In the low
        // window 150 - 114 - 24 - 16 would be -4, so the lower limit of 200 takes over.
        float width, height, rightX;
    };
    // The rail takes round(1.625 x 20) + 8 = 41 pixels; the command line 20 + 68 + 18 = 106, plus 8.
    const Case cases[] = {
        {"narrow window: the smallest width", {0, 30, 1200, 800}, false, false, 0, 380, 784, 1200 - 380 - 8},
        {"very wide window: the largest width", {0, 30, 4000, 800}, false, false, 0, 640, 784, 4000 - 640 - 8},
        {"a quarter in between", {0, 30, 2000, 800}, false, false, 0, 480, 784, 2000 - 480 - 8},
        {"the rail narrows the area first", {0, 30, 2041, 800}, true, false, 0, 480, 784, 2000 - 480 - 8},
        {"command line and status strip come off the height", {0, 30, 1600, 800}, false, true, 24, 384,
         800 - 114 - 24 - 16, 1600 - 384 - 8},
        {"a low window still gives 200 pixels", {0, 30, 1600, 150}, false, true, 24, 384, 200, 1600 - 384 - 8},
    };
    for (const Case& c : cases) {
        const OverlayGeometry g = overlayGeometry(c.work, c.rail, 0, c.commandLine, kFrame, kLine, c.reserve);
        EXPECT_FLOAT_EQ(g.left.w, c.width) << c.what;
        EXPECT_FLOAT_EQ(g.right.w, c.width) << c.what;
        EXPECT_FLOAT_EQ(g.left.h, c.height) << c.what;
        // The left group starts at the same place with and without the rail, so the rail's 41
        // pixels come off the right side: 2041 - 41 = 2000.
        EXPECT_FLOAT_EQ(g.left.x, c.work.x + 8) << c.what;
        EXPECT_FLOAT_EQ(g.left.y, c.work.y + 8) << c.what;
        EXPECT_FLOAT_EQ(g.right.x, c.rightX) << c.what;
        EXPECT_FLOAT_EQ(g.commandLineHeight, c.commandLine ? 106 : 0) << c.what;
    }
}

// railIconFit answers 0 when the buttons fit, and railIconSize takes a fitted size of 0 as no
// limit, so the two can be chained.
TEST(OverlayLayout, RailIconsShrinkOnlyWhenTheyDoNotFit)
{
    EXPECT_FLOAT_EQ(railIconSize(kFrame, 0), 33);   // round(32.5)
    EXPECT_FLOAT_EQ(railIconSize(kFrame, 25), 25);  // a fitted size that is smaller
    EXPECT_FLOAT_EQ(railIconSize(kFrame, 40), 33);  // never larger than the default
    // 22 buttons of 33 pixels under a cursor at 800: in a tall rail they fit, in a short one they shrink to
    // what fits, never below the frame height.
    const float cursorTall = 6 + 23 * 36;
    EXPECT_FLOAT_EQ(railIconFit(22, 33, 1200, cursorTall, kFrame), 0);
    // The cursor stands at 6 + 23 x 36 = 834, beyond a height of 700, so the icons have to give
    // way. At 1200 above there was room to spare.
    const float fit = railIconFit(22, 33, 700, cursorTall, kFrame);
    EXPECT_GT(fit, kFrame - 0.5f);
    EXPECT_LT(fit, 33);
    EXPECT_FLOAT_EQ(railIconFit(22, 33, 100, cursorTall, kFrame), kFrame);
}

// The strip takes half the view, at least 600, but the view's width less 16 has the last word: at
// 500 the result is 484, not 600. Centring then gives x = (500 - 484) / 2 = 8.
TEST(OverlayLayout, CommandLineStripSitsCentredAboveTheReserve)
{
    struct Case {
        const char* what;
        PixelRect area;
        float x, w;
    };
    const Case cases[] = {
        {"half of a wide view", {100, 50, 1600, 800}, 100 + 400, 800},
        {"at least 600 pixels", {0, 50, 1000, 800}, 200, 600},
        {"never wider than the view less 16", {0, 50, 500, 800}, 8, 484},
    };
    for (const Case& c : cases) {
        const PixelRect r = commandLinePlacement(c.area, kFrame, kLine, 24);
        EXPECT_FLOAT_EQ(r.w, c.w) << c.what;
        EXPECT_FLOAT_EQ(r.x, c.x) << c.what;
        EXPECT_FLOAT_EQ(r.h, 106) << c.what;
        // From the bottom up: the reserve of 24, the strip's 106 and a gap of 8. For the first
        // case that is 50 + 800 - 138 = 712.
        EXPECT_FLOAT_EQ(r.y, c.area.y + c.area.h - 24 - 106 - 8) << c.what;
    }
}

TEST(OverlayLayout, RightMarginCountsOnlyWindowsNearTheTopRightCorner)
{
    const float right = 1559, top = 60;
    struct Case {
        const char* what;
        std::vector<PixelRect> windows;
        // Measured from the view's right edge to the window's left edge, plus 4: 1559 - 1171 + 4 =
        // 392. A window counts although it ends 39 pixels short of the edge or starts 40 below the
        // top, but not when it starts 308 below.
        float margin;
    };
    const std::vector<Case> cases = {
        {"nothing floats", {}, 0},
        {"the right group", {{1171, 68, 380, 600}}, right - 1171 + 4},
        {"a window on the left", {{8, 68, 380, 600}}, 0},
        {"a window far down", {{1171, 68 + 300, 380, 200}}, 0},
        {"the widest reach wins", {{1171, 68, 380, 600}, {1000, 100, 520, 100}}, right - 1000 + 4},
        {"never more than 900", {{100, 68, 1455, 300}}, 900},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(overlayRightMargin(c.windows, right, top), c.margin) << c.what;
}

TEST(OverlayLayout, GroupsPanelsAndRailIconsByName)
{
    EXPECT_TRUE(isRightGroupPanel("Layers"));
    EXPECT_TRUE(isRightGroupPanel("Outliner"));
    EXPECT_FALSE(isRightGroupPanel("Open"));
    EXPECT_FALSE(isRightGroupPanel("Registration"));
    for (const char* alone : {"Spectator 3D", "VR mirror", "Command line"}) EXPECT_TRUE(staysOutOfGroups(alone));
    EXPECT_FALSE(staysOutOfGroups("Layers"));
    EXPECT_EQ(railIcon("Layers"), 42);
    EXPECT_EQ(railIcon("Command line"), 46);
    EXPECT_EQ(railIcon("Phone link"), 53);
    // An unknown name still gets an icon, so a new panel can appear in the rail before it has one
    // of its own.
    EXPECT_EQ(railIcon("Something new"), 44);
}

// Only the width is passed in, so the bottom rule cannot keep the whole window visible. It keeps
// the top edge 40 pixels above the area's end, 30 + 870 - 40 = 860.
TEST(OverlayLayout, FloatingWindowsStayReachableInsideTheWorkArea)
{
    const PixelRect work{0, 30, 1559, 870};
    struct Case {
        const char* what;
        // For the window of 2000 the right-edge rule alone would give 1559 - 2000 = -441. The left
        // edge wins, so x ends at 0.
        float x, y, width, wantX, wantY;
    };
    const Case cases[] = {
        {"inside stays", 100, 100, 380, 100, 100},
        {"off the right edge", 1400, 100, 380, 1559 - 380, 100},
        {"above the top", 100, -50, 380, 100, 30},
        {"below the bottom: its top stays 40 above", 100, 2000, 380, 100, 30 + 870 - 40},
        {"wider than the area: the left edge wins", 500, 100, 2000, 0, 100},
    };
    for (const Case& c : cases) {
        // Copies, because clampIntoWorkArea changes x and y in place.
        float x = c.x, y = c.y;
        clampIntoWorkArea(x, y, c.width, work);
        EXPECT_FLOAT_EQ(x, c.wantX) << c.what;
        EXPECT_FLOAT_EQ(y, c.wantY) << c.what;
    }
}

}  // namespace
}  // namespace zelt::ui
