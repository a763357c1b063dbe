#pragma once
// The Beta tools panel in the real window, as its window tests reach it: the panel brought to the front by its
// tab or its View-menu entry (or with the Surfaces workspace), a card's item is turned into sight with the wheel,
// a slider takes a typed value, and a greyed line of the panel is read back for its numbers.
#include "app/automation_client.h"
#include "app/panel_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace zelt::test {

// The Beta tools panel brought to the front with `shows` in sight; `panel` gets the panel's window (the wheel
// turns over its middle).
inline bool showBetaTools(Ui& ui, Rect& panel, const std::string& shows = "Density-aware point size")
{
    return ui.bringPanelToFront("Beta tools", shows, &panel);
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
