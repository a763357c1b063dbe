#pragma once
// The Beta tools panel in the real window, as its window tests reach it: the panel brought to the front by its
// tab (or with the Surfaces workspace), a card's item is turned into sight with the wheel, a slider takes a
// typed value, and a greyed line of the panel is read back for its numbers.
#include "app/automation_client.h"
#include "app/panel_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace zelt::test {

// The two arrows at the end of the left region's tab strip, as the test display's first layout has them (they
// carry no label the snapshot names): against the region's right edge, in the strip along its top. False when
// the region is not found.
inline bool stripArrows(Ui& ui, Rect& left, Rect& right)
{
    const std::string windows = ui.ask(R"({"cmd":"windows"})");
    std::smatch m;
    if (!std::regex_search(windows, m, std::regex(R"re(\{"name":"##dock-left".*?"rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
        return false;
    const int end = std::stoi(m[1]) + std::stoi(m[3]) - 12, top = std::stoi(m[2]) + 12, width = 14, height = 20;
    right = {end - width, top, width, height, {}};
    left = {end - 2 * width, top, width, height, {}};
    return true;
}

// A panel of the left region brought to the front through its tab, and `shows` (an item of the panel) turned
// into sight; `panel` gets the panel's window (the wheel turns over its middle). While the tab lies past the
// strip's end, the strip's arrow towards it is pressed (`towardsEnd`: the right one; the other way once the
// strip's end is passed, since a panel shown again from the View menu joins the strip's end): each press selects
// the next tab that way, and the strip follows the selection. This takes only clicks, each seen by exactly one
// frame (the arrows repeat while held), so it holds however slowly the program draws its frames (a virtual
// session's eyes drawn on the CPU make a frame last a second).
inline bool showPanelByTab(Ui& ui, const std::string& tab, const std::string& shows, bool towardsEnd, Rect& panel)
{
    // The panel is drawn once its window is listed.
    const std::regex panelWindow("\\{\"name\":\"##dock-left/##panel " + tab +
                                 R"re(_[0-9A-F]+".*?"rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
    constexpr int kTabs = 16;  // more than the region holds
    for (int press = 0; press < 3 * kTabs && !pastTestDeadline(); ++press) {
        settleFrames(ui.pipe, 3);
        const std::string windows = ui.ask(R"({"cmd":"windows"})");
        std::smatch m;
        if (std::regex_search(windows, m, panelWindow)) {
            panel = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), {}};
            Rect at;
            return ui.scrollIntoView(shows, at, panel.x + panel.w / 2, panel.y + panel.h / 2);
        }
        Rect r, left, right;
        if (!ui.find(tab, r)) {
            if (!stripArrows(ui, left, right)) return false;
            r = (press < kTabs) == towardsEnd ? right : left;
        }
        if (!ui.send("mousemove " + r.centre()) || !tapButton(ui.pipe)) return false;
    }
    return false;
}

// The Beta tools panel brought to the front with `shows` in sight.
inline bool showBetaTools(Ui& ui, Rect& panel, const std::string& shows = "Density-aware point size")
{
    return showPanelByTab(ui, "Beta tools", shows, true, panel);
}

// The Surfaces workspace picked from the workspace button, which lays the Beta tools panel out beside Surfaces,
// and the panel brought to the front by its tab; `panel` gets the rectangle of its first item ("Density-aware
// point size"). Call it under ASSERT_NO_FATAL_FAILURE.
inline void showBetaToolsInSurfacesWorkspace(Ui& ui, Rect& panel)
{
    ASSERT_TRUE(ui.click("Custom##studioWsBtn")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Drafting")) << ui.last;
    ASSERT_TRUE(ui.clickIn("##Popup", "Surfaces") || ui.click("Surfaces")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Surfaces##studioWsBtn")) << ui.last;
    bool opened = false;
    for (int turn = 0; turn < 4 && !opened; ++turn) {
        if (ui.shownWithinFrames("Beta tools", 20)) ui.click("Beta tools");
        opened = ui.shownWithinFrames("Density-aware point size", 30);
    }
    ASSERT_TRUE(opened) << ui.last;
    ASSERT_TRUE(ui.find("Density-aware point size", panel)) << ui.last;
}

// An item of `panel` turned into sight with the wheel over the panel's middle.
inline bool intoSight(Ui& ui, const Rect& panel, const std::string& label, Rect& at)
{
    return ui.scrollIntoView(label, at, panel.x + panel.w / 2, panel.y + panel.h / 2);
}

// An item of the panel turned into sight and clicked once the panel has settled.
inline bool clickInPanel(Ui& ui, const Rect& panel, const std::string& label)
{
    Rect at;
    if (!intoSight(ui, panel, label, at)) return false;
    settleFrames(ui.pipe, 3);
    return intoSight(ui, panel, label, at) && ui.click(label);
}

// Whether the item shows switched off (its snapshot's "disabled" flag), once it is in sight.
inline bool shownOff(Ui& ui, const Rect& panel, const std::string& label)
{
    Rect at;
    return intoSight(ui, panel, label, at) && ui.find(label, at) &&
           at.reply.find("\"disabled\":true") != std::string::npos;
}

// A slider or drag field set by typing its value after a Ctrl+click.
inline bool typeIntoSlider(Ui& ui, const Rect& panel, const std::string& label, double value)
{
    Rect r;
    if (!intoSight(ui, panel, label, r)) return false;
    settleFrames(ui.pipe, 3);
    if (!ui.find(label, r)) return false;
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return ui.send("mousemove " + std::to_string(r.x + 30) + " " + std::to_string(r.y + r.h / 2) +
                   " keydown ctrl click 1 keyup ctrl key ctrl+a type --delay 30 " + text) &&
           ui.send("key Return");
}

// Waits until a shown item whose label holds `contains` matches `pattern` as a whole; `line` gets that label.
// For a line of the program's state that changes after a press (a count, a summary).
inline bool waitForLine(Ui& ui, const std::string& contains, const std::regex& pattern, std::string& line)
{
    static const std::regex kLabel(R"re("label":"((?:[^"\\]|\\.)*)")re");
    while (!pastTestDeadline()) {
        Rect r;
        std::smatch label;
        if (ui.find(contains, r, 0, true) && std::regex_search(r.reply, label, kLabel) &&
            std::regex_match(line = label[1].str(), pattern))
            return true;
        Ui::nudge();
        settleFrames(ui.pipe, 2);
    }
    return false;
}

// Waits until no shown item's label holds `contains`.
inline bool lineGone(Ui& ui, const std::string& contains)
{
    Rect r;
    while (!pastTestDeadline()) {
        if (!ui.find(contains, r, 0, true)) return true;
        Ui::nudge();
        settleFrames(ui.pipe, 2);
    }
    return false;
}

}  // namespace zelt::test
