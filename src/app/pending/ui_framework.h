#pragma once
// The parts of the desktop UI framework not built yet (the studio shell): no studio bars.
#include <string>

namespace zelt::pending {

struct UiFramework {
    void reselectDockTabs() {}
    void parseDockingIni(const std::string&) {}  // a layout's docking lines into the dock lines
    void drawStudioBars() {}
};

}  // namespace zelt::pending
