#pragma once
// Panels over the 3D view: the main dock space keeps only the view, and the shown panels float over it in a
// left and a right group of tabs. A rail of panel icons on the right shows and hides them; Shift+Tab, the rail's
// first button or the main menu puts them back in their docks (and over the view again). The command line shows
// itself as a strip under the view while a command is typed. UI thread only; the groups are the dock model's
// floating groups, so imgui.ini keeps them with the rest of the layout.
#include "app/common/chrome_services.h"
#include "ui/overlay_layout.h"

#include <string>

namespace zelt {

class App;

// The UI library's settings text as it would be saved now (windows and the dock model).
std::string currentUiSettingsText();

struct PanelsOverlay final : OverlayService {
    explicit PanelsOverlay(App& owner);
    ~PanelsOverlay();
    PanelsOverlay(const PanelsOverlay&) = delete;
    PanelsOverlay& operator=(const PanelsOverlay&) = delete;
    App& app;

    bool on = false;             // the mode; copied every frame into the panel chrome
    bool toggleRequest = false;  // switch the mode at the next workspace step
    std::string nodes[2];        // the left and right groups' ids while they are known ("" none)
    ui::PixelRect rects[2];      // the groups' home rectangles
    int countdown = 0;           // frames until the fix-up after a layout text was handed to the frame loop
    bool restoring = false;      // the fix-up completes a floating layout (else it docks stray panels)
    float railIconFit = 0;       // 0: the default icon size
    bool commandLineAuto = false;  // the command line was shown because a command is typed
    double commandLineLastUse = 0;
    float commandLineHeight = 0;
    float bottomReserve = 0;     // the status strip's height under the view, written by the view each frame

    static constexpr const char* kGroupIds[2] = {"overlay-left", "overlay-right"};

    void setPanelsOverlay(bool fresh);
    void dockPanelsBack();
    // A workspace switch or a skin change: the mode goes off without any docking (the next layout follows).
    void switchOffQuietly();
    void drawOverlayRail();
    void computeOverlayRects(bool railShown);
    // With the saved floating layout just loaded (saved given), or every frame (none): shown panels that have
    // no place yet join their group.
    void placeOverlayPanels(const std::string* saved);
    void clampOverlayPanels();
    void dockStrayPanels();
    int makeOverlayNode(int group);  // the group's index in the dock model
    void placeCommandLine();
    float overlayRightMargin(float rightEdge) const override;

    // Every frame before the dock space (the studio bars' step): Shift+Tab, and with the mode on the rail, the
    // groups' rectangles, panels placed and kept inside the window.
    void barsStep();
    // Every frame after the workspace requests: the toggle, the fix-up, the command line, the lone tab bars.
    void workspaceStep();

private:
    std::string focusAfterPlacing;  // a panel shown from the rail takes the focus once it has its place
    void loadLayoutLater(const std::string& text);
    // The fix-up that follows a handed-over layout text: complete the floating layout, or dock stray panels.
    void fixUpLater(bool completeFloatingLayout);
    // The mode has switched: the workspaces file and the UI settings are written, the status line says so.
    void switched(const std::string& status);
    void focusPanel(const std::string& name);
};

}  // namespace zelt
