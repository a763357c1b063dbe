#pragma once
// The arithmetic of panels floating over the 3D view: which of the two groups a panel joins, the icon it has on
// the rail, where the groups and the command-line strip go, how far the rail's icons shrink, and how much of the
// view's top-right corner the floating panels cover. Pure functions of sizes, so they are checked headless.
#include <string_view>
#include <vector>

namespace zelt::ui {

// x, y, width, height in pixels.
struct PixelRect {
    float x = 0, y = 0, w = 0, h = 0;
};

// The right group takes the drawing and editing panels; every other registry panel joins the left one.
bool isRightGroupPanel(std::string_view panel);
// The panels that never join a group: the view, the headset's mirror and the command line.
bool staysOutOfGroups(std::string_view panel);
// The rail icon of a panel (tool icon kinds); 44 for a name not in the table.
int railIcon(std::string_view panel);

// The rail's icon size: round(1.625 x frame height), or the fitted size when that is positive and smaller.
float railIconSize(float frameHeight, float iconFit);
// The fitted size for the next frame: 0 (the default) when n+1 icons of the default size fit under the cursor,
// else the largest that fits, never below the frame height.
float railIconFit(int buttons, float iconSize, float windowHeight, float cursorY, float frameHeight);

// The height of the command-line strip: one input row and four lines of history.
float commandLineStripHeight(float frameHeight, float lineHeightWithSpacing);

struct OverlayGeometry {
    PixelRect left, right;         // the home rectangles of the two groups
    float commandLineHeight = 0;   // 0 when the command line is hidden
};
// From the work area of the main viewport; with the rail its width comes off the right first.
OverlayGeometry overlayGeometry(PixelRect work, bool railShown, float railIconFit, bool commandLineShown,
                                float frameHeight, float lineHeightWithSpacing, float bottomReserve);

// The command-line strip, centred at the bottom of the area (the view's node, or the work area), above the
// bottom reserve.
PixelRect commandLinePlacement(PixelRect area, float frameHeight, float lineHeightWithSpacing, float bottomReserve);

// How far left of rightEdge the floating windows reach near the top of the work area (0..900): the view's
// top-right corner widget moves left by it.
float overlayRightMargin(const std::vector<PixelRect>& floating, float rightEdge, float workTop);

// A floating window's position kept inside the work area: x between its left edge and its right edge minus the
// window's width, y between its top and 40 pixels above its bottom.
void clampIntoWorkArea(float& x, float& y, float width, PixelRect work);

}  // namespace zelt::ui
