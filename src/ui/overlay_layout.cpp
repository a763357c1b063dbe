#include "ui/overlay_layout.h"

#include <algorithm>
#include <cmath>

namespace zelt::ui {
namespace {

struct RailIcon {
    std::string_view panel;
    int icon;
};

constexpr RailIcon kRailIcons[] = {
    {"Open", 35},           {"View VR", 37},           {"View 3D", 36},       {"Draw / Edit", 38},
    {"Surfaces", 39},       {"Work plane", 23},        {"Point cloud edit", 40}, {"Controls", 41},
    {"Section", 22},        {"Layers", 42},            {"Registration", 52},  {"Control points", 43},
    {"Properties", 44},     {"Geometric features", 47}, {"Scan grid", 48},     {"Outliner", 45},
    {"Autosave", 49},       {"Beta tools", 50},        {"Debug options", 51}, {"Blender link", 52},
    {"Phone link", 53},     {"Command line", 46},
};

constexpr std::string_view kRightGroup[] = {"Draw / Edit", "Surfaces",           "Work plane",
                                            "Point cloud edit", "Section",       "Layers",
                                            "Properties",  "Geometric features", "Outliner"};

}  // namespace

bool isRightGroupPanel(std::string_view panel)
{
    return std::find(std::begin(kRightGroup), std::end(kRightGroup), panel) != std::end(kRightGroup);
}

bool staysOutOfGroups(std::string_view panel)
{
    return panel == "Spectator 3D" || panel == "VR mirror" || panel == "Command line";
}

int railIcon(std::string_view panel)
{
    for (const RailIcon& r : kRailIcons)
        if (r.panel == panel) return r.icon;
    return 44;
}

float railIconSize(float frameHeight, float iconFit)
{
    const float standard = std::round(1.625f * frameHeight);
    return iconFit > 0 && iconFit < standard ? iconFit : standard;
}

float railIconFit(int buttons, float iconSize, float windowHeight, float cursorY, float frameHeight)
{
    const float n = float(std::max(buttons, 0));
    const float v = std::floor((windowHeight - (cursorY + 3 - (n + 1) * iconSize)) / (n + 1));
    if (std::round(1.625f * frameHeight) > v) return std::max(std::round(frameHeight), v);
    return 0;
}

float commandLineStripHeight(float frameHeight, float lineHeightWithSpacing)
{
    return std::round(frameHeight + 4 * lineHeightWithSpacing + 18);
}

OverlayGeometry overlayGeometry(PixelRect work, bool railShown, float railFit, bool commandLineShown,
                                float frameHeight, float lineHeightWithSpacing, float bottomReserve)
{
    OverlayGeometry g;
    float width = work.w;
    if (railShown) width -= railIconSize(frameHeight, railFit) + 8;
    float c = 0;
    if (commandLineShown) {
        g.commandLineHeight = commandLineStripHeight(frameHeight, lineHeightWithSpacing);
        c = g.commandLineHeight + 8;
    }
    const float gw = std::clamp(0.24f * width, 380.0f, 640.0f);
    const float gh = std::max(work.h - c - bottomReserve - 16, 200.0f);
    g.left = {work.x + 8, work.y + 8, gw, gh};
    g.right = {work.x + width - gw - 8, work.y + 8, gw, gh};
    return g;
}

PixelRect commandLinePlacement(PixelRect area, float frameHeight, float lineHeightWithSpacing, float bottomReserve)
{
    PixelRect r;
    r.h = commandLineStripHeight(frameHeight, lineHeightWithSpacing);
    r.w = std::min(std::max(0.5f * area.w, 600.0f), area.w - 16);
    r.x = area.x + (area.w - r.w) / 2;
    r.y = area.y + area.h - bottomReserve - r.h - 8;
    return r;
}

float overlayRightMargin(const std::vector<PixelRect>& floating, float rightEdge, float workTop)
{
    float margin = 0;
    for (const PixelRect& w : floating)
        if (w.x + w.w > rightEdge - 80 && w.y <= workTop + 260) margin = std::max(margin, rightEdge - w.x + 4);
    return std::clamp(margin, 0.0f, 900.0f);
}

void clampIntoWorkArea(float& x, float& y, float width, PixelRect work)
{
    // The left edge wins over the right one for a window wider than the work area, so its title stays reachable.
    x = std::max(std::min(x, work.x + work.w - width), work.x);
    y = std::max(std::min(y, work.y + work.h - 40), work.y);
}

}  // namespace zelt::ui
