#pragma once
// The dock model: the main window's work area split into rectangular regions, each holding panels as tabs.
// Pure data with its text form; drawing is in dock_view.h. Kept in "imgui.ini" as a section of its own.
#include <string>
#include <string_view>
#include <vector>

namespace zelt::ui {

// Fractions of the work area (0..1), x0 < x1 and y0 < y1.
struct DockRect {
    float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    bool operator==(const DockRect&) const = default;
};

struct DockRegion {
    std::string id;                 // short name without spaces or commas ("left", "top-right")
    DockRect rect;
    std::vector<std::string> tabs;  // panel window names in tab order
    int selected = 0;               // index into tabs
};

// Panels floating together over the view as one window with tabs. Its place is in pixels from the main
// viewport's top-left corner, so it keeps its size when the window is resized.
struct DockGroup {
    std::string id;  // as a region's id
    float x = 0, y = 0, w = 0, h = 0;
    std::vector<std::string> tabs;
    int selected = 0;
};

enum class SplitSide { Left, Right, Top, Bottom };

class DockLayout {
public:
    std::vector<DockRegion> regions;
    std::vector<DockGroup> groups;  // floating groups; a panel is in at most one region or group

    // The first start's layout: a left part with the fifteen working panels as tabs, a right part of 0.55 of the
    // width split into the views on top and the command line in the bottom 0.16.
    static DockLayout makeDefault();
    static const std::vector<std::string>& defaultLeftPanels();

    // Splits region `index`: the new region takes `fraction` of it on `side`; returns the new region's index.
    int split(int index, SplitSide side, float fraction, std::string newId);

    int regionIndexOf(std::string_view panel) const;  // -1 when the panel is in no region
    int regionIndexById(std::string_view id) const;
    // Moves a panel into a region as its last tab (removing it from where it was); false for an unknown region.
    bool dock(std::string_view panel, std::string_view regionId);
    // Takes the panel out of its region or group, so it floats alone; false when it is in neither.
    bool undock(std::string_view panel);
    // Makes the panel its region's (or group's) selected tab; false when it is in neither.
    bool select(std::string_view panel);

    int groupIndexOf(std::string_view panel) const;  // -1 when the panel is in no group
    int groupIndexById(std::string_view id) const;
    // The group of that id placed at the rectangle (made when missing, its tabs kept when it exists); its index.
    int placeGroup(std::string_view id, float x, float y, float w, float h);
    // Moves a panel into a group as its last tab; false for an unknown group.
    bool dockInGroup(std::string_view panel, std::string_view groupId);
    bool holdsPanel(std::string_view panel) const { return regionIndexOf(panel) >= 0 || groupIndexOf(panel) >= 0; }
    const std::string* selectedPanel(int regionIndex) const;
    bool sameRegions(const DockLayout& other) const;  // same regions, rectangles, groups and tabs (in order)

    // An inner edge between regions: a vertical line x = at (or a horizontal line y = at) from `from` to `to`.
    struct Edge {
        bool vertical = true;
        float at = 0, from = 0, to = 0;
    };
    std::vector<Edge> innerEdges() const;
    // Moves every region side that lies on the edge line (within a small tolerance) from `at` to `to`, as long as
    // each region touched keeps at least kMinRegionSize; otherwise moves as far as allowed. Returns the new place.
    static constexpr float kMinRegionSize = 0.05f;
    float moveEdge(const Edge& edge, float to);
};

// Text form: one "Region=id,x0,y0,x1,y1,selected" line per region, then "Tab=id,panel name" lines; then per
// floating group "Group=id,x,y,w,h,selected" and its "GroupTab=id,panel name" lines.
std::vector<std::string> dockLayoutLines(const DockLayout& layout);
// Reads those lines. A damaged text (bad numbers, empty or overlapping-order rectangles, tabs of unknown regions,
// a panel twice, unknown keys, groups without a size) gives false with a sentence in error, and layout untouched.
bool parseDockLayoutLines(const std::vector<std::string>& lines, DockLayout& layout, std::string& error);

// The selected tab of every region and group with tabs in the dock layout section of a UI settings text (its
// "[ZeltDock][Layout]" lines); none for a text without the section or with a damaged one.
std::vector<std::string> selectedDockTabs(std::string_view settingsText);

}  // namespace zelt::ui
