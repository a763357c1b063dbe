#pragma once
// The main menu bar as data: the tree of menus is built each frame from what the program can do at that moment
// (the facts) and what it binds to the entries (the hooks), then drawn. An entry whose rule does not hold, or
// whose action the program does not offer, is shown disabled rather than refused after a click.
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace zelt::ui {

struct MenuEntry {
    enum class Kind { Item, Separator, Section, Submenu, Text };
    Kind kind = Kind::Item;
    std::string label, shortcut, tooltip;
    bool enabled = true;
    bool* check = nullptr;        // a check item shows and flips this flag
    bool checked = false;         // a radio-like item's mark when it has no flag
    std::function<void()> act;    // after the flag flipped, for check items
    std::vector<MenuEntry> children;
};

// What the enable rules read.
struct MainMenuFacts {
    bool undoAvailable = false, redoAvailable = false;
    bool vrRunning = false;       // the headset delivers frames
    int vrSelectedLineCount = 0;
    bool cloudPresent = false;    // the current cloud VR would show
    bool vrSessionExists = false;
    int extraViewsOpen = 0;       // of the three extra 3D view windows
    std::vector<std::string> layoutNames;
    int currentLayout = -1;
    int skin = 0;                 // 0 New look, 1 Old look, 2 Studio
    int brightness = 0;
    int workspaceIndex = -1;
    bool workspaceHasUserDefault = false;
    bool blenderKeys = false;
    bool defaultProjectExists = false;
    int xfOrient = 0, xfPivot = 0;
    bool viewportsOn = false;
    bool repeatAvailable = false;  // a last move, rotate, scale, extrude or command to do again
};

// The status line after choosing a skin from View > Skins.
std::string skinStatusText(int skin);

// A panel's row in the View menu: its window name, its flag and its shortcut text.
struct PanelToggle {
    std::string name;
    bool* shown = nullptr;
};

// What the program binds. An empty action leaves its entry disabled.
struct MainMenuHooks {
    std::function<void()> newInstance, openPanel, save, saveAs, importMesh, saveDefault, clearDefault, quit;
    bool *meshExportOpen = nullptr, *blenderLinkOpen = nullptr, *assistantLinkOpen = nullptr,
         *phoneLinkOpen = nullptr;
    std::function<void()> undo, redo, vrDeselect, vrDeleteSelection, search, repeatLast;
    bool* adjustLastOpen = nullptr;
    std::function<void(int)> setOrient, setPivot;
    bool* projectInfoOpen = nullptr;
    std::function<void()> startVr, stopVr, recenterVr;
    std::vector<PanelToggle> panels;  // the panel registry, by window name
    std::function<void(const std::string&)> panelToggled;  // after a panel's flag flipped in the menu
    bool *statusOverlay = nullptr, *xray = nullptr, *showStats = nullptr;
    std::function<void()> statsChanged;
    bool *spectatorShown = nullptr, *vrMirrorShown = nullptr;
    std::function<void()> newViewWindow;
    std::function<void()> newLayout;
    std::function<void(int)> applyLayout, deleteLayout;
    std::function<void(int)> setSkin, setBrightness, requestWorkspace;
    bool *taskBar = nullptr, *optionsBar = nullptr, *twoToolColumns = nullptr;
    std::function<void()> barsChanged, resetWorkspace, setWorkspaceDefault, dropWorkspaceDefault;
    bool *panelsOverlay = nullptr, *compactUi = nullptr;
    std::function<void()> togglePanelsOverlay, compactChanged, toggleViewports;
    std::function<void()> resetPanelLayout, guiColours;
    std::function<void()> synthClouds, synthScanJob;
    std::function<void()> userManual, controllerButtons, keyboardShortcuts, about;
};

// The five menus, "File", "Edit", "VR", "View", "Help", each a submenu entry.
std::vector<MenuEntry> buildMainMenu(const MainMenuFacts& facts, const MainMenuHooks& hooks);

// The entry at a path of labels ("Edit/Undo", "View/Appearance/Layouts/..."); null when there is none.
// Sections count as levels of their own only by their entries: "View/Compact UI" finds it under its section.
const MenuEntry* findMenuEntry(const std::vector<MenuEntry>& menus, const std::string& path);

// Draws the entries of one open menu level (inside BeginMainMenuBar / BeginMenu).
void drawMenuEntries(const std::vector<MenuEntry>& entries);

// The right-hand part of the bar: the window title centred and the three window buttons.
struct TitleStrip {
    std::string title;
    bool maximised = false;
    bool symbols = false;  // the symbol font is merged into the UI font
    std::function<void()> minimise, maximiseOrRestore, close;
};
// The caption band that the window procedure treats as the window's title bar.
struct CaptionBand {
    float height = 0, left = 0, right = 0;
};
// Where the first window button starts, from the bar's left edge (inside BeginMainMenuBar).
float windowButtonsStart();
// Draws the strip after the last menu; `menusEnd` is the x position right after the Help menu.
CaptionBand drawTitleStrip(const TitleStrip& strip, float menusEnd);

}  // namespace zelt::ui
