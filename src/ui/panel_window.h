#pragma once
// Panel windows: every panel of the desktop window is drawn between beginPanel and endPanel.
//
//     if (ui::beginPanel("Layers", &layersShown)) {
//         ... the panel's rows ...
//     }
//     ui::endPanel();   // always, whatever beginPanel returned
//
// A panel docked in the dock space is a tab there: beginPanel then begins no window of its own (the dock space
// already did) and only keeps the bookkeeping. Any other panel is a window floating inside the main window, with
// a close button, the program's bold title font and, while panels float over the 3D view, a translucent
// background.
#include <imgui.h>

#include <string>

namespace zelt::ui {

class DockSpace;

// One row of the panel registry: the window name (also its title and identity in imgui.ini) and the flag that
// shows it.
struct PanelRef {
    const char* name;
    bool* shown;
    // Shows the panel (focused, with a short flash), or hides it when it is the focused front panel already.
    static void toggle(bool& flag, const char* name);
};

struct PanelChrome {
    bool overlay = false;              // panels float over the 3D view
    float commandLine[4] = {0, 0, 0, 0};  // fixed strip for the "Command line" panel while width > 0
    DockSpace* dock = nullptr;         // the main window's dock space, for docked panels
    // The panel whose tab or title was right-clicked: the panel menu takes it.
    std::string menuRequestName;
    bool* menuRequestOpen = nullptr;
    bool menuRequested = false;
    std::string flashName;
    double flashStart = -100;
};
PanelChrome& panelChrome();

// The dock space names the panel whose tab contents it is drawing, so beginPanel knows it is docked.
class DockedPanelScope {
public:
    explicit DockedPanelScope(const char* name);
    ~DockedPanelScope();
    DockedPanelScope(const DockedPanelScope&) = delete;
    DockedPanelScope& operator=(const DockedPanelScope&) = delete;

private:
    const char* previous_;
};
const char* dockedPanelBeingDrawn();

bool beginPanel(const char* name, bool* open, ImGuiWindowFlags flags = 0);
void endPanel();
// Every frame starts with no panel open; an unpaired beginPanel of the last frame is forgotten here.
void clearPanelStack();
int openPanelDepth();

// Packed accent colour of a panel (alpha 1), or 0 for a panel without one.
ImU32 panelAccentColour(const char* name);
void openOrFocusWindow(bool& flag, const char* name);
void centerNextWindow(bool topMost);
void drawPanelFlash();
bool panelFlashActive();  // a flash is fading: the frame loop keeps drawing

// Whether a panel exists (was drawn), is docked, is the front tab and has the keyboard focus.
struct PanelPresence {
    bool exists = false;
    bool docked = false;
    bool front = false;     // undocked, or the selected tab of its region
    bool focused = false;
    bool activeLastFrame = false;
};
PanelPresence panelPresence(const char* name);

}  // namespace zelt::ui
