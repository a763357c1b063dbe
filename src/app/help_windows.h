#pragma once
// The help windows of the desktop window: the "Keyboard shortcuts" reference and the "About ZELTA" box.
#include "ui/shortcuts_window.h"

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
};

}  // namespace zelt
