// The workspace table, the dock layout each one starts from and the workspaces file's records.
#include "ui/workspaces.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace zelt::ui {

const char* workspaceName(int index)
{
    static const char* const names[kWorkspaceCount] = {"Essentials", "Drafting", "Point cloud", "Registration",
                                                       "Surfaces",   "Review",   "Minimal"};
    // The cast turns a negative index into a huge one, so one comparison catches both ends: -1
    // becomes 4294967295 with a 32-bit unsigned and gives "Custom".
    return unsigned(index) < unsigned(kWorkspaceCount) ? names[index] : "Custom";
}

const WorkspaceLayout& workspacePanels(int index)
{
    // Rows follow the order of the names above, and each gives left, rightTop, rightBottom and
    // commandLine. The table is built once, so the returned reference stays valid.
    static const std::array<WorkspaceLayout, kWorkspaceCount> table = {{
        {{}, {"Properties", "View 3D", "Open"}, {"Layers", "Outliner"}, true},
        {{}, {"Draw / Edit", "Properties", "Work plane"}, {"Layers", "Outliner"}, true},
        {{}, {"Point cloud edit", "Section", "Geometric features"}, {"Layers", "Properties"}, true},
        {{"Registration", "Control points"}, {"Open", "Scan grid"}, {"Layers"}, false},
        {{}, {"Surfaces", "Beta tools"}, {"Layers", "Properties"}, true},
        {{}, {"View 3D", "View VR", "Section"}, {"Layers"}, false},
        {{}, {}, {}, false},
    }};
    return table[std::size_t(std::clamp(index, 0, kWorkspaceCount - 1))];
}

DockLayout workspaceDockLayout(int index, std::vector<std::string>& shown)
{
    const WorkspaceLayout& w = workspacePanels(index);
    DockLayout layout;
    layout.regions.push_back(DockRegion{"centre", DockRect{}, {}, 0});
    int right = -1, left = -1, bottom = -1, strip = -1;
    // The order of the splits sets the proportions. The right column takes 0.24 of the whole
    // width, the left one 0.30 of the remaining 0.76, that is 0.228, and the centre keeps 0.532.
    // The command strip is cut from the centre last, so it does not run beneath the columns.
    if (!w.rightTop.empty() || !w.rightBottom.empty()) right = layout.split(0, SplitSide::Right, 0.24f, "right");
    if (!w.left.empty()) left = layout.split(0, SplitSide::Left, 0.30f, "left");
    if (right >= 0 && !w.rightTop.empty() && !w.rightBottom.empty())
        bottom = layout.split(right, SplitSide::Bottom, 0.42f, "right-bottom");
    if (w.commandLine) strip = layout.split(0, SplitSide::Bottom, 0.14f, "command");
    shown.clear();
    auto put = [&](const std::vector<std::string>& names, int region) {
        for (const std::string& name : names) {
            layout.dock(name, layout.regions[std::size_t(region)].id);
            shown.push_back(name);
        }
        layout.regions[std::size_t(region)].selected = 0;
    };
    if (left >= 0) put(w.left, left);
    // With just one of the two right groups filled, that group takes the whole column and bottom
    // stays -1.
    if (right >= 0) put(w.rightTop.empty() ? w.rightBottom : w.rightTop, right);
    if (bottom >= 0) put(w.rightBottom, bottom);
    layout.dock("Spectator 3D", "centre");
    // The mirror has a place in the centre but is left out of shown.
    layout.dock("VR mirror", "centre");
    shown.push_back("Spectator 3D");
    if (strip >= 0) {
        layout.dock("Command line", "command");
        shown.push_back("Command line");
    }
    return layout;
}

namespace {

// The length counts the value's bytes, so a value may hold newlines and "=". A three-byte value
// under "ini" becomes the line "ini=3", the three bytes and a closing newline.
void record(std::string& out, const std::string& key, const std::string& value)
{
    out += key + "=" + std::to_string(value.size()) + "\n" + value + "\n";
}

// The decimal digits at the front (none: 0); false when there are none.
bool leadingNumber(std::string_view text, long long& value, std::size_t& used)
{
    value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    used = std::size_t(r.ptr - text.data());
    // On overflow from_chars leaves value alone but moves past the digits, so the largest number
    // stands in and the callers' clamps and range tests deal with it.
    if (r.ec == std::errc::result_out_of_range) value = std::numeric_limits<long long>::max();  // held by the caller
    return r.ec != std::errc::invalid_argument && used > 0;
}

// Splits a key such as "ws3docked" into index 3 and field "docked"; an index of 7 or more and an
// unknown field are ignored.
void readField(WorkspacesFile& f, std::string_view key, const std::string& value)
{
    const bool ws = key.rfind("ws", 0) == 0, def = key.rfind("def", 0) == 0;
    if (!(ws || def) || key.size() < 4) return;
    std::string_view rest = key.substr(ws ? 2 : 3);
    // from_chars would also take a minus sign, so the first character must be a digit.
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') return;
    long long index = 0;
    std::size_t used = 0;
    if (!leadingNumber(rest, index, used) || index < 0 || index >= kWorkspaceCount) return;
    const std::string_view field = rest.substr(used);
    WorkspaceState& s = (ws ? f.states : f.defaults)[std::size_t(index)];
    if (field == "over") s.over = value == "1";
    else if (field == "docked") s.docked = value;
    else if (def && field == "ini") s.ini = value;
    else if (def && field == "flags") s.flags = value;
}

}  // namespace

std::string formatWorkspaces(const WorkspacesFile& f)
{
    std::string o = "ZELTA-WORKSPACES 1\nws=" + std::to_string(f.current) + "\n";
    record(o, "previni", f.prevIni);
    record(o, "prevflags", f.prevFlags);
    // These records carry no index: the reader gives the first "ini" to workspace 0, the second to
    // workspace 1 and so on, so all seven must be written in order.
    for (const WorkspaceState& s : f.states) {
        record(o, "ini", s.ini);
        record(o, "flags", s.flags);
    }
    record(o, "overlayini", f.overlayIni);
    record(o, "overlayflags", f.overlayFlags);
    record(o, "overlaysaved", f.overlaySaved);
    for (int i = 0; i < kWorkspaceCount; ++i) {
        const std::string n = std::to_string(i);
        const WorkspaceState& s = f.states[std::size_t(i)];
        const WorkspaceState& d = f.defaults[std::size_t(i)];
        record(o, "ws" + n + "over", s.over ? "1" : "0");
        record(o, "ws" + n + "docked", s.docked);
        record(o, "def" + n + "ini", d.ini);
        record(o, "def" + n + "flags", d.flags);
        record(o, "def" + n + "over", d.over ? "1" : "0");
        record(o, "def" + n + "docked", d.docked);
    }
    return o;
}

bool parseWorkspaces(const std::string& text, WorkspacesFile& out)
{
    std::size_t at = 0;
    // Gives the next line without its newline and moves the position past it; a last line with no
    // newline counts too.
    auto line = [&](std::string_view& l) {
        if (at >= text.size()) return false;
        const std::size_t end = std::min(text.find('\n', at), text.size());
        l = std::string_view(text).substr(at, end - at);
        at = std::min(end + 1, text.size());
        return true;
    };
    std::string_view l;
    if (!line(l) || l.rfind("ZELTA-WORKSPACES", 0) != 0) return false;
    // The reading fills a copy, so a field with no record keeps the caller's value.
    WorkspacesFile f = out;
    const std::size_t afterHeader = at;
    if (line(l) && l.rfind("ws=", 0) == 0) {
        long long v = 0;
        std::size_t used = 0;
        std::string_view digits = l.substr(3);
        const bool negative = !digits.empty() && digits.front() == '-';
        // Held to -1 .. 6: "ws=9" gives 6 and "ws=-4" gives -1, while "ws=abc" keeps the value
        // already there.
        if (leadingNumber(negative ? digits.substr(1) : digits, v, used))
            f.current = int(std::clamp(negative ? -v : v, -1LL, 6LL));
    } else {
        at = afterHeader;  // not a "ws=" line: it is read as a record
    }
    std::size_t iniCount = 0, flagsCount = 0;
    while (line(l)) {
        const std::size_t eq = l.find('=');
        if (l.empty() || eq == std::string_view::npos) break;
        long long n = 0;
        std::size_t used = 0;
        if (!leadingNumber(l.substr(eq + 1), n, used)) n = 0;
        // The length is cut to the text that is left, and a missing or negative one counts as 0.
        // Taking the value by length keeps the newlines inside it from being read as the ends of
        // record lines.
        const std::size_t length = std::min<std::size_t>(std::size_t(std::max(n, 0LL)), text.size() - at);
        const std::string value = text.substr(at, length);
        at += length;
        if (at < text.size() && text[at] == '\n') ++at;
        const std::string_view key = l.substr(0, eq);
        if (key == "previni") f.prevIni = value;
        else if (key == "prevflags") f.prevFlags = value;
        else if (key == "overlayini") f.overlayIni = value;
        else if (key == "overlayflags") f.overlayFlags = value;
        else if (key == "overlaysaved") f.overlaySaved = value;
        else if (key == "ini") {
            if (iniCount < std::size_t(kWorkspaceCount)) f.states[iniCount].ini = value;
            // Counted past seven as well, so surplus records are read over without being stored.
            ++iniCount;
        } else if (key == "flags") {
            if (flagsCount < std::size_t(kWorkspaceCount)) f.states[flagsCount].flags = value;
            ++flagsCount;
        } else {
            readField(f, key, value);
        }
    }
    f.states[kWorkspaceMinimal] = {};
    f.defaults[kWorkspaceMinimal] = {};
    out = std::move(f);
    return true;
}

}  // namespace zelt::ui
