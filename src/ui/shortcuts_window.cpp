// The "Keyboard shortcuts" window: the rows made for this frame, the key caps, the two-column lists, the tab
// view, the search over every row and the footer.
#include "ui/shortcuts_window.h"

#include "core/text_case.h"
#include "ui/panel_window.h"
#include "ui/property_rows.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelt::ui {

// Makes the rows that depend on the current settings. Other functions find some of them by their
// text: drawPanelsTab looks for the "Layout: " prefix and drawSnapsTab for the key "F10", so
// changing either text here means changing it there. The rows for panels and single snaps show up
// in the search alone, since those two tabs draw their grids straight from the facts.
std::vector<ShortcutRow> madeShortcutRows(const ShortcutFacts& f)
{
    std::vector<ShortcutRow> rows;
    for (const ShortcutFacts::PanelKey& p : f.panelKeys)
        rows.push_back({kShortcutTabPanels, (f.blenderKeys ? "Alt+" : "Ctrl+") + p.keyName, "Show / hide " + p.panel, "", ""});
    for (std::size_t i = 0; i < f.layoutNames.size(); ++i) {
        std::string keys = "-";
        // The tenth layout takes the 0 key: index 0 gives Num 1, index 8 gives Num 9, index 9
        // gives Num 0, and from index 10 on the dash stays.
        if (i < 10) keys = "Ctrl+Alt+Num " + std::to_string(i < 9 ? i + 1 : 0);
        rows.push_back({kShortcutTabPanels, keys, "Layout: " + f.layoutNames[i], "",
                        i < 10 ? "" : "Only the first ten layouts have keys; this one is in View > Layouts."});
    }
    // F10 means polar tracking in one key set and suspending the snaps in the other, so only one
    // of the two rows is made.
    if (f.acadFKeys) {
        static const char* const fkeys[][2] = {{"F2", "The whole command history"}, {"F3", "Object snaps on / off"},
                                               {"F8", "Ortho"},  {"F10", "Polar tracking"},
                                               {"F11", "Object snap tracking"}, {"F12", "Dynamic input"}};
        for (const auto& k : fkeys) rows.push_back({kShortcutTabCommandLine, k[0], k[1], "", ""});
    } else {
        rows.push_back({kShortcutTabSnaps, "F10", "Suspend every snap", "", "And restore exactly what was on."});
    }
    for (const ShortcutFacts::Snap& s : f.snaps) {
        // With the AutoCAD keys on, the function keys are taken, so each snap shows a dash. A key
        // that is empty or starts with a dash counts as none; the empty test must come first,
        // before the first character is read.
        const bool keyless = f.acadFKeys || s.key.empty() || s.key[0] == '-';
        rows.push_back({kShortcutTabSnaps, keyless ? "-" : s.key, s.label + " snap", "", ""});
    }
    return rows;
}

// Gives one list of caps per alternative: "Ctrl+Z / F2" becomes {Ctrl, Z} and {F2}. Empty text
// gives one alternative without caps, which draws nothing.
std::vector<std::vector<std::string>> splitKeyText(std::string_view keys)
{
    std::vector<std::vector<std::string>> out;
    std::vector<std::string_view> alternatives;
    for (std::size_t start = 0;;) {
        // The blanks belong to the separator, so a slash without them stays part of the key's
        // name.
        const std::size_t cut = keys.find(" / ", start);
        alternatives.push_back(keys.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos) break;
        start = cut + 3;
    }
    for (std::string_view alt : alternatives) {
        std::vector<std::string> parts;
        std::string part;
        for (std::size_t i = 0; i < alt.size(); ++i) {
            const char c = alt[i];
            // A plus splits only between two parts. In "Ctrl++" the first plus splits and the last
            // is kept, giving Ctrl and +; in "Num +" the plus follows a blank and stays in the
            // name.
            if (c == '+' && i > 0 && alt[i - 1] != ' ' && i + 1 < alt.size() && !part.empty()) {
                parts.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        if (!part.empty()) parts.push_back(part);
        out.push_back(std::move(parts));
    }
    return out;
}

// The query must already be in lower case, as only the row's text is lowered here. The fields are
// joined with blanks, so a query can run across them: "f8 ortho" finds the key F8 with the action
// Ortho. The tab's name is part of the text, so typing it lists the whole tab.
bool shortcutRowMatches(const ShortcutRow& row, std::string_view lowerQuery)
{
    const std::string text = lowerAscii(row.keys + " " + row.what + " " + row.when + " " + row.note + " " +
                                        shortcutTabNames()[std::size_t(std::clamp(row.tab, 0, kShortcutTabs - 1))]);
    return text.find(lowerQuery) != std::string::npos;
}

// The order of the tests is the priority: a running command wins over a grab or rotate, that over
// drawing, and an armed selection comes last. The result -1 asks for no tab, so the window keeps
// the one it shows.
int shortcutTabFor(bool commandRunning, bool grabOrRotate, bool drawing, bool selectionArmed)
{
    if (commandRunning) return kShortcutTabCommandLine;
    if (grabOrRotate) return kShortcutTabEdit;
    if (drawing) return kShortcutTabDraw;
    if (selectionArmed) return kShortcutTabSelect;
    return -1;
}

// The result points into the fixed table for rows whose note is unchanged and into converted for
// the others, so converted must outlive the result and must not be touched while it is in use.
ShortcutRowRefs fixedShortcutRows(const LengthText& lengths, std::vector<ShortcutRow>& converted)
{
    const std::vector<ShortcutRow>& table = shortcutTable();
    converted.clear();
    converted.reserve(table.size());  // the references into it stay valid
    ShortcutRowRefs rows;
    for (const ShortcutRow& r : table) {
        // A note written for feet takes precedence; without one, the general conversion of unit
        // words is applied.
        const std::string_view inFeet = lengths.feet() ? shortcutNoteInFeet(r) : std::string_view{};
        std::string note = inFeet.empty() ? lengths(r.note) : std::string(inFeet);
        if (note == r.note) {
            rows.push_back(&r);
            continue;
        }
        converted.push_back(r);
        converted.back().note = std::move(note);
        rows.push_back(&converted.back());
    }
    return rows;
}

void ShortcutsWindow::open(int requestedTab)
{
    // This is a request for the next drawing of the tab bar, which selects the tab once and then
    // sets the field back to -1.
    tab = requestedTab;
    openOrFocusWindow(shown, "Keyboard shortcuts");
}

namespace {

constexpr ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

float textWidth(const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; }

}  // namespace

// Adds up the same gaps that drawKeyCaps draws, so the two must change together: 12 for the
// padding of a cap, 8 around a slash, 4 around a plus. If Ctrl is 24 wide, Z 8 and the plus 7,
// "Ctrl+Z" takes 36 + 11 + 20 = 67.
float keyCapsWidth(std::string_view keys)
{
    float w = 0;
    const auto alternatives = splitKeyText(keys);
    for (std::size_t a = 0; a < alternatives.size(); ++a) {
        if (a > 0) w += ImGui::CalcTextSize("/").x + 8;
        for (std::size_t p = 0; p < alternatives[a].size(); ++p) {
            if (p > 0) w += ImGui::CalcTextSize("+").x + 4;
            w += textWidth(alternatives[a][p]) + 12;
        }
    }
    return w;
}

void drawKeyCaps(std::string_view keys)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFontSize();
    float x = start.x;
    const float y = start.y;
    const auto alternatives = splitKeyText(keys);
    for (std::size_t a = 0; a < alternatives.size(); ++a) {
        if (a > 0) {
            x += 4;
            dl->AddText(ImVec2(x, y + 1), rgb(130, 138, 155), "/");
            x += ImGui::CalcTextSize("/").x + 4;
        }
        for (std::size_t p = 0; p < alternatives[a].size(); ++p) {
            if (p > 0) {
                x += 2;
                dl->AddText(ImVec2(x, y + 1), rgb(130, 138, 155), "+");
                x += ImGui::CalcTextSize("+").x + 2;
            }
            const std::string& part = alternatives[a][p];
            const float w = textWidth(part);
            // Drawn from back to front: the fill, the dark line along the lower edge, the border,
            // then the text on top.
            dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w + 12, y + h + 2), rgb(44, 50, 62), 4);
            dl->AddLine(ImVec2(x + 3, y + h + 1), ImVec2(x + w + 9, y + h + 1), rgb(20, 22, 28), 2);
            dl->AddRect(ImVec2(x, y), ImVec2(x + w + 12, y + h + 2), rgb(88, 98, 118), 4, 0, 1);
            dl->AddText(ImVec2(x + 6, y + 1), rgb(235, 240, 250), part.c_str());
            x += w + 12;
        }
    }
    // Draw list calls do not move the layout cursor, so this reserves the space; without it the
    // next item would land on top of the caps.
    ImGui::Dummy(ImVec2(x - start.x, h + 2));
}

namespace {

// Refreshed from the hooks each time the open window is drawn, because the table functions are not
// given the hooks.
bool gSymbols = false;  // the symbol face is loaded: the note marker is the circled i

void drawContextPill(const std::string& when)
{
    const ImVec2 size = ImGui::CalcTextSize(when.c_str());
    const float marker = ImGui::CalcTextSize("(?)").x;
    ImGui::SameLine(0, 8);
    // The room needed is the pill with 5 of padding on either side, the gap of 6 and the note
    // marker. If that does not fit, NewLine undoes the SameLine and the pill starts on the next
    // line.
    if (ImGui::GetContentRegionAvail().x < size.x + 10 + 6 + marker) ImGui::NewLine();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 pill(size.x + 10, size.y + 2);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + pill.x, p.y + pill.y), rgb(60, 120, 170, 60), 8);
    dl->AddText(ImVec2(p.x + 5, p.y + 1), rgb(150, 200, 240), when.c_str());
    // Turns the painted pill into an item, which the hover test of the following noteTooltip call
    // relies on.
    ImGui::Dummy(pill);
}

void noteTooltip(const std::string& note)
{
    // Tests the item submitted last, so the call has to follow directly after the item that should
    // show the note.
    if (note.empty() || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    // The wrap width follows the font: at a size of 16 the text breaks at 416.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 26);
    ImGui::TextUnformatted(note.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace

void drawShortcutTable(const char* id, const ShortcutRowRefs& rows)
{
    if (rows.empty()) return;
    float widest = 0;
    for (const ShortcutRow* r : rows) widest = std::max(widest, keyCapsWidth(r->keys));
    // The key column fits its widest row up to a limit: 180 gives 186, while 400 is held to 256.
    const float keysWidth = std::min(250.0f, widest) + 6;
    // When BeginTable returns false, EndTable must not be called, hence the plain return.
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX)) return;
    ImGui::TableSetupColumn("keys", ImGuiTableColumnFlags_WidthFixed, keysWidth);
    ImGui::TableSetupColumn("what", ImGuiTableColumnFlags_WidthStretch);
    for (const ShortcutRow* r : rows) {
        // The row's address serves as the id, so rows with the same text do not share one.
        ImGui::PushID(r);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        drawKeyCaps(r->keys);
        ImGui::TableSetColumnIndex(1);
        // Moves the text down by the same 1 that drawKeyCaps uses inside a cap, which puts both on
        // one line.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 1);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(r->what.c_str());
        ImGui::PopTextWrapPos();
        noteTooltip(r->note);
        if (!r->when.empty()) {
            drawContextPill(r->when);
            noteTooltip(r->note);
        }
        if (!r->note.empty()) {
            ImGui::SameLine(0, 6);
            ImGui::TextDisabled("%s", gSymbols ? "\xE2\x93\x98" : "(?)");
            noteTooltip(r->note);
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// Splits a list over two tables side by side if there is width for it and there are at least 8
// rows; otherwise one table takes them all.
void drawShortcutColumns(const char* id, const ShortcutRowRefs& rows)
{
    if (ImGui::GetContentRegionAvail().x < 900 || rows.size() < 8) {
        drawShortcutTable(id, rows);
        return;
    }
    // An odd row goes to the left: 9 rows become 5 and 4. The list reads down the left side first,
    // then down the right.
    const std::size_t left = (rows.size() + 1) / 2;
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_None)) return;
    ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    char half[64];
    ImGui::TableSetColumnIndex(0);
    // The halves need different ids, or ImGui would treat them as one table.
    std::snprintf(half, sizeof half, "%s_a", id);
    drawShortcutTable(half, ShortcutRowRefs(rows.begin(), rows.begin() + std::ptrdiff_t(left)));
    ImGui::TableSetColumnIndex(1);
    std::snprintf(half, sizeof half, "%s_b", id);
    drawShortcutTable(half, ShortcutRowRefs(rows.begin() + std::ptrdiff_t(left), rows.end()));
    ImGui::EndTable();
}

namespace {

void drawPanelsTab(const ShortcutFacts& f, const ShortcutRowRefs& rows)
{
    if (!f.blenderKeys) ImGui::TextDisabled("Hold Ctrl and press a numpad key to show or hide a panel.");
    // One column for each 210 of width: 680 gives 3. A width of 200 gives 0, which is raised to 1
    // because a table needs at least one column.
    const int columns = std::max(1, int(std::floor(ImGui::GetContentRegionAvail().x / 210)));
    if (!f.panelKeys.empty() && ImGui::BeginTable("##kspgrid", columns, ImGuiTableFlags_SizingStretchSame)) {
        for (const ShortcutFacts::PanelKey& p : f.panelKeys) {
            ImGui::TableNextColumn();
            drawKeyCaps(p.keyName);
            ImGui::SameLine(0, 8);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 1);
            ImGui::TextUnformatted(p.panel.c_str());
        }
        ImGui::EndTable();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Layouts");
    ShortcutRowRefs layouts;
    for (const ShortcutRow* r : rows)
        if (r->what.rfind("Layout: ", 0) == 0) layouts.push_back(r);
    if (layouts.empty())
        ImGui::TextDisabled("None saved yet -- View > Layouts > New layout from current. Then Ctrl+Alt+Num 1-9 (0 for "
                            "the tenth) puts back every panel, the docking, the presets and the window.");
    else
        drawShortcutColumns("##kslay", layouts);
}

void drawSnapsTab(const ShortcutFacts& f, const ShortcutRowRefs& rows)
{
    ImGui::TextDisabled("%s", f.acadFKeys ? "AutoCAD function keys: F3 switches every snap; one at a time from the chips."
                                          : "Each key switches one snap target.");
    // Same rule with wider cells: 680 / 230 rounds down to 2.
    const int columns = std::max(1, int(std::floor(ImGui::GetContentRegionAvail().x / 230)));
    if (!f.snaps.empty() && ImGui::BeginTable("##kssgrid", columns, ImGuiTableFlags_SizingStretchSame)) {
        const float line = ImGui::GetFontSize() + 2;
        for (const ShortcutFacts::Snap& s : f.snaps) {
            ImGui::TableNextColumn();
            const ImVec2 p = ImGui::GetCursorScreenPos();
            // The snap colour is read as red, green and blue from the high byte down, so 0xFF8000
            // becomes 255, 128, 0; IM_COL32 then packs it in ImGui's own order.
            const ImU32 colour = IM_COL32((s.colour >> 16) & 0xff, (s.colour >> 8) & 0xff, s.colour & 0xff, 255);
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, p.y + line * 0.25f), ImVec2(p.x + 4, p.y + line * 0.75f),
                                                      colour, 2);
            // The bar is 4 wide and the reserved space 8, which leaves a gap of 4 before the key
            // or label.
            ImGui::Dummy(ImVec2(8, line));
            ImGui::SameLine(0, 0);
            // The same test for a missing key as in madeShortcutRows, except that here the cap is
            // left out instead of showing a dash.
            if (!f.acadFKeys && !s.key.empty() && s.key[0] != '-') {
                drawKeyCaps(s.key);
                ImGui::SameLine(0, 8);
            }
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 1);
            ImGui::TextUnformatted(s.label.c_str());
        }
        ImGui::EndTable();
    }
    ShortcutRowRefs f10;
    for (const ShortcutRow* r : rows)
        if (r->keys == "F10") f10.push_back(r);
    // Draws nothing when the list is empty, as drawShortcutTable returns at once.
    drawShortcutTable("##kssx", f10);
    ImGui::TextDisabled("Every target is also a chip at the right of the 3D view's status overlay -- click one to "
                        "switch it. Which are on: Draw / Edit > Draw and Snap.");
}

}  // namespace

// Gathers the rows anew for each frame, then shows either the search hits or the tabs, with the
// footer below both.
void ShortcutsWindow::draw(const ShortcutFacts& facts, const ShortcutsWindowHooks& hooks)
{
    if (!shown) return;
    gSymbols = hooks.symbols;
    centerNextWindow(false);
    ImGui::SetNextWindowSize(ImVec2(680, 560), ImGuiCond_FirstUseEver);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The upper limit is held at or above the lower one: a work area 400 wide would allow 360, so
    // 440 is used.
    ImGui::SetNextWindowSizeConstraints(ImVec2(440, 300), ImVec2(std::max(vp->WorkSize.x - 40, 440.0f),
                                                                 std::max(vp->WorkSize.y - 40, 300.0f)));
    if (!beginPanel("Keyboard shortcuts", &shown)) {
        // endPanel is called on this path too, so that it pairs with beginPanel even when there is
        // nothing to draw.
        endPanel();
        return;
    }
    // all holds pointers into made and converted, so both have to live until the end of the
    // drawing and must not grow after this.
    const std::vector<ShortcutRow> made = madeShortcutRows(facts);
    std::vector<ShortcutRow> converted;
    ShortcutRowRefs all = fixedShortcutRows(facts.lengths, converted);
    for (const ShortcutRow& r : made) all.push_back(&r);
    auto rowsOf = [&all](int t) {
        ShortcutRowRefs out;
        for (const ShortcutRow* r : all)
            if (r->tab == t) out.push_back(r);
        return out;
    };

    ImGui::SetNextItemWidth(-1);
    ImGui::InputTextWithHint("##kssearch", "Search keys and actions...", search, sizeof search);
    const std::string query = lowerAscii(search);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Height kept free below the scrolling body for the separator and the row of buttons.
    const float footer = ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y + 4;
    auto beginBody = [footer] {
        return ImGui::BeginChild("##ksbody", ImVec2(0, ImGui::GetContentRegionAvail().y - footer), false);
    };
    // While there is a query the tab bar is not drawn, so a requested tab waits in the field until
    // the search box is empty again.
    if (!query.empty()) {
        if (beginBody()) {
            bool any = false;
            for (int t = 0; t < kShortcutTabs; ++t) {
                ShortcutRowRefs hits;
                for (const ShortcutRow* r : rowsOf(t))
                    if (shortcutRowMatches(*r, query)) hits.push_back(r);
                if (hits.empty()) continue;
                any = true;
                ImGui::Separator();
                ImGui::TextUnformatted(shortcutTabNames()[std::size_t(t)]);
                char id[16];
                std::snprintf(id, sizeof id, "##kssr%d", t);
                drawShortcutColumns(id, hits);
            }
            if (!any) ImGui::TextDisabled("Nothing matches \"%s\".", search);
        }
        // EndChild has to be called whatever BeginChild returned, so it stands outside the test.
        ImGui::EndChild();
    } else if (ImGui::BeginTabBar("##kstabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
        for (int t = 0; t < kShortcutTabs; ++t) {
            if (!ImGui::BeginTabItem(shortcutTabNames()[std::size_t(t)], nullptr,
                                     tab == t ? ImGuiTabItemFlags_SetSelected : 0))
                continue;
            if (beginBody()) {
                const ShortcutRowRefs rows = rowsOf(t);
                if (t == kShortcutTabPanels) {
                    drawPanelsTab(facts, rows);
                } else if (t == kShortcutTabSnaps) {
                    drawSnapsTab(facts, rows);
                } else {
                    char id[16];
                    std::snprintf(id, sizeof id, "##kstab%d", t);
                    drawShortcutColumns(id, rows);
                    if (t == kShortcutTabCommandLine)
                        ImGui::TextDisabled("ORTHO / POLAR / OSNAP / OTRACK / DYN are pills on the status overlay; "
                                            "right-click one for Drafting Settings.");
                }
            }
            ImGui::EndChild();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
        // The request is spent after one pass; left in place, it would select the same tab on each
        // frame and the user could not switch.
        tab = -1;
    }

    ImGui::Separator();
    // The setting is edited in place through the pointer, and a null pointer leaves the checkbox
    // out. The callback runs after the new value is stored.
    if (hooks.acadFKeys && ImGui::Checkbox("AutoCAD function keys##ksfk", hooks.acadFKeys) && hooks.acadFKeysChanged)
        hooks.acadFKeysChanged();
    itemTooltip("On: F2 history, F3 object snaps, F8 ortho, F10 polar, F11 tracking, F12 dynamic input.\nOff: F1-F9, "
                "F11, F12 switch one snap each, F10 suspends them all.");
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Right-aligns two buttons of 150 and the spacing between them: with the edge at 664 and a
    // spacing of 8 they start at 356. The maximum keeps them from sliding back over the checkbox
    // in a narrow window.
    ImGui::SetCursorPosX(std::max(right - 300 - style.ItemSpacing.x, ImGui::GetCursorPosX()));
    // The button stands first in the condition, so it is drawn even when no callback is set.
    if (ImGui::Button("Drafting keys...##ksds", ImVec2(150, 0)) && hooks.draftingKeys) hooks.draftingKeys();
    itemTooltip("Drafting Settings > Keys");
    ImGui::SameLine();
    if (ImGui::Button("User manual##ksman", ImVec2(150, 0)) && hooks.userManual) hooks.userManual();
    itemTooltip("The manual's appendix A lists every key, ready to print.");
    endPanel();
}

}  // namespace zelt::ui
