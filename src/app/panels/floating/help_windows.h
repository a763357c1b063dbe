#pragma once
// The help windows of the desktop window: the "Keyboard shortcuts" reference, the "About ZELTA" box and the
// "Controller buttons" window.
#include "ui/controller_buttons.h"
#include "ui/shortcuts_window.h"

#include <string>

namespace zelt {

class App;

struct HelpWindows {
    explicit HelpWindows(App& owner);
    HelpWindows(const HelpWindows&) = delete;
    HelpWindows& operator=(const HelpWindows&) = delete;
    App& app;

    // Opens the key reference on the tab that suits what the user is doing (or the last one shown).
    void openKeyboardShortcuts();
    void drawKeyboardShortcuts();
    ui::ShortcutFacts shortcutFacts();
    ui::ShortcutsWindow shortcuts;

    void openAbout();
    void drawAbout();
    bool aboutShown = false;

    void openControllerButtons();
    void drawControllerButtons();
    // A path from the file dialog (empty: cancelled) saved to or loaded from, the outcome in the window.
    void controllerConfigPicked(bool save, const std::string& path);
    ui::ControllerButtonsWindow controllerButtons;
};

}  // namespace zelt
