#pragma once
// The parts of the desktop UI framework not built yet (the studio shell, settings search, tool windows and
// scales): no studio bars.
#include <string>

namespace zelt::pending {

struct UiFramework {
    void reselectDockTabs() {}
    void parseDockingIni(const std::string&) {}  // a layout's docking lines into the dock lines
    void loadWorkspaces() {}
    void drawStudioBars() {}
    void loadScales() {}
    void saveChangedScales() {}  // the colour scales window's changes
};

}  // namespace zelt::pending
