/*
 * Keeps the arrangement of panels as plain data: regions that tile fractions of the window and
 * floating groups placed in pixels, both holding tab lists. Panels are found by name and regions
 * or groups by id; docking first removes the panel from wherever it was, which keeps it in one
 * place at most. Splitting and edge moving change the rectangles so that neighbours share exactly
 * the same coordinate. The text form is written with each region or group ahead of its tabs,
 * because the reader resolves a tab's owner as soon as it meets the line. Reading builds a
 * separate layout and hands it over only when every line has passed.
 */
#include "ui/dock_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace zelt::ui {
namespace {

std::string formatFloat(float v)
{
    char buf[32];
    // Gives the shortest text that reads back as the same float, with a decimal point whatever the
    // locale, so saving and loading do not shift an edge.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool parseFloat(std::string_view s, float& out)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The number must use up the whole text, so "0.5x" fails. The finite test is needed because
    // from_chars also accepts "inf" and "nan". On failure `out` may already have been written.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

bool parseInt(std::string_view s, int& out)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::vector<std::string_view> splitCommas(std::string_view s, std::size_t maxParts)
{
    std::vector<std::string_view> parts;
    // Stops one part early so that the last part keeps any further commas: "left,A,B" split into
    // at most 2 gives "left" and "A,B".
    while (parts.size() + 1 < maxParts) {
        auto comma = s.find(',');
        if (comma == std::string_view::npos) break;
        parts.push_back(s.substr(0, comma));
        s.remove_prefix(comma + 1);
    }
    parts.push_back(s);
    return parts;
}

bool validId(std::string_view id)
{
    // An id is written in front of a comma in the text form, so a comma inside it would shift the
    // fields that follow.
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool validRect(const DockRect& r)
{
    // The strict comparisons between start and end refuse a rectangle of zero width or height.
    return r.x0 >= 0 && r.y0 >= 0 && r.x1 <= 1 && r.y1 <= 1 && r.x0 < r.x1 && r.y0 < r.y1;
}

}  // namespace

const std::vector<std::string>& DockLayout::defaultLeftPanels()
{
    static const std::vector<std::string> names = {
        "Open", "View VR", "View 3D", "Draw / Edit", "Work plane", "Point cloud edit", "Registration", "Controls",
        "Section", "Layers", "Control points", "Geometric features", "Properties", "Beta tools", "Debug options"};
    return names;
}

DockLayout DockLayout::makeDefault()
{
    DockLayout layout;
    layout.regions.push_back(DockRegion{"left", DockRect{}, {}, 0});
    // The right part takes 0.45..1 of the width and region 0 keeps 0..0.45. The next split cuts
    // that right part at 0.84 of the height. Splitting only appends regions, so the indexes held
    // here stay valid.
    int right = layout.split(0, SplitSide::Right, 0.55f, "top-right");
    int bottom = layout.split(right, SplitSide::Bottom, 0.16f, "bottom-right");
    for (const auto& name : defaultLeftPanels()) layout.dock(name, "left");
    layout.dock("VR mirror", layout.regions[right].id);
    layout.dock("Spectator 3D", layout.regions[right].id);
    layout.dock("Command line", layout.regions[bottom].id);
    layout.regions[0].selected = 0;
    // The 3D view in front: the VR mirror shows nothing until VR runs.
    const std::vector<std::string>& views = layout.regions[right].tabs;
    // The name was docked just above, so the search finds it and the result is a valid tab index.
    layout.regions[right].selected = int(std::find(views.begin(), views.end(), "Spectator 3D") - views.begin());
    return layout;
}

int DockLayout::split(int index, SplitSide side, float fraction, std::string newId)
{
    if (index < 0 || index >= int(regions.size())) return -1;
    // Leaves the old region and the new one at least a twentieth of the former size each, so
    // neither becomes empty.
    fraction = std::clamp(fraction, 0.05f, 0.95f);
    // `old` refers into the vector and is shrunk in place, keeping its id and tabs. It must not be
    // used after the push_back below, which can move the regions in memory.
    DockRect& old = regions[index].rect;
    DockRect fresh = old;
    switch (side) {
    // The dividing coordinate is computed once and copied to the other region, so both sides are
    // equal to the last bit. Splitting 0.45..1 with a fraction of 0.5 on the left gives the new
    // region 0.45..0.725 and leaves 0.725..1.
    case SplitSide::Left: fresh.x1 = old.x0 + (old.x1 - old.x0) * fraction; old.x0 = fresh.x1; break;
    case SplitSide::Right: fresh.x0 = old.x1 - (old.x1 - old.x0) * fraction; old.x1 = fresh.x0; break;
    case SplitSide::Top: fresh.y1 = old.y0 + (old.y1 - old.y0) * fraction; old.y0 = fresh.y1; break;
    case SplitSide::Bottom: fresh.y0 = old.y1 - (old.y1 - old.y0) * fraction; old.y1 = fresh.y0; break;
    }
    regions.push_back(DockRegion{std::move(newId), fresh, {}, 0});
    return int(regions.size()) - 1;
}

int DockLayout::regionIndexOf(std::string_view panel) const
{
    for (std::size_t i = 0; i < regions.size(); ++i)
        if (std::find(regions[i].tabs.begin(), regions[i].tabs.end(), panel) != regions[i].tabs.end()) return int(i);
    return -1;
}

int DockLayout::regionIndexById(std::string_view id) const
{
    for (std::size_t i = 0; i < regions.size(); ++i)
        if (regions[i].id == id) return int(i);
    return -1;
}

bool DockLayout::dock(std::string_view panel, std::string_view regionId)
{
    int target = regionIndexById(regionId);
    if (target < 0 || panel.empty()) return false;
    // Done only after the target is known, so a failed call leaves the panel where it was.
    // Removing a tab does not remove regions, so `target` still holds. A panel already in this
    // region moves to the end of its tabs.
    undock(panel);
    regions[target].tabs.emplace_back(panel);
    return true;
}

namespace {

// Takes the panel out of a tab list, keeping the same tab selected where it can.
bool eraseTab(std::vector<std::string>& tabs, int& selected, std::string_view panel)
{
    const auto it = std::find(tabs.begin(), tabs.end(), panel);
    if (it == tabs.end()) return false;
    const int pos = int(it - tabs.begin());
    tabs.erase(it);
    // With tabs A, B, C and C selected (2), removing A gives 1, which is still C. Removing C
    // itself leaves 2, which the clamp lowers to 1, so B is selected. An emptied list ends at 0.
    if (pos < selected) --selected;
    selected = std::clamp(selected, 0, std::max(0, int(tabs.size()) - 1));
    return true;
}

int tabIndex(const std::vector<std::string>& tabs, std::string_view panel)
{
    // Gives the list's size when the panel is absent, so callers first make sure that it is there.
    return int(std::find(tabs.begin(), tabs.end(), panel) - tabs.begin());
}

}  // namespace

bool DockLayout::undock(std::string_view panel)
{
    // The search can stop at the first hit because a panel sits in at most one list. A region or
    // group that loses its last tab stays in the layout, empty.
    for (auto& r : regions)
        if (eraseTab(r.tabs, r.selected, panel)) return true;
    for (auto& g : groups)
        if (eraseTab(g.tabs, g.selected, panel)) return true;
    return false;
}

bool DockLayout::select(std::string_view panel)
{
    if (const int r = regionIndexOf(panel); r >= 0) {
        regions[std::size_t(r)].selected = tabIndex(regions[std::size_t(r)].tabs, panel);
        return true;
    }
    if (const int g = groupIndexOf(panel); g >= 0) {
        groups[std::size_t(g)].selected = tabIndex(groups[std::size_t(g)].tabs, panel);
        return true;
    }
    return false;
}

int DockLayout::groupIndexOf(std::string_view panel) const
{
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (std::find(groups[i].tabs.begin(), groups[i].tabs.end(), panel) != groups[i].tabs.end()) return int(i);
    return -1;
}

int DockLayout::groupIndexById(std::string_view id) const
{
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].id == id) return int(i);
    return -1;
}

int DockLayout::placeGroup(std::string_view id, float x, float y, float w, float h)
{
    int index = groupIndexById(id);
    if (index < 0) {
        // A new group starts with zeros and no tabs; the assignments below then place new and
        // existing groups alike.
        groups.push_back(DockGroup{std::string(id), 0, 0, 0, 0, {}, 0});
        index = int(groups.size()) - 1;
    }
    DockGroup& g = groups[std::size_t(index)];
    g.x = x;
    g.y = y;
    g.w = w;
    g.h = h;
    return index;
}

bool DockLayout::dockInGroup(std::string_view panel, std::string_view groupId)
{
    // Looked up before the panel is taken out, as in `dock`, so an unknown group changes nothing.
    const int target = groupIndexById(groupId);
    if (target < 0 || panel.empty()) return false;
    undock(panel);
    groups[std::size_t(target)].tabs.emplace_back(panel);
    return true;
}

const std::string* DockLayout::selectedPanel(int regionIndex) const
{
    if (regionIndex < 0 || regionIndex >= int(regions.size())) return nullptr;
    const auto& r = regions[regionIndex];
    if (r.tabs.empty()) return nullptr;
    // `selected` is a public field that can be out of range, hence the clamp. The pointer refers
    // into the tab list and holds only until that list changes.
    return &r.tabs[std::clamp(r.selected, 0, int(r.tabs.size()) - 1)];
}

bool DockLayout::sameRegions(const DockLayout& other) const
{
    if (regions.size() != other.regions.size()) return false;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const auto& a = regions[i];
        const auto& b = other.regions[i];
        // The order of regions and of tabs counts, and rectangles must match exactly. The selected
        // tab is left out, so switching tabs does not make two layouts differ.
        if (a.id != b.id || !(a.rect == b.rect) || a.tabs != b.tabs) return false;
    }
    if (groups.size() != other.groups.size()) return false;
    // Groups are compared by id and tabs only; their position, size and selected tab do not count.
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].id != other.groups[i].id || groups[i].tabs != other.groups[i].tabs) return false;
    return true;
}

namespace {
// In fractions of the work area: on a window 2000 pixels wide this is a fifth of a pixel.
constexpr float kEdgeTolerance = 1e-4f;
bool near(float a, float b) { return std::fabs(a - b) < kEdgeTolerance; }
// Spans that merely touch do not overlap: 0..0.5 against 0.5..1 gives false, so regions meeting
// only at a corner share no edge.
bool overlaps(float a0, float a1, float b0, float b1) { return a0 < b1 - kEdgeTolerance && b0 < a1 - kEdgeTolerance; }
}  // namespace

std::vector<DockLayout::Edge> DockLayout::innerEdges() const
{
    std::vector<Edge> edges;
    // Joins a new piece to a known edge on the same line. Stretching the known end by twice the
    // tolerance lets a piece that starts right there count as overlapping. In the default layout
    // the pieces 0..0.84 and 0.84..1 beside the left region become one vertical edge 0..1, so it
    // moves as a whole.
    auto add = [&](bool vertical, float at, float from, float to) {
        for (auto& e : edges)
            if (e.vertical == vertical && near(e.at, at) && overlaps(e.from, e.to + 2 * kEdgeTolerance, from, to)) {
                e.from = std::min(e.from, from);
                e.to = std::max(e.to, to);
                return;
            }
        edges.push_back({vertical, at, from, to});
    };
    for (const auto& a : regions)
        for (const auto& b : regions) {
            // Only the case of `a` ending where `b` starts is tested. The loops visit both orders
            // of a pair, so each shared side is still found, and found once.
            if (near(a.rect.x1, b.rect.x0) && overlaps(a.rect.y0, a.rect.y1, b.rect.y0, b.rect.y1))
                add(true, a.rect.x1, std::max(a.rect.y0, b.rect.y0), std::min(a.rect.y1, b.rect.y1));
            if (near(a.rect.y1, b.rect.y0) && overlaps(a.rect.x0, a.rect.x1, b.rect.x0, b.rect.x1))
                add(false, a.rect.y1, std::max(a.rect.x0, b.rect.x0), std::min(a.rect.x1, b.rect.x1));
        }
    return edges;
}

float DockLayout::moveEdge(const Edge& edge, float to)
{
    // Sides on the edge line within its span: the regions before the line end there, those after start there.
    float lo = 0.0f, hi = 1.0f;
    // The sides are gathered as pointers and written only after all limits are known, so a refused
    // move changes nothing. The pointers stay valid because no region is added or removed
    // meanwhile.
    std::vector<std::pair<float*, bool>> sides;  // the moving coordinate, and whether it is a region's end
    for (auto& r : regions) {
        float& start = edge.vertical ? r.rect.x0 : r.rect.y0;
        float& end = edge.vertical ? r.rect.x1 : r.rect.y1;
        float spanFrom = edge.vertical ? r.rect.y0 : r.rect.x0;
        float spanTo = edge.vertical ? r.rect.y1 : r.rect.x1;
        // Regions on the same line but beyond the edge's span stay put.
        if (!overlaps(spanFrom, spanTo, edge.from, edge.to)) continue;
        if (near(end, edge.at)) {
            // Each region before the line raises the lower limit and each one after it lowers the
            // upper limit. For the default vertical edge at 0.45 the limits are 0.05 and 0.95, so
            // a request for 0.99 ends at 0.95.
            lo = std::max(lo, start + kMinRegionSize);
            sides.push_back({&end, true});
        } else if (near(start, edge.at)) {
            hi = std::min(hi, end - kMinRegionSize);
            sides.push_back({&start, false});
        }
    }
    // The limits cross when the regions around the edge have no room for the minimum size on both
    // sides. The edge then stays, and std::clamp is not called with a lower limit above the upper
    // one.
    if (sides.empty() || lo > hi) return edge.at;
    float place = std::clamp(to, lo, hi);
    // The same value goes to every side, so regions that met only within the tolerance now meet
    // exactly.
    for (auto& [coordinate, isEnd] : sides) *coordinate = place;
    return place;
}

std::vector<std::string> dockLayoutLines(const DockLayout& layout)
{
    std::vector<std::string> lines;
    for (const auto& r : layout.regions) {
        lines.push_back("Region=" + r.id + "," + formatFloat(r.rect.x0) + "," + formatFloat(r.rect.y0) + "," +
                        formatFloat(r.rect.x1) + "," + formatFloat(r.rect.y1) + "," + std::to_string(r.selected));
    }
    // Tabs follow once every region is written, in tab order; the reader appends them in the order
    // of the lines, which restores that order.
    for (const auto& r : layout.regions)
        for (const auto& t : r.tabs) lines.push_back("Tab=" + r.id + "," + t);
    for (const auto& g : layout.groups) {
        lines.push_back("Group=" + g.id + "," + formatFloat(g.x) + "," + formatFloat(g.y) + "," + formatFloat(g.w) +
                        "," + formatFloat(g.h) + "," + std::to_string(g.selected));
        for (const auto& t : g.tabs) lines.push_back("GroupTab=" + g.id + "," + t);
    }
    return lines;
}

bool parseDockLayoutLines(const std::vector<std::string>& lines, DockLayout& layout, std::string& error)
{
    DockLayout parsed;
    // Shared by regions and groups, so a panel named in one of each is refused as well as one
    // named twice in the same list.
    std::set<std::string, std::less<>> panels;
    int lineNo = 0;
    for (const auto& raw : lines) {
        // Counted before empty lines are skipped, so the number in an error message matches the
        // position in `lines`.
        ++lineNo;
        std::string_view line = raw;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) continue;
        // Always returns false, so a failed check can set the message and leave the function in
        // one statement.
        auto fail = [&](const char* what) {
            error = "line " + std::to_string(lineNo) + " of the dock layout " + what + ".";
            return false;
        };
        if (line.starts_with("Region=")) {
            // A seventh field is not split off but stays in the sixth part, where parseInt refuses
            // it because of the comma.
            auto parts = splitCommas(line.substr(7), 6);
            if (parts.size() != 6) return fail("has too few fields");
            DockRegion r;
            r.id = std::string(parts[0]);
            if (!validId(r.id)) return fail("has an invalid region name");
            if (parsed.regionIndexById(r.id) >= 0) return fail("repeats a region");
            if (!parseFloat(parts[1], r.rect.x0) || !parseFloat(parts[2], r.rect.y0) ||
                !parseFloat(parts[3], r.rect.x1) || !parseFloat(parts[4], r.rect.y1))
                return fail("has a number that cannot be read");
            if (!validRect(r.rect)) return fail("has a region outside the window");
            if (!parseInt(parts[5], r.selected)) return fail("has a tab number that cannot be read");
            parsed.regions.push_back(std::move(r));
        } else if (line.starts_with("Group=")) {
            auto parts = splitCommas(line.substr(6), 6);
            if (parts.size() != 6) return fail("has too few fields");
            DockGroup g;
            g.id = std::string(parts[0]);
            if (!validId(g.id)) return fail("has an invalid group name");
            if (parsed.groupIndexById(g.id) >= 0) return fail("repeats a group");
            if (!parseFloat(parts[1], g.x) || !parseFloat(parts[2], g.y) || !parseFloat(parts[3], g.w) ||
                !parseFloat(parts[4], g.h))
                return fail("has a number that cannot be read");
            // Far outside any screen is as damaged as no size at all.
            constexpr float kFar = 100000.0f;
            // Places may be negative, as on a monitor left of the main one, but a size must be
            // above zero.
            if (g.w <= 0 || g.h <= 0 || g.w > kFar || g.h > kFar || std::fabs(g.x) > kFar || std::fabs(g.y) > kFar)
                return fail("has a group without a usable size or place");
            if (!parseInt(parts[5], g.selected)) return fail("has a tab number that cannot be read");
            parsed.groups.push_back(std::move(g));
        } else if (line.starts_with("GroupTab=")) {
            // Splitting into two parts at most lets a panel name contain commas. The owner must
            // already have been read, so a tab line ahead of its group fails.
            auto parts = splitCommas(line.substr(9), 2);
            if (parts.size() != 2 || parts[1].empty()) return fail("has a tab without a panel name");
            const int idx = parsed.groupIndexById(parts[0]);
            if (idx < 0) return fail("names a group that does not exist");
            if (!panels.insert(std::string(parts[1])).second) return fail("docks a panel twice");
            parsed.groups[std::size_t(idx)].tabs.emplace_back(parts[1]);
        } else if (line.starts_with("Tab=")) {
            auto parts = splitCommas(line.substr(4), 2);
            if (parts.size() != 2 || parts[1].empty()) return fail("has a tab without a panel name");
            int idx = parsed.regionIndexById(parts[0]);
            if (idx < 0) return fail("names a region that does not exist");
            if (!panels.insert(std::string(parts[1])).second) return fail("docks a panel twice");
            parsed.regions[idx].tabs.emplace_back(parts[1]);
        } else {
            return fail("is not a region, a group or a tab");
        }
    }
    if (parsed.regions.empty()) {
        error = "the dock layout has no regions.";
        return false;
    }
    // Possible only now, because the tabs come after the line that holds the selected number. A
    // number out of range is corrected rather than refused: 7 with three tabs becomes 2, and
    // without tabs it becomes 0.
    for (auto& r : parsed.regions) r.selected = std::clamp(r.selected, 0, std::max(0, int(r.tabs.size()) - 1));
    for (auto& g : parsed.groups) g.selected = std::clamp(g.selected, 0, std::max(0, int(g.tabs.size()) - 1));
    layout = std::move(parsed);
    return true;
}

std::vector<std::string> selectedDockTabs(std::string_view text)
{
    std::vector<std::string> lines;
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // On a last line without a line break `end` is npos; substr then takes the rest, and the
        // next statement empties `text`, which ends the loop.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("[")) {
            // The next header of any kind closes the section, so only the first dock section is
            // read. Lines ahead of it are skipped.
            if (inSection) break;
            inSection = line == "[ZeltDock][Layout]";
        } else if (inSection) {
            lines.emplace_back(line);
        }
    }
    DockLayout layout;
    std::string error;
    std::vector<std::string> tabs;
    // The error sentence is dropped here; a damaged section simply gives an empty list.
    if (lines.empty() || !parseDockLayoutLines(lines, layout, error)) return tabs;
    // Regions come first and groups after them, each in layout order. The names are copied because
    // `layout` ends with this function.
    for (std::size_t i = 0; i < layout.regions.size(); ++i)
        if (const std::string* tab = layout.selectedPanel(int(i))) tabs.push_back(*tab);
    for (const DockGroup& g : layout.groups)
        if (!g.tabs.empty()) tabs.push_back(g.tabs[std::size_t(std::clamp(g.selected, 0, int(g.tabs.size()) - 1))]);
    return tabs;
}

}  // namespace zelt::ui
