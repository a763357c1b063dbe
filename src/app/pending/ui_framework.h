#pragma once
// The desktop UI framework (skins, the studio shell, settings search, help windows and scales) is
// not built yet. In its place the shell draws its panels in the plain dark style with no studio bars, tool
// windows or flashes.
#include <string>

namespace zelt::pending {

struct UiFramework {
    void openSettingsSearch() {}
    void openKeyboardShortcuts() {}
    void reselectDockTabs() {}
    void clearPanelFrameStack() {}  // every UI frame starts with no panel frame open
    void parseDockingIni(const std::string&) {}  // a layout's docking lines into the dock lines
    void setSkin(int) {}
    void loadWorkspaces() {}
    void publishStudioState() {}
    void drawStudioBars() {}
    void drawKeyboardShortcuts() {}
    void drawToolWindows() {}
    void drawAbout() {}
    void drawControllerButtons() {}
    void drawPanelFlash() {}
    bool panelFlashActive() const { return false; }
    void applyCompactStyle() {}
    void loadScales() {}
    void saveChangedScales() {}  // the colour scales window's changes
    void applyViewSettings() {}
};

}  // namespace zelt::pending
