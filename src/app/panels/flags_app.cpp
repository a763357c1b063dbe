// The panel flags text of the panel host: which panels are shown, the loading and display settings it carries
// and the main window's placement, written for layouts and projects and applied when they come back.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/panels/host.h"
#include "app/view/shell.h"

#include "ui/panel_flags.h"
#include "ui/skin.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

// Keys of the panels, by the panel's title in the registry ("layers" is the Section panel).
const std::pair<const char*, const char*> kPanelKeys[] = {
    {"spectator", "Spectator 3D"}, {"workplane", "Work plane"}, {"ptedit", "Point cloud edit"},
    {"open", "Open"},              {"view3d", "View 3D"},       {"viewvr", "View VR"},
    {"beta", "Beta tools"},        {"debug", "Debug options"},  {"draw", "Draw / Edit"},
    {"controls", "Controls"},      {"layers", "Section"},       {"surfaces", "Surfaces"},
    {"status", "Status overlay"},  {"layerpanel", "Layers"},    {"regpanel", "Registration"},
    {"ctrlpts", "Control points"}, {"geofeat", "Geometric features"}, {"scangrid", "Scan grid"},
    {"props", "Properties"},       {"cmdline", "Command line"}, {"autosave", "Autosave"},
    {"outliner", "Outliner"},      {"blender", "Blender link"}, {"opensave", "Open"},
    {"openv2", "Open"}};

// Null means the key names no panel, which is how applyPanelFlags tells panel keys from settings.
// Several keys may lead to one panel: "open", "opensave" and "openv2" all give "Open".
const char* panelOfKey(const std::string& key)
{
    for (const auto& [k, panel] : kPanelKeys)
        if (key == k) return panel;
    return nullptr;
}

// Turns a 0..1 channel into 0..255, rounding halves up: 0.5 gives 127.5 and so 128. The clamp
// keeps a channel from spilling into its neighbour when three are packed into one number.
long byte(float c) { return std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f); }

}  // namespace

// Gathers the current state into key and number pairs, which applyPanelFlags reads back by the
// same keys. A setting added here needs a branch there too, as keys without one are ignored, as
// "multiwin" is.
std::string PanelHost::panelFlagsString()
{
    auto shown = [this](const char* name) -> long { return panelShown(name) ? 1 : 0; };
    // Without a window these zeros are what gets written.
    int wx = 0, wy = 0, ww = 0, wh = 0, maximised = 0;
    if (app.window) {
        glfwGetWindowPos(app.window, &wx, &wy);
        glfwGetWindowSize(app.window, &ww, &wh);
        maximised = glfwGetWindowAttrib(app.window, GLFW_MAXIMIZED);
    }
    const CloudList& c = app.cloudList;
    const RegionTint& tint = app.view.regionTint;
    const ui::FlagPairs pairs = {
        {"spectator", shown("Spectator 3D")}, {"workplane", shown("Work plane")}, {"ptedit", shown("Point cloud edit")},
        {"open", shown("Open")}, {"view3d", shown("View 3D")}, {"viewvr", shown("View VR")},
        {"beta", shown("Beta tools")}, {"debug", shown("Debug options")}, {"draw", shown("Draw / Edit")},
        {"controls", shown("Controls")}, {"layers", shown("Section")}, {"surfaces", shown("Surfaces")},
        {"status", shown("Status overlay")}, {"compact", ui::skinState().compact ? 1 : 0},
        {"multiwin", 0},  // panels never leave the main window here
        {"lod", c.loadDetailPercent}, {"budget", c.loadBudgetMillions}, {"memguard", c.loadMemoryGuard},
        {"winx", wx}, {"winy", wy}, {"winw", ww}, {"winh", wh}, {"winmax", maximised ? 1 : 0},
        {"layerpanel", shown("Layers")}, {"regpanel", shown("Registration")}, {"ctrlpts", shown("Control points")},
        {"open", shown("Open")}, {"skin", ui::skinState().skin}, {"geofeat", shown("Geometric features")},
        {"scangrid", shown("Scan grid")}, {"props", shown("Properties")}, {"cmdline", shown("Command line")},
        {"autosave", shown("Autosave")}, {"outliner", shown("Outliner")}, {"blender", shown("Blender link")},
        {"stream", c.loadStreamDetail ? 1 : 0}, {"rgntint", tint.on ? 1 : 0},
        {"rgntintrgb", byte(tint.colour.r) * 65536 + byte(tint.colour.g) * 256 + byte(tint.colour.b)},
        {"rgntintpct", std::lround(std::clamp(tint.share, 0.0f, 1.0f) * 100.0f)},
        {"studiobright", ui::skinState().studioBright}};
    std::string text = ui::writePanelFlags(pairs);
    // The text is at most 1023 characters long. A cut takes from the end, so the pairs listed last
    // are the first to be lost.
    if (text.size() > 1023) text.resize(1023);
    return text;
}

// Applies the pairs in the order they come, so a repeated key ends with its last value, and a key
// absent from the text leaves its setting alone. With placeWindow false everything but the
// window's placement is still applied.
void PanelHost::applyPanelFlags(const std::string& text, bool placeWindow)
{
    bool positionGiven = false, maximised = false;
    long wx = 0, wy = 0, ww = 0, wh = 0;
    CloudList& c = app.cloudList;
    RegionTint& tint = app.view.regionTint;
    for (const auto& [key, value] : ui::readPanelFlags(text)) {
        // Panel keys are tried before the settings, so a setting must not reuse a key from the
        // panel table.
        if (const char* panel = panelOfKey(key)) {
            for (auto& [name, shown] : panels)
                if (name == panel) shown = value != 0;
        } else if (key == "compact") {
            ui::skinState().compact = value != 0;
        } else if (key == "lod") {
            // Clamped while still a long, so a huge number in the text cannot wrap when narrowed
            // to int. The other clamped settings work the same way.
            c.loadDetailPercent = int(std::clamp(value, 1L, 100L));
        } else if (key == "budget") {
            c.loadBudgetMillions = int(std::clamp(value, 1L, 5000L));
        } else if (key == "memguard") {
            c.loadMemoryGuard = int(std::clamp(value, 0L, 2L));
        } else if (key == "winx" || key == "winy") {
            (key == "winx" ? wx : wy) = value;
            // One coordinate is enough to count as a position; the other then stays 0.
            positionGiven = true;
        } else if (key == "winw") {
            ww = value;
        } else if (key == "winh") {
            wh = value;
        } else if (key == "winmax") {
            maximised = value != 0;
        } else if (key == "skin") {
            // The studio skin is chosen in the menu only; a stored 2 never switches to it.
            if (ui::skinState().skin != ui::kSkinStudio && value != 2) ui::skinState().skin = value == 1 ? 1 : 0;
        } else if (key == "stream") {
            c.loadStreamDetail = value != 0;
        } else if (key == "rgntint") {
            tint.on = value != 0;
        } else if (key == "rgntintrgb") {
            // Undoes the packing of panelFlagsString: a colour of (1, 0.5, 0) is written as 255 *
            // 65536 + 128 * 256 = 16744448 and comes back as (1, 0.502, 0). The masks drop bits
            // above the three channels.
            tint.colour = glm::vec3(float((value >> 16) & 0xff) / 255.0f, float((value >> 8) & 0xff) / 255.0f,
                                    float(value & 0xff) / 255.0f);
        } else if (key == "rgntintpct") {
            // Stored in whole percent, so a share of 0.333 comes back as 0.33.
            tint.share = float(std::clamp(value, 0L, 100L)) / 100.0f;
        } else if (key == "studiobright") {
            ui::skinState().studioBright = int(std::clamp(value, 0L, 2L));
        }
    }
    // Styling needs a live ImGui context. Without one the values are still kept in skinState, just
    // not applied here.
    if (ImGui::GetCurrentContext()) {
        ui::applyCompactStyle(ui::skinState().compact);
        ui::applySkin(ui::skinState().skin);
    }
    // The placement is worked out only after the whole text is read, as its keys may come in any
    // order.
    if (!placeWindow || !app.window) return;
    std::vector<ui::ScreenRect> areas;
    int count = 0;
    // The array belongs to GLFW and must not be freed. With no monitor the count is 0, the loop
    // does not run and the list of areas stays empty.
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        ui::ScreenRect r;
        glfwGetMonitorWorkarea(monitors[i], &r.x, &r.y, &r.w, &r.h);
        areas.push_back(r);
    }
    const ui::WindowPlacement p = ui::placementFor(positionGiven, int(wx), int(wy), int(ww), int(wh), maximised, areas);
    if (!p.apply) return;
    // A maximised placement ends here, so the stored position and size are not set on the window.
    if (p.maximise) {
        glfwMaximizeWindow(app.window);
        return;
    }
    // A window that is maximised now is restored first, so that the position and size below go to
    // a normal window.
    if (glfwGetWindowAttrib(app.window, GLFW_MAXIMIZED)) glfwRestoreWindow(app.window);
    // The position can be left alone while the size is still set.
    if (p.move) glfwSetWindowPos(app.window, p.x, p.y);
    glfwSetWindowSize(app.window, p.w, p.h);
}

}  // namespace zelt
