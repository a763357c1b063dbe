#pragma once
// The dock space of the main window: draws the dock model's regions as fixed windows with tab bars over the
// work area below the main menu and its floating groups as movable windows with tab bars above them, and keeps
// the model in the UI settings file as a "[ZeltDock][Layout]" section.
#include "ui/dock_layout.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelt::ui {

class DockSpace {
public:
    // Registers the settings handler with the current context; call before the settings file is read.
    void registerSettingsHandler();

    // True when the settings file held a valid layout (else the default layout is in use).
    bool loadedFromSettings() const { return loaded_; }
    void resetToDefault();

    // Draws every region that has a shown panel. isShown tells whether a panel is open; drawPanel draws a
    // panel's contents inside its tab (no window of its own).
    void draw(ImVec2 workPos, ImVec2 workSize, const std::function<bool(const std::string&)>& isShown,
              const std::function<void(const std::string&)>& drawPanel);

    // Panels that take their keys themselves (the 3D view): keyboard navigation stays out of them, so the UI
    // does not claim the keyboard while they have the focus.
    std::vector<std::string> keysOwnPanels;

    // The panel whose region is the dock space's central node (the main view); set by the shell.
    std::string centralPanel;
    // Panels shown without a tab bar while they are the only shown tab of their region (set by the shell each
    // frame): a bar with one tab only takes room from the view.
    std::vector<std::string> loneTabsWithoutBar;

    // The dock space's id, as a dock-space id of the library would be (never 0).
    std::uint32_t id() const;

    // Brings a docked panel's tab to the front at the next frame.
    void focusPanel(const std::string& panel);
    // Each region shows its layout's selected tab again in the next two draws (after the selection was set).
    void reselectTabs() { applySelection_ = 2; }

    // What the panel chrome needs to know of a tab: docked at all, the selected tab of its region, the frames its
    // tab was last submitted and its contents last drawn (-1: never), the region window's name and the contents' rectangle (x, y, w, h).
    // A panel in a floating group counts as docked there, with the group's window.
    struct TabState {
        bool docked = false;
        bool floating = false;  // in a floating group
        bool barHidden = false;  // shown without a tab bar
        bool selected = false;
        int tabFrame = -1;    // the tab was submitted
        bool tabInSight = false;  // the tab lay inside its strip's visible part then (not scrolled past an end)
        int drawnFrame = -1;  // the contents were drawn
        std::string windowName;
        float rect[4] = {0, 0, 0, 0};
    };
    TabState tabState(const std::string& panel) const;

    DockLayout& layout() { return layout_; }
    const DockLayout& layout() const { return layout_; }

    // Settings handler pieces (public for the handler's plain-function callbacks).
    void beginRead() { pendingLines_.clear(); readingLayout_ = false; }
    void readLine(const char* line) { pendingLines_.emplace_back(line); }
    void startLayoutSection() { readingLayout_ = true; pendingLines_.clear(); }
    void applyRead();
    std::string sectionText() const;

private:
    DockLayout layout_ = DockLayout::makeDefault();
    std::vector<std::string> pendingLines_;
    bool readingLayout_ = false;
    bool loaded_ = false;
    // Draws that still select each region's saved tab: a new tab bar shows its first tab for a frame before a
    // selection takes effect, and that frame must not overwrite the saved one.
    int applySelection_ = 2;
    std::string focusRequest_;
    struct Drawn {
        int tabFrame = -1;
        bool tabInSight = false;
        int frame = -1;
        float rect[4] = {0, 0, 0, 0};
    };
    std::unordered_map<std::string, Drawn> drawn_;
    bool dragging_ = false;           // a splitter between regions is being dragged
    DockLayout::Edge dragEdge_;
    // Where each group's window was put or found last: a model rectangle that differs was changed by the
    // program and is applied to the window; otherwise the window (moved or resized by the user) is read back.
    std::unordered_map<std::string, ImVec4> groupPlaced_;
    std::unordered_map<std::string, bool> barHidden_;

    void handleSplitters(ImVec2 workPos, ImVec2 workSize);
    void drawTabs(const std::string& key, std::vector<std::string>& tabs, int& selected, bool hideLoneBar,
                  const std::function<bool(const std::string&)>& isShown,
                  const std::function<void(const std::string&)>& drawPanel);
    void drawGroups(const std::function<bool(const std::string&)>& isShown,
                    const std::function<void(const std::string&)>& drawPanel);
};

// The window of a floating group.
std::string dockGroupWindowName(const std::string& groupId);

// The central node of the dock space with that id, as it was drawn in the latest frame (position and size in
// pixels); false when no dock space of that id drew one, like the library's look-up of a dock node by id.
bool dockSpaceCentralRect(std::uint32_t dockSpaceId, float rect[4]);

}  // namespace zelt::ui
