#pragma once
// The parts of the desktop UI framework not built yet: the dock tabs recorded in a layout's docking lines.
#include <string>

namespace zelt::pending {

struct UiFramework {
    void reselectDockTabs() {}
    void parseDockingIni(const std::string&) {}  // a layout's docking lines into the dock lines
};

}  // namespace zelt::pending
