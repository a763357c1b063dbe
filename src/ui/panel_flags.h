#pragma once
// The panel flags text: "key:value" pairs joined by "," that record the shown panels, a few display and
// loading settings and the main window's placement, stored with layouts and projects.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelt::ui {

using FlagPairs = std::vector<std::pair<std::string, long>>;

// The pairs in text order. The key runs from the position to the next ':', the value is the integer at the
// start of what follows (0 when there is none), and the pair ends at the next ','. Reading stops when no ':'
// follows, so a pair without one swallows the next pair's key.
FlagPairs readPanelFlags(std::string_view text);
std::string writePanelFlags(const FlagPairs& pairs);

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// What a stored placement does to the main window.
struct WindowPlacement {
    bool apply = false;     // false: the window stays as it is
    bool maximise = false;  // maximise and nothing else
    bool move = false;
    int x = 0, y = 0, w = 0, h = 0;
};
// Only sizes above 200 x 200 are applied; a position is taken when (x + 60, y + 10) lies on a monitor's work
// area. The size never exceeds the work area of the monitor the window lands on (the one holding the point,
// else the first), so a stored 100000-pixel window stays on screen.
WindowPlacement placementFor(bool positionGiven, int x, int y, int w, int h, bool maximised,
                             const std::vector<ScreenRect>& workAreas);

}  // namespace zelt::ui
