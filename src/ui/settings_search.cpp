/*
 * Builds one process-wide index of labelled UI items from two feeds, the item hook while panels
 * are drawn and the lines of the cache file; both end in insertRecord, which keeps one record per
 * item id. The hook stays idle until setSearchPanels has given it a non-empty list. It first
 * refreshes the screen position of a pending jump, then records items it does not know yet.
 * Section headers enter as openable items and gain their card key later, when
 * settingsSearchEntries lists the index. A successful write clears the changed flag that a new
 * record sets.
 */
#include "ui/settings_search.h"

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "ui/panel_window.h"
#include "ui/property_rows.h"

#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace zelt::ui {
namespace {

// byId holds positions in records, so records may be replaced or appended, but erasing or
// reordering them would need the map rebuilt.
struct State {
    std::vector<SearchRecord> records;
    std::unordered_map<ImGuiID, std::size_t> byId;
    // Ids turned down for their label or place, remembered so that the hook does not work out the
    // same text again on the next frame.
    std::unordered_set<ImGuiID> rejected;
    std::vector<std::string> indexed, sectionOnly;
    std::unordered_map<ImGuiID, int> classMemo;
    std::string version;
    // Set by the hook when it stores a record; records loaded from the file leave it alone, since
    // the file already has them.
    bool changed = false;
    bool fileRead = false;
    SearchJumpTargets jump;
};

State& state()
{
    static State s;
    return s;
}

constexpr const char* kSkipped[] = {"Layers",          "Outliner",     "Properties", "Command line",
                                    "Control points", "Spectator 3D", "VR mirror",  "Phone link"};

bool contains(const std::vector<std::string>& list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

void insertRecord(State& s, SearchRecord record)
{
    auto it = s.byId.find(record.id);
    if (it != s.byId.end()) {
        s.records[it->second] = std::move(record);
        return;
    }
    // The size before the push is the index the new record will get, and the id has to be read
    // before the record is moved away.
    s.byId.emplace(record.id, s.records.size());
    s.records.push_back(std::move(record));
}

// The text a label stands for: a property row's control gives its row label, another hidden label the row label
// drawn just before it (or nothing), any other label its visible part; trimmed, with inner breaks as blanks.
bool labelText(const char* label, const std::string* propLabel, std::string& out)
{
    // For example "##p_Width##a" gives "Width", "Grid##g1" gives "Grid", and "##g1" gives the row
    // label passed in, or false when there is none.
    const std::string_view all(label);
    if (all.starts_with("##p_")) {
        const std::string_view rest = all.substr(4);
        out.assign(rest.substr(0, rest.find("##")));
    } else if (all.starts_with("##")) {
        if (!propLabel) return false;
        out = *propLabel;
    } else {
        out.assign(all.substr(0, all.find("##")));
    }
    const std::size_t first = out.find_first_not_of(" \t");
    if (first == std::string::npos) {
        out.clear();
        return true;
    }
    out = out.substr(first, out.find_last_not_of(" \t") - first + 1);
    // Tabs and line breaks separate the fields and lines of the cache file, so a label must not
    // carry them.
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return true;
}

// Numbers, counters and one-letter marks are not settings a user would look for by name.
bool worthRecording(const std::string& text)
{
    if (text.empty() || text.size() > 64) return false;
    int letters = 0, digitRun = 0;
    for (unsigned char c : text) {
        if (c >= '0' && c <= '9') {
            // Three digits in a row turn the text down: "Layer 12" passes, "Layer 123" does not.
            if (++digitRun >= 3) return false;
            continue;
        }
        digitRun = 0;
        // A byte starting a multi-byte character counts as a letter, so accented names are not rejected.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0) ++letters;
    }
    return letters >= 2;
}

// Leading decimal digits (with a sign for the signed kinds); a field without any reads as 0.
template <typename T>
T decimal(std::string_view field)
{
    T value = 0;
    const char* begin = field.data();
    const char* end = begin + field.size();
    // std::from_chars accepts a minus for signed types but no plus, so a plus is stepped over
    // first.
    if (begin != end && *begin == '+') ++begin;
    // Parsing stops at the first character that is no digit, so "12ab" reads as 12; a number too
    // large for T reports an error and becomes 0.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    (void)ptr;
    return ec == std::errc() ? value : T(0);
}

}  // namespace

// The hook does not ask this function: it goes by the list given to setSearchPanels, so these
// names have to be left out of that list beforehand.
bool searchSkipsPanel(std::string_view panel)
{
    for (const char* name : kSkipped)
        if (panel == name) return true;
    return false;
}

void setSearchPanels(std::vector<std::string> indexed, std::vector<std::string> sectionOnly)
{
    State& s = state();
    s.indexed = std::move(indexed);
    s.sectionOnly = std::move(sectionOnly);
    s.classMemo.clear();
}

bool searchPanelsReady() { return !state().indexed.empty(); }

// The answer is worked out once per window id and then comes from the memo, so panelName counts
// only on the first call after the lists were set. A 0 is remembered too.
int searchPanelClass(ImGuiWindow* window, const std::string& panelName)
{
    State& s = state();
    auto it = s.classMemo.find(window->ID);
    if (it != s.classMemo.end()) return it->second;
    int cls = 0;
    const ImGuiWindowFlags transient = ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu;
    // The root window is tested as well, because a child window inside a popup does not carry the
    // popup flag itself.
    if (!(window->Flags & transient) && !(window->RootWindow && (window->RootWindow->Flags & transient)) &&
        contains(s.indexed, panelName))
        cls = contains(s.sectionOnly, panelName) ? 2 : 1;
    s.classMemo.emplace(window->ID, cls);
    return cls;
}

// Runs for each reported item on each frame, so known and rejected ids leave early and the text
// work is done for new ones. The jump tracking comes before those exits because its target is
// usually a known item.
void settingsSearchItemHook(ImGuiContext* ctx, ImGuiID id, const char* label, int statusFlags)
{
    State& s = state();
    if (!ctx || !ctx->CurrentWindow || s.indexed.empty() || id == 0) return;
    ImGuiContext& g = *ctx;
    ImGuiWindow* current = g.CurrentWindow;

    // The rectangle in LastItemData belongs to this item only while the ids agree.
    if (g.LastItemData.ID == id) {
        for (int k = 0; k < 2; ++k) {
            const ImGuiID wanted = k == 0 ? s.jump.target : s.jump.header;
            // An id of 0 means that no jump target or header is set.
            if (wanted == 0 || wanted != id) continue;
            SearchJumpSlot& slot = s.jump.slot[k];
            const ImRect& r = g.LastItemData.Rect;
            slot.rect[0] = r.Min.x;
            slot.rect[1] = r.Min.y;
            slot.rect[2] = r.Max.x;
            slot.rect[3] = r.Max.y;
            slot.window = current->ID;
            slot.lastSeen = g.FrameCount;
        }
    }
    if (!label || !*label) return;

    std::string propLabel;
    const bool tookProp = takeLastPropLabel(current->ID, propLabel);

    // The panel: a docked panel is a child window of its dock region, named by the panel being drawn; a
    // floating panel is its own root window.
    ImGuiWindow* root = current->RootWindow ? current->RootWindow : current;
    ImGuiWindow* panelWindow = root;
    std::string panel;
    const char* docked = dockedPanelBeingDrawn();
    if (docked && current != root && std::strncmp(root->Name, "##dock-", 7) == 0) {
        // Climbs from a nested child to the window directly below the dock region, so that
        // controls in inner child windows are classed with their panel.
        panelWindow = current;
        while (panelWindow->ParentWindow && panelWindow->ParentWindow != root) panelWindow = panelWindow->ParentWindow;
        panel = docked;
    } else {
        panel = root->Name;
    }
    const int cls = searchPanelClass(panelWindow, panel);
    if (cls == 0) return;

    // A known id met in a different panel falls through and replaces its old record.
    if (const SearchRecord* known = findSearchRecord(id); known && known->panel == panel) return;
    if (s.rejected.count(id)) return;
    // Emptying the set bounds its memory; the ids still being drawn are simply judged and added
    // again.
    if (s.rejected.size() > kSearchMaxRejected) s.rejected.clear();

    std::string text;
    if (!labelText(label, tookProp ? &propLabel : nullptr, text) || !worthRecording(text) ||
        (cls == 2 && cardStack().empty())) {
        s.rejected.insert(id);
        return;
    }
    // A full index takes no new ids but still lets a known one be replaced.
    if (s.records.size() >= kSearchMaxRecords && !findSearchRecord(id)) return;

    SearchRecord record;
    record.id = id;
    // The item flags are read under the same id check, as they could otherwise describe another
    // item.
    const bool inputable = g.LastItemData.ID == id && (g.LastItemData.InFlags & ImGuiItemFlags_Inputable);
    if (statusFlags & ImGuiItemStatusFlags_Openable)
        record.kind = kSearchOpenable;
    else if (statusFlags & ImGuiItemStatusFlags_Checkable)
        record.kind = kSearchCheckable;
    else if (inputable)
        record.kind = kSearchInputable;
    record.label = std::move(text);
    record.panel = std::move(panel);
    record.path = cardStack();
    insertRecord(s, std::move(record));
    s.changed = true;
}

std::string settingPathText(const SearchRecord& record)
{
    std::string out = record.panel;
    for (const CardRecord& card : record.path) out += " > " + card.title;
    return out;
}

const std::vector<SearchRecord>& searchRecords() { return state().records; }

// The pointer leads into the records vector, so adding a record can make it dangle; use it before
// the next insert.
const SearchRecord* findSearchRecord(ImGuiID id)
{
    State& s = state();
    auto it = s.byId.find(id);
    return it == s.byId.end() ? nullptr : &s.records[it->second];
}

const std::string& searchIndexVersion() { return state().version; }
bool searchIndexChanged() { return state().changed; }
bool searchIndexFileRead() { return state().fileRead; }
std::filesystem::path searchIndexPath() { return platform::besideExecutable(kSearchFileName); }

// After the header line, each line holds id, kind, panel, label, card key and card count, then
// title, key and header id for each card. The rest of the header line becomes the version, which
// is stored here and not compared. An id met again replaces the earlier record.
void readSearchIndexText(std::string_view text)
{
    State& s = state();
    const std::size_t prefix = std::strlen(kSearchFilePrefix);
    std::size_t lineEnd = text.find('\n');
    std::string_view first = text.substr(0, lineEnd);
    if (!first.starts_with(kSearchFilePrefix)) return;
    first.remove_prefix(prefix);
    if (first.ends_with('\r')) first.remove_suffix(1);
    s.version.assign(first);

    std::vector<std::string_view> fields;
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 1;
        lineEnd = text.find('\n', start);
        std::string_view line = text.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        fields.clear();
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
            if (tab == std::string_view::npos) break;
            at = tab + 1;
        }
        // A line without cards has six fields and a closing tab, which splits into seven with the
        // last one empty.
        if (fields.size() < 7) continue;
        SearchRecord record;
        record.id = decimal<std::uint32_t>(fields[0]);
        record.kind = std::clamp(decimal<int>(fields[1]), int(kSearchOther), int(kSearchOpenable));
        record.panel.assign(fields[2]);
        record.label.assign(fields[3]);
        record.cardKey = decimal<std::uint64_t>(fields[4]);
        // With two cards the line splits into 13 fields, and (13 - 6) / 3 = 2 lets a count of 2
        // through but not 3.
        const long long n = decimal<long long>(fields[5]);
        // The count is checked against the fields there are, so a huge or negative count never reads past them.
        if (n < 0 || std::uint64_t(n) > (fields.size() - 6) / 3) continue;
        for (long long i = 0; i < n; ++i) {
            CardRecord card;
            card.title.assign(fields[std::size_t(6 + 3 * i)]);
            card.key = decimal<std::uint64_t>(fields[std::size_t(7 + 3 * i)]);
            card.headerItem = decimal<std::uint32_t>(fields[std::size_t(8 + 3 * i)]);
            record.path.push_back(std::move(card));
        }
        if (record.id == 0 || record.label.empty() || record.label.size() > 64) continue;
        if (s.records.size() >= kSearchMaxRecords && !findSearchRecord(record.id)) continue;
        insertRecord(s, std::move(record));
    }
}

void readSearchIndex()
{
    State& s = state();
    if (s.fileRead) return;
    // Set before the read, so a missing file is not tried again.
    s.fileRead = true;
    std::string bytes, error;
    if (!platform::readWholeFile(searchIndexPath(), bytes, error)) return;
    readSearchIndexText(bytes);
}

std::string searchIndexText()
{
    // The header carries this program's version, not the one read from the file.
    std::string out(kSearchFilePrefix);
    out += kSearchVersion;
    out += '\n';
    for (const SearchRecord& r : state().records) {
        out += std::to_string(r.id) + '\t' + std::to_string(r.kind) + '\t' + r.panel + '\t' + r.label + '\t' +
               std::to_string(r.cardKey) + '\t' + std::to_string(r.path.size()) + '\t';
        for (const CardRecord& c : r.path)
            out += c.title + '\t' + std::to_string(c.key) + '\t' + std::to_string(c.headerItem) + '\t';
        out += '\n';
    }
    return out;
}

bool writeSearchIndex()
{
    State& s = state();
    // Sections that still have no card key get another chance to find it before they are saved.
    for (SearchRecord& r : s.records)
        if (r.kind == kSearchSection && r.cardKey == 0) r.cardKey = cardKeyOfItem(r.id);
    std::string error;
    if (!platform::replaceFileAtomically(searchIndexPath(), searchIndexText(), error, platform::processTempSuffix()))
        return false;  // the changed flag stays, so the next close of the search tries again
    s.changed = false;
    s.version = kSearchVersion;
    return true;
}

void flushSearchIndex()
{
    if (state().changed) writeSearchIndex();
}

std::vector<SettingsEntry> settingsSearchEntries()
{
    std::vector<SettingsEntry> out;
    std::unordered_set<std::string> seen;
    // Works on the records themselves: once an openable item proves to be a card header, its new
    // kind and key stay in the index. A key of 0 means that no card was found, and the item stays
    // openable.
    for (SearchRecord& r : state().records) {
        if (r.kind == kSearchOpenable) {
            if (const std::uint64_t key = cardKeyOfItem(r.id)) {
                r.kind = kSearchSection;
                r.cardKey = key;
            }
        }
        std::string path = settingPathText(r);
        // The separator byte keeps label and path apart, so two different pairs cannot join into
        // the same text. The first record met wins, and its id is the one listed.
        if (!seen.insert(r.label + '\x1f' + path).second) continue;
        out.push_back({r.label, std::move(path), r.id, r.kind});
    }
    return out;
}

SearchJumpTargets& searchJumpTargets() { return state().jump; }

void resetSettingsSearch() { state() = State{}; }

}  // namespace zelt::ui
