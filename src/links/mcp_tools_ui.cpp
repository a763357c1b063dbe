// zelta_ui: any control of the panels and dialogs, found by the text on it through the UI-automation requests
// and pressed or typed into through Dear ImGui's own activation and input queue, as the user would. Controls
// that are the user's (saving, quitting, closing, deleting, overwriting, and any marked "##user") and the
// buttons of questions about unsaved work or overwriting are never pressed.
#include "core/text_case.h"
#include "links/automation_requests.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"
#include "links/mcp_tool_result.h"
#include "scene/vr_shared.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace zelt::links {
namespace {

// Lets a caller list windows and controls, bring panels forward, scroll, press and type. Lookups
// go out as JSON requests and come back as parsed tables; the acting is done on Dear ImGui itself.
// Because the interface reacts only as frames are drawn, mcpUiTool works as a state machine: it
// returns false to be called again, and keeps its phase, the control's id and its shown name in
// the active call. A control passes the refusal checks before it is activated, and afterwards it
// is queried again so that the answer tells its new state.
bool automationRequestJson(const std::string& request, JsonValue& reply)
{
    return JsonValue::parse(answerAutomationRequest(request), reply) && reply.get("ok").kind == JsonKind::Bool &&
           reply.get("ok").boolValue;
}

// A missing field or one of another kind counts as false, so callers need not check for it first.
bool flag(const JsonValue& v, const char* name) { return v.get(name).kind == JsonKind::Bool && v.get(name).boolValue; }

// Cuts a raw label down to the text shown on screen. "Width##2" gives "Width", "##p_Width##2" also
// gives "Width", and "##list" gives an empty text, which callers must handle.
std::string displayLabel(const std::string& label)
{
    if (label.rfind("##p_", 0) == 0) {
        // The search starts after the four characters of the prefix; from 0 it would find the
        // prefix's own "##".
        const std::size_t end = label.find("##", 4);
        return label.substr(4, end == std::string::npos ? std::string::npos : end - 4);
    }
    return label.substr(0, label.find("##"));
}

// The dock model draws each shown panel as a child window "##panel NAME" (the library adds "_" and an id of eight
// hex digits) inside its region's window; the panel's name is what the user knows the window by. A name may hold
// a slash of its own ("Draw / Edit"), so the name ends at its id, not at the next slash.
std::string dockPanelName(const std::string& windowName)
{
    const std::size_t at = windowName.find("/##panel ");
    if (at == std::string::npos) return {};
    // Nine is the length of the marker "/##panel " with its slash and space. For "Main/##panel
    // Draw / Edit_1A2B3C4D/list" the rest starts at "Draw", and the result is "Draw / Edit".
    const std::string rest = windowName.substr(at + 9);
    // A name may have underscores of its own, so each is tried until one starts an id. In
    // "My_Panel_0000ABCD" the first fails, as its ninth character on is neither a slash nor the
    // end, and the second gives "My_Panel".
    for (std::size_t id = rest.find('_'); id != std::string::npos; id = rest.find('_', id + 1)) {
        const std::size_t end = id + 9;
        if (end > rest.size() || (end < rest.size() && rest[end] != '/')) continue;
        // The cast matters: isxdigit is undefined for negative values, which a plain char can have
        // in UTF-8 text.
        if (std::all_of(rest.begin() + std::ptrdiff_t(id + 1), rest.begin() + std::ptrdiff_t(end),
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
            return rest.substr(0, id);
    }
    // With no id found, the name ends at the next slash, or is the whole rest if there is none.
    return rest.substr(0, rest.find('/'));
}

// Longest time, counted from the start of the call, that a lookup is put off while the layout is
// still settling.
constexpr double kUiSettleLimitSeconds = 20.0;

// Returns JSON text ready to add raw: the dialog's shown name in quotes, or null when no modal
// dialog is open.
std::string dialogWaitingOf(const JsonValue& windowsReply)
{
    const JsonValue& modal = windowsReply.get("modal");
    return modal.kind == JsonKind::Object ? jsonString(displayLabel(modal.get("name").asString())) : "null";
}

// Picks the name a user would know: the dock panel if the control is in one, else the root window,
// else the window itself.
std::string windowNameOf(const JsonValue& item)
{
    const std::string panel = dockPanelName(item.get("window").asString());
    if (!panel.empty()) return panel;
    const std::string& root = item.get("root").asString();
    return root.empty() ? item.get("window").asString() : root;
}

}  // namespace

// Asks afresh for the table of windows; a request that fails gives null, the same as no dialog.
std::string mcpDialogWaitingJson()
{
    JsonValue w;
    return automationRequestJson("{\"cmd\":\"windows\"}", w) ? dialogWaitingOf(w) : "null";
}

// The user's controls: by what they do (the label's first words) or marked so by the program ("##user").
bool mcpUiRefused(const std::string& label)
{
    // The mark is looked for in the raw label, because displayLabel cuts off everything from "##"
    // on.
    if (label.find("##user") != std::string::npos) return true;
    const std::string l = lowerAscii(displayLabel(label));
    static const char* const starts[] = {"save", "quit", "exit", "unload", "overwrite", "install", "uninstall",
                                         "don't save", "do not save", "discard", "new project", "close project",
                                         "delete", "replace"};
    // Only the start of the label counts, whatever its case: "Save As" is refused, "Autosave" is
    // not. Longer words with the same start, such as "Deleted items", are refused too.
    for (const char* s : starts)
        if (l.rfind(s, 0) == 0) return true;
    return false;
}

// A modal dialog that asks about unsaved work or overwriting: none of its buttons is the assistant's.
bool mcpUiModalRefused(const std::string& modal)
{
    const std::string l = lowerAscii(modal);
    // Here the word may stand anywhere in the title, so "Project not saved" matches through
    // "save". The raw title is searched, which keeps a "##user" mark visible.
    for (const char* w : {"unsaved", "save", "overwrite", "replace", "discard", "##user"})
        if (l.find(w) != std::string::npos) return true;
    return false;
}

namespace {

// label: the text the control is listed by (one that reaches it).
std::string controlJson(const JsonValue& item, const std::string& label)
{
    std::string o;
    jsonAddString(o, "label", label);
    const JsonValue& st = item.get("status");
    // The order decides when a control has several of these traits: checkable goes before
    // openable, and a field is recognised only after both.
    if (flag(st, "checkable")) {
        jsonAddString(o, "kind", "checkbox");
        jsonAddBool(o, "checked", flag(st, "checked"));
    } else if (flag(st, "openable")) {
        jsonAddString(o, "kind", "section");
        jsonAddBool(o, "open", flag(st, "opened"));
    } else {
        jsonAddString(o, "kind", flag(st, "inputable") ? "field" : "button");
    }
    if (item.get("value").kind == JsonKind::String) jsonAddString(o, "value", item.get("value").asString());
    jsonAddString(o, "window", windowNameOf(item));
    // These two keys appear only when true; their absence means the control is enabled and in
    // sight.
    if (flag(st, "disabled")) jsonAddBool(o, "disabled", true);
    if (flag(item, "clipped")) jsonAddBool(o, "scrolled_out_of_sight", true);
    return jsonClose(o);
}

// Climbs from the control's window through its parents to the first one that can scroll, and
// returns false if there is none. Dear ImGui applies the new position when that window is next
// drawn, so callers wait some frames before they look again.
bool mcpUiScroll(const JsonValue& item)
{
    ImGuiWindow* w = ImGui::FindWindowByName(item.get("window").asString().c_str());
    while (w && w->ScrollMax.y <= 0) w = (w->Flags & ImGuiWindowFlags_ChildWindow) ? w->ParentWindow : nullptr;
    if (!w) return false;
    const double dy = item.get("scroll").get("dy").number(0);
    // A distance that is not finite counts as 0, and the target is held between 0 and the window's
    // maximum: at 100 with a distance of 350 and a maximum of 400, it goes to 400.
    const float to = float(std::fmin(std::fmax(double(w->Scroll.y) + (std::isfinite(dy) ? dy : 0), 0.0), double(w->ScrollMax.y)));
    ImGui::SetScrollY(w, to);
    return true;
}

// The host is told first, then Dear ImGui if it knows a window by exactly this name. A docked
// panel's name may not be one, and then the host's part stands alone.
void focusWindow(McpHost& host, const std::string& name)
{
    host.focusWindow(name);
    if (ImGuiWindow* w = ImGui::FindWindowByName(name.c_str())) ImGui::FocusWindow(w);
}

std::string windowsAnswer(McpHost& host, const JsonValue& reply)
{
    std::vector<std::string> windows, drawnPanels;
    for (const JsonValue& w : reply.get("windows").items) {
        const std::string& name = w.get("name").asString();
        const std::string panel = dockPanelName(name);
        // Only the outer panel is taken here. A name with a second marker lies inside another
        // panel and falls through to the test for child windows.
        if (!panel.empty() && name.find("/##panel ", name.find("/##panel ") + 1) == std::string::npos) {
            std::string o;
            jsonAddString(o, "name", panel);
            jsonAddBool(o, "shown", flag(w, "visible"));
            windows.push_back(jsonClose(o));
            drawnPanels.push_back(panel);
            continue;
        }
        // Child windows are parts of another window and would only clutter the list; docked ones
        // stay, since a user sees them as windows.
        if (flag(w, "child") && !flag(w, "docked")) continue;
        if (name.empty() || name.rfind("##", 0) == 0 || name.find("DockSpace") != std::string::npos ||
            name.rfind("Debug##", 0) == 0 || name.rfind("WindowOverViewport", 0) == 0)
            continue;
        std::string o;
        jsonAddString(o, "name", displayLabel(name));
        const bool visible = flag(w, "visible"), tab = flag(w, "tab_visible");
        // Visible alone is not enough: a window behind another tab or rolled up to its title bar
        // shows none of its controls.
        jsonAddBool(o, "shown", visible && tab && !flag(w, "collapsed"));
        if (visible && !tab) jsonAddString(o, "note", "open, behind another tab");
        // Modal is tested first because a modal window in Dear ImGui is a popup as well.
        if (flag(w, "modal"))
            jsonAddBool(o, "dialog", true);
        else if (flag(w, "popup"))
            jsonAddBool(o, "popup", true);
        windows.push_back(jsonClose(o));
    }
    std::vector<std::string> closed;
    for (const McpPanel& p : host.panels()) {
        // A panel without a shown switch is put in neither list here; it appears only if the table
        // of windows had it.
        if (p.shown && !*p.shown) closed.push_back(p.name);
        if (!p.shown || !*p.shown || std::find(drawnPanels.begin(), drawnPanels.end(), p.name) != drawnPanels.end()) continue;
        std::string o;  // open, but its tab is not the one shown in its region
        jsonAddString(o, "name", p.name);
        jsonAddBool(o, "shown", false);
        jsonAddString(o, "note", "open, behind another tab");
        windows.push_back(jsonClose(o));
    }
    std::string o;
    jsonAddRaw(o, "windows", jsonArrayOfTexts(windows));
    jsonAddRaw(o, "panels_closed", jsonArrayOfStrings(closed));
    jsonAddRaw(o, "dialog_waiting", dialogWaitingOf(reply));
    return jsonClose(o);
}

// Reads the control again by the id kept in mark, so checked, open and value are those after the
// action. If the control is gone, perhaps with the dialog it closed, those keys are left out and
// the rest of the answer still stands.
std::string reportAnswer(McpHost& host, McpAssistant& a, bool typed)
{
    McpActiveCall& c = a.call();
    std::string o;
    jsonAddString(o, "control", c.note);
    jsonAddString(o, "result", typed ? "typed, Enter pressed" : "pressed");
    JsonValue q;
    if (automationRequestJson("{\"cmd\":\"query\",\"id\":" + std::to_string(c.mark) + "}", q) && flag(q, "found")) {
        const JsonValue& st = q.get("item").get("status");
        if (flag(st, "checkable")) jsonAddBool(o, "checked", flag(st, "checked"));
        if (flag(st, "openable")) jsonAddBool(o, "open", flag(st, "opened"));
        if (q.get("item").get("value").kind == JsonKind::String) jsonAddString(o, "value", q.get("item").get("value").asString());
    }
    // A press may have opened a dialog that now waits for an answer, so the caller is told of it
    // at once.
    const std::string waiting = mcpDialogWaitingJson();
    if (waiting != "null") jsonAddRaw(o, "dialog_waiting", waiting);
    jsonAddRaw(o, "printed", jsonArrayOfStrings(a.log().lines(c.logMark, 40)));
    jsonAddString(o, "status", host.shared().statusText());
    return jsonClose(o);
}

}  // namespace

// True means result is filled, false means call again later. For pressing and typing, phase 0
// finds and activates the control; a press reports in phase 1, while typing goes on through phases
// 1 to 4. Steps that need frames drawn in between set skipFrames before they return.
bool mcpUiTool(McpHost& host, McpAssistant& a, std::string& result)
{
    McpActiveCall& c = a.call();
    const JsonValue& args = c.arguments;
    const std::string& action = argText(args, "action");
    const std::string& window = argText(args, "window");
    const std::string& label = argText(args, "label");

    // Controls are looked for once the panels have their places, as the user would see them (within a limit, so
    // a layout that never settles cannot hold the call).
    if (c.phase == 0 && host.layoutSettling() && host.now() - c.startTime < kUiSettleLimitSeconds) return false;
    if (action == "windows") {
        JsonValue reply;
        if (!automationRequestJson("{\"cmd\":\"windows\"}", reply)) return failTool(result, "The table of windows could not be read.");
        result = mcpToolResult(windowsAnswer(host, reply), false);
        return true;
    }
    if (action == "list") {
        JsonValue reply;
        if (!automationRequestJson("{\"cmd\":\"list\",\"labeled_only\":true,\"max\":5000,\"window\":" + jsonString(window) + "}", reply))
            return failTool(result, "The table of controls could not be read.");
        // A press finds the controls whose whole label equals the text before those whose label only begins
        // with it: a control whose shown label is another control's whole label is listed by its own whole
        // label, which reaches it (a press may name any window, so every window's labels count).
        JsonValue all;
        // With no window named, the first reply already covers all windows and the second request
        // is saved.
        const JsonValue* everywhere = &reply;
        if (!window.empty()) {
            if (!automationRequestJson("{\"cmd\":\"list\",\"labeled_only\":true,\"max\":5000,\"window\":\"\"}", all))
                return failTool(result, "The table of controls could not be read.");
            everywhere = &all;
        }
        std::set<std::string> wholeLabels;
        for (const JsonValue& item : everywhere->get("items").items) wholeLabels.insert(item.get("label").asString());
        // Whether a press of the text finds this control among the best matches (nth then picks it).
        const auto reaches = [&](const std::string& raw, const std::string& text) {
            const int rank = labelMatchRank(raw, text, true);
            if (rank == 0) return true;
            // If the text is some other control's whole label, a press would go to that one. With
            // "Copy" and "Copy##2" both there, the second shows as "Copy" but is listed as
            // "Copy##2".
            if (rank < 0 || wholeLabels.count(text)) return false;
            // Only rank 0 could beat this one, and the whole-label test has just ruled that out,
            // so the scan below is not needed.
            if (rank == 1) return true;
            for (const JsonValue& other : everywhere->get("items").items) {
                const int r = labelMatchRank(other.get("label").asString(), text, true);
                // A lower rank is a better match; a press of this text would choose the other
                // control.
                if (r >= 0 && r < rank) return false;
            }
            return true;
        };
        const long long max = argCount(args, "max", 150, 1, 1000);
        const std::string filter = lowerAscii(argText(args, "filter"));
        std::vector<std::string> controls;
        long long total = 0;
        for (const JsonValue& item : reply.get("items").items) {
            if (!flag(item, "win_visible") || !flag(item, "tab_visible")) continue;
            const bool inputable = flag(item.get("status"), "inputable");
            std::string shown = displayLabel(item.get("label").asString());
            // A field often has no text on it, so it is listed under its raw label; anything else
            // without text could not be recognised and is skipped.
            if (shown.empty()) {
                if (!inputable) continue;
                shown = item.get("label").asString();
            }
            if (shown == windowNameOf(item) || (!shown.empty() && shown.back() == '/') || (shown[0] == '#' && !inputable)) continue;
            if (!filter.empty() && lowerAscii(shown).find(filter) == std::string::npos) continue;
            const std::string& raw = item.get("label").asString();
            const std::string reaching = reaches(raw, shown) ? shown : raw;
            // Counting goes on past the limit, so 400 matches with max 150 give 150 controls and a
            // total of 400.
            if (++total <= max) controls.push_back(controlJson(item, reaching));
        }
        std::string o;
        jsonAddRaw(o, "controls", jsonArrayOfTexts(controls));
        jsonAddNumber(o, "total", double(total));
        if (total == 0)
            jsonAddString(o, "note", "Nothing matches in the windows that are shown. action = windows says what is open; a panel "
                                     "behind another tab or closed lists nothing until action = show brings it forward.");
        result = mcpToolResult(jsonClose(o), false);
        return true;
    }
    if (action == "show") {
        if (c.phase == 0) {
            const std::vector<McpPanel> panels = host.panels();
            const McpPanel* found = nullptr;
            for (const McpPanel& p : panels)
                if (lowerAscii(p.name) == lowerAscii(window)) found = &p;
            if (!found) {
                std::string all;
                for (std::size_t i = 0; i < panels.size(); ++i) all += (i ? ", " : "") + panels[i].name;
                return failTool(result, "No panel is named \"" + window + "\". The panels: " + all + ".");
            }
            if (found->shown) *found->shown = true;
            // The name is copied because found points into a list that ends with this call; the
            // later phases work from the copy.
            c.note = found->name;
            c.phase = 1;
            // The panel must be drawn before it can be brought to the front, so the focus is left
            // to the next phase.
            c.skipFrames = 2;
            return false;
        }
        if (c.phase == 1) {
            focusWindow(host, c.note);
            c.phase = 2;
            c.skipFrames = 2;
            return false;
        }
        result = mcpToolResult(c.note + " is open and in front.", false);
        return true;
    }
    if (action != "press" && action != "set" && action != "scroll")
        return failTool(result, "action must be windows, show, list, scroll, press or set.");
    if (label.empty()) return failTool(result, action + " needs label.");
    // This stands before the lookup because the scrolling is already done by phase 1 and only the
    // answer is left to give.
    if (action == "scroll" && c.phase == 1) {
        result = mcpToolResult("\"" + c.note + "\" is in view now; list the window again for what is round it.", false);
        return true;
    }
    if (c.phase == 0) {
        const double nth = argNumber(args, "nth", 0);
        // NaN, infinity, zero and negative numbers give 0, fractions are dropped so 2.7 gives 2,
        // and large values stop at 1000000. The cap comes before the cast, since casting a double
        // that does not fit is undefined.
        const long long n = std::isfinite(nth) && nth > 0 ? (nth > 1e6 ? 1000000 : static_cast<long long>(nth)) : 0;
        JsonValue reply;
        if (!automationRequestJson("{\"cmd\":\"find\",\"contains\":true,\"label\":" + jsonString(label) + ",\"window\":" +
                                       jsonString(window) + ",\"nth\":" + std::to_string(n) + "}",
                                   reply))
            return failTool(result, "The table of controls could not be read.");
        // Not found has two causes with different advice: no match at all, or an nth past the last
        // one. Counting starts at 0, so three matches allow 0 to 2.
        if (!flag(reply, "found")) {
            const double matches = reply.get("matches").number(0);
            if (matches < 1)
                return failTool(result, "No control reads \"" + label + "\"" + (window.empty() ? "" : " in " + window) +
                                            ". It may be in a closed section or a panel that is not open: action = list "
                                            "shows what is there.");
            return failTool(result, "\"" + label + "\" is there " + jsonNumberText(matches) + " times: nth must be under that.");
        }
        const JsonValue& item = reply.get("item");
        const std::string& raw = item.get("label").asString();
        const std::string shown = displayLabel(raw).empty() ? raw : displayLabel(raw);
        const std::string win = windowNameOf(item);
        JsonValue w;
        // The dialog's title matters only if the control is in that dialog, so the control's
        // window name is compared with it. Both are raw names here, as displayLabel would cut them
        // differently.
        const bool modalRefused = automationRequestJson("{\"cmd\":\"windows\"}", w) &&
                                  w.get("modal").kind == JsonKind::Object &&
                                  mcpUiModalRefused(w.get("modal").get("name").asString()) &&
                                  win == w.get("modal").get("name").asString();
        // Tested before anything is focused or activated, and on the raw label so that a "##user"
        // mark counts. Scrolling is let through because it presses nothing.
        if (action != "scroll" && (mcpUiRefused(raw) || modalRefused))
            return failTool(result, "\"" + shown + "\" is for the user to press in ZELTA; the assistant does not press it.");
        if (!flag(item, "win_visible"))
            return failTool(result, "\"" + label + "\" is in " + win + ", which is not shown now.");
        if (!flag(item, "tab_visible")) {
            // The flag allows one try at bringing the window forward. Phase stays 0, so the next
            // call looks the control up again, and a tab still hidden then ends in a failure
            // instead of a loop.
            if (c.flag) return failTool(result, win + " would not come to the front.");
            c.flag = 1;
            focusWindow(host, win);
            c.skipFrames = 3;
            return false;
        }
        c.note = shown;
        if (action == "scroll") {
            if (!mcpUiScroll(item)) return failTool(result, "\"" + c.note + "\" is in a window that does not scroll.");
            c.phase = 1;
            c.skipFrames = 3;
            return false;
        }
        // At most two scrolls are tried, each followed by a fresh lookup since phase is still 0.
        // If the control stays clipped or nothing can scroll, the work goes on from here.
        if (flag(item, "clipped") && c.counter < 2) {
            ++c.counter;
            if (mcpUiScroll(item)) {
                c.skipFrames = 3;
                return false;
            }
        }
        const JsonValue& st = item.get("status");
        if (flag(st, "disabled")) return failTool(result, "\"" + c.note + "\" is greyed out: ZELTA does not allow it now.");
        // In this tool mark holds the control's id, which the later phases and reportAnswer use.
        // An id has 32 bits, so the way through a double loses nothing.
        c.mark = std::uint64_t(item.get("id").number(0));
        const JsonValue& value = args.get("value");
        if (action == "set") {
            if (value.kind != JsonKind::Number && value.kind != JsonKind::String)
                return failTool(result, "set needs value: a number or a text.");
            if (!flag(st, "inputable"))
                return failTool(result, "\"" + c.note + "\" is not a field that takes typing; nothing was done. (press is for buttons and checkboxes.)");
        }
        // For a checkbox, value is the state wanted, which makes a repeated call harmless to it.
        // With value 1 on a ticked box both sides are true and nothing is pressed; with value 0
        // the press goes ahead.
        if (action == "press" && flag(st, "checkable") && (value.kind == JsonKind::Bool || value.kind == JsonKind::Number) &&
            flag(st, "checked") == (value.number(0) != 0)) {
            std::string o;
            jsonAddString(o, "control", c.note);
            jsonAddString(o, "result", "already so; not pressed");
            jsonAddBool(o, "checked", flag(st, "checked"));
            result = mcpToolResult(jsonClose(o), false);
            return true;
        }
        // This only queues the activation; Dear ImGui carries it out in a coming frame, hence the
        // frames skipped below.
        ImGui::ActivateItem(ImGuiID(c.mark));
        // Asks for text entry, so a slider or drag field opens for typing instead of being
        // adjusted. It must follow ActivateItem, which resets these flags.
        if (action == "set") GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        host.shared().setStatus("AI assistant: " + std::string(action == "set" ? "typing into " : "pressing ") + c.note);
        c.phase = 1;
        c.skipFrames = 2;
        return false;
    }
    // For a press, the queued activation was all there was to do, so any later phase goes straight
    // to the report.
    if (action == "press") {
        result = mcpToolResult(reportAnswer(host, a, false), false);
        return true;
    }
    ImGuiIO& io = ImGui::GetIO();
    // The legacy key table gives the index for Enter; it can be -1 when unmapped, which is why
    // both uses below check the range.
    const int enter = io.KeyMap[ImGuiKey_Enter];
    switch (c.phase) {
    case 1: {
        // Typed characters go to whatever is active, so without this test they could land in
        // another field when this one did not open.
        if (GImGui->ActiveId != ImGuiID(c.mark))
            return failTool(result, "\"" + c.note + "\" did not open for typing (is it a field?). Nothing was typed.");
        const JsonValue& value = args.get("value");
        const std::string text = value.kind == JsonKind::Number ? jsonNumberText(value.numberValue) : ensureUtf8(value.asString());
        // Select what the field holds first, so the value replaces it as typed text would.
        if (ImGuiInputTextState* state = ImGui::GetInputTextState(ImGuiID(c.mark))) state->SelectAll();
        // The characters are only queued here; Enter waits for a later phase so that the field
        // takes them in first.
        a.typeCharacters(text);
        c.phase = 2;
        c.skipFrames = 1;
        return false;
    }
    case 2:
        // Enter is held down in one step and let go in the next, because Dear ImGui notices a key
        // by its change from one frame to another.
        if (enter >= 0 && enter < int(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[enter] = true;
        c.phase = 3;
        return false;
    case 3:
        // Without the release Enter would count as still held. The two frames after it let the
        // field take the value before the report reads it back.
        if (enter >= 0 && enter < int(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[enter] = false;
        c.phase = 4;
        c.skipFrames = 2;
        return false;
    default: result = mcpToolResult(reportAnswer(host, a, true), false); return true;
    }
}

}  // namespace zelt::links
