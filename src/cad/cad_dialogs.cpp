// The framework's windows: the command history, Drafting Settings and Quick Select (the tolerance window and the
// text editor are in cad_dialogs_editors.cpp).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_curve_queries.h"
#include "cad/typed_input.h"
#include "core/text_case.h"
#include "imgui.h"
#include "scene/vr_shared.h"
#include "ui/imgui_glue/reported_combo.h"
#include "ui/imgui_glue/window_appearing.h"

namespace zelt {
namespace {

// Draws the command history, Drafting Settings and Quick Select windows in ImGui's immediate mode
// and runs the Quick Select filter. drawDialogs is the entry: it draws a window while its open
// flag is set, and the window clears that flag when closed. The settings widgets edit the
// console's own fields, and one save follows if anything changed. The Quick Select window fills
// the quickSelect record, which applyQuickSelect tests against the drawing under the state mutex
// before replacing the selection. Operators travel as combo indices: compareText handles 0, 1 and
// 4 with ASCII case folded, and answers false to the rest.
bool compareText(const std::string& property, const std::string& value, int op)
{
    const std::string a = lowerAscii(property), b = lowerAscii(value);
    if (op == 0) return a == b;
    if (op == 1) return a != b;
    if (op == 4) return a.find(b) != std::string::npos;
    return false;
}

// Equality has a tolerance that grows with the wanted value but never falls below 1e-6: for x =
// 2000 it is 0.002, for x = 0.5 it is 0.000001. Greater and less are plain comparisons, so a value
// just above x can count both as equal and as greater. Contains (4) has no meaning for numbers and
// gives false.
bool compareNumber(double a, double x, int op)
{
    const bool equal = std::fabs(a - x) <= std::max(std::fabs(x), 1.0) * 1e-6;
    switch (op) {
    case 0: return equal;
    case 1: return !equal;
    case 2: return a > x;
    case 3: return a < x;
    default: return false;
    }
}

// Writes a colour the way the Value field expects it: "bylayer" when the flag is set, whatever
// rgba holds, else three decimal numbers such as "255,0,0" with no blanks. A template because
// points and entities share the field names f and rgba but have different flag bits.
template <class Record>
std::string colourText(const Record& r, std::uint8_t byLayerFlag)
{
    if (r.f & byLayerFlag) return "bylayer";
    return std::to_string(r.rgba[0]) + "," + std::to_string(r.rgba[1]) + "," + std::to_string(r.rgba[2]);
}

// Reads the number at the front of the Value field. The longest run of number characters is
// collected, then shortened from its end until parseNumber accepts it, so "5 mm" stops at the
// blank and gives 5. Text with no number in front gives 0, and lengths and areas are then compared
// with 0.
double leadingNumber(const char* text)
{
    const std::string t = trimBlanks(text);
    double v = 0;
    std::size_t n = 0;
    while (n < t.size() && (std::isdigit(static_cast<unsigned char>(t[n])) || t[n] == '.' || t[n] == '-' ||
                            t[n] == '+' || t[n] == 'e' || t[n] == 'E'))
        ++n;
    while (n > 0 && !parseNumber(t.substr(0, n), v)) --n;
    return n > 0 ? v : 0.0;
}

// Ids in order without repeats: the first occurrence stays.
void appendUnique(std::vector<unsigned>& to, const std::vector<unsigned>& more)
{
    // Seeded with what the list already holds, so an id is appended just when its insertion is
    // new. The set answers membership and the vector keeps the order.
    std::unordered_set<unsigned> have(to.begin(), to.end());
    for (unsigned id : more)
        if (have.insert(id).second) to.push_back(id);
}

}  // namespace

// Filters the drawing by the quickSelect record and replaces the selection with the matches.
// Points and entities are walked separately because they are selected through separate id lists.
void CadConsole::applyQuickSelect(CadCtx& ctx)
{
    const QuickSelect& q = quickSelect;
    // Copied before ctx.select replaces the selection: the "Current selection" scope filters by
    // these ids, and Append merges them back at the end. The sets make the scope test a
    // constant-time lookup inside the loops.
    const std::vector<unsigned> oldEntities = ctx.selectedEntities(), oldPoints = ctx.selectedPoints();
    const std::unordered_set<unsigned> selE(oldEntities.begin(), oldEntities.end()),
        selP(oldPoints.begin(), oldPoints.end());
    std::vector<unsigned> entities, points;
    const double x = leadingNumber(q.value);
    {
        std::lock_guard lock(ctx.shared->stateMutex);
        const draw::Drawing& d = ctx.shared->drawing;
        // Exclude inverts the property test alone. The visibility, scope and type checks leave the
        // loop earlier with continue, so hidden objects and those outside the scope are not taken
        // in either mode. A property that doesn't apply to an object leaves test false, so Exclude
        // takes that object.
        auto take = [&](bool test) { return q.mode == 0 ? test : !test; };
        // Points are visited for "Any" (0) and "Point" (13), the two ends of the type list;
        // entities for anything but 13.
        if (q.objectType == 0 || q.objectType == 13)
            for (const draw::DrawPoint& p : d.points) {
                // Points that merely carry an entity's geometry lack the standalone flag and are
                // passed over, so a line's ends are not selected along with the line.
                if (!(p.f & draw::kPointStandalone) || !d.isPointShown(p)) continue;
                if (q.scope == 1 && !selP.count(p.id)) continue;
                bool test = false;
                if (q.property == 0) test = compareText(p.li, q.value, q.op);
                if (q.property == 1) test = compareText(colourText(p, draw::kPointColourByLayer), q.value, q.op);
                if (q.property == 4) test = compareText(p.nm, q.value, q.op);
                if (take(test)) points.push_back(p.id);
            }
        if (q.objectType != 13)
            for (const draw::Entity& e : d.entities) {
                if (!d.isEntityShown(e)) continue;
                if (q.scope == 1 && !selE.count(e.id)) continue;
                // The type list has "Any" in front, so it runs one ahead of the entity kinds:
                // index 1 stands for kind 0 and index 12 for kind 11.
                if (q.objectType >= 1 && q.objectType <= 12 && e.k != q.objectType - 1) continue;
                bool test = false;
                switch (q.property) {
                case 0: test = compareText(e.li, q.value, q.op); break;
                case 1: test = compareText(colourText(e, draw::kEntityColourByLayer), q.value, q.op); break;
                case 2: test = compareText(draw::lineTypeName(e.ds), q.value, q.op); break;
                case 3: test = compareNumber(d.entityLength(e), x, q.op); break;
                // Text can match just on the three kinds that carry it. On another kind the test
                // is false without looking at tx.
                case 4:
                    test = (e.k == draw::KindText || e.k == draw::KindMText || e.k == draw::KindLeader) &&
                           compareText(e.tx, q.value, q.op);
                    break;
                case 5: {
                    double area = 0;
                    // The order matters: area is filled by entityArea, so it may be compared only
                    // after that call has succeeded. Open entities fail at the first condition.
                    test = e.isClosed() && draw::entityArea(d, e, area) && compareNumber(area, x, q.op);
                    break;
                }
                default: break;
                }
                if (take(test)) entities.push_back(e.id);
            }
    }
    // Appending merges as ordered sets, so nothing is listed (or counted) twice.
    if (q.append) {
        // The new matches come first and the old selection follows, less the ids already present.
        // With matches 7, 9 and an old selection 9, 4 the result is 7, 9, 4.
        appendUnique(entities, oldEntities);
        appendUnique(points, oldPoints);
    }
    // Runs after the block above has released the state mutex.
    ctx.select(entities, points);
    ctx.log("Quick Select: " + std::to_string(entities.size() + points.size()) + " selected");
}

// Pulls the numbers out of free text, whatever separates them, and stops once limit of them are
// found. "22.5, 45" gives 22.5; the comma and the blank are then stepped over one character at a
// time, since from_chars skips no white space, and 45 follows. The text must be null-terminated.
// Text without numbers gives an empty list.
std::vector<double> parseAngleList(const char* text, std::size_t limit)
{
    std::vector<double> out;
    const char* p = text;
    const char* end = text + std::strlen(text);
    while (p < end && out.size() < limit) {
        double v = 0;
        // from_chars ignores the locale, so the decimal separator is a point on every system. It
        // also accepts words such as "inf" and "nan", which is why isfinite is tested below.
        const auto [next, ec] = std::from_chars(p, end, v);
        // A number is taken where one starts (a sign or a digit, or a point before a digit).
        if (ec == std::errc() && next != p && std::isfinite(v)) {
            out.push_back(v);
            p = next;
        } else {
            // One character forward on failure, so the loop comes to an end on any text.
            ++p;
        }
    }
    return out;
}

// Three windows are gated here by their open flags. The tolerance window and the text editor are
// called without a condition.
void CadConsole::drawDialogs(CadCtx& ctx)
{
    if (historyOpen) drawHistoryWindow();
    if (settingsOpen) drawSettingsWindow();
    if (quickSelectOpen) drawQuickSelectWindow(ctx);
    drawToleranceWindow(ctx);
    drawTextEditor(ctx);
}

void CadConsole::drawHistoryWindow()
{
    // Leaving here is balanced because Begin has not run yet. Once Begin is called, End must
    // follow even when Begin returns false for a collapsed window, so End stands outside the if;
    // EndChild below follows the same rule.
    if (!ui::windowMayAppear("Command history##cadhist")) return;
    ImGui::SetNextWindowSize(ImVec2(720, 420), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Command history##cadhist", &historyOpen)) {
        if (ImGui::SmallButton("Copy all")) {
            std::string all;
            for (const std::string& h : history) all += h + "\n";
            ImGui::SetClipboardText(all.c_str());
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("Clear")) {
            history.clear();
            pulledIndex = -1;
        }
        ImGui::SameLine();
        ImGui::TextDisabled("F2 closes it");
        ImGui::Separator();
        if (ImGui::BeginChild("##histlines", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) {
            // Read before the lines are drawn: the scroll limit then still describes the previous
            // frame, so a view that was at the bottom counts as being there even if lines have
            // been added since. Within 4 pixels of the end the view follows new lines; scrolled
            // further up, it stays where the user left it.
            const bool atEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4.0f;
            // Unformatted because a history line may contain a percent sign, which ImGui::Text
            // would read as a format.
            for (const std::string& h : history) ImGui::TextUnformatted(h.c_str());
            if (atEnd) ImGui::SetScrollHereY(1.0f);
        }
        ImGui::EndChild();
    }
    ImGui::End();
}

void CadConsole::drawSettingsWindow()
{
    static const float kIncrements[] = {90, 45, 30, 22.5f, 18, 15, 10, 5};
    if (!ui::windowMayAppear("Drafting Settings##cadds")) return;
    // Collected with |= so that the widget call on the right runs in each frame. A
    // short-circuiting || would stop drawing the remaining widgets once one had changed.
    bool changed = false;
    const ImVec2 centre(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f);
    // The pivot of 0.5, 0.5 puts the window's middle, not its corner, on the centre of the
    // display. FirstUseEver leaves a position already stored by ImGui alone.
    ImGui::SetNextWindowPos(centre, ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(520, 470), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Drafting Settings##cadds", &settingsOpen)) {
        if (ImGui::BeginTabBar("##dstabs")) {
            // Forces a tab to the front when settingsTab names its index; with -1 no index matches
            // and ImGui keeps the tab the user chose.
            auto tab = [&](const char* label, int index) {
                return ImGui::BeginTabItem(label, nullptr, settingsTab == index ? ImGuiTabItemFlags_SetSelected : 0);
            };
            if (tab("Polar Tracking", 0)) {
                changed |= ImGui::Checkbox("Polar tracking on (F10)", &polarOn);
                ImGui::SameLine();
                changed |= ImGui::Checkbox("Object snap tracking on (F11)", &otrackOn);
                ImGui::TextDisabled("The object snaps themselves: Draw / Edit > Draw and Snap.");
                char preview[32];
                std::snprintf(preview, sizeof preview, "%g", polarInc);
                ImGui::SetNextItemWidth(140);
                if (ui::reportedBeginCombo("Increment angle", preview)) {
                    for (float a : kIncrements) {
                        char item[32];
                        std::snprintf(item, sizeof item, "%g", double(a));
                        // Compared with a margin because polarInc can also come from the free
                        // field beside the list, which goes through float.
                        if (ImGui::Selectable(item, std::fabs(a - polarInc) < 0.0001)) {
                            polarInc = a;
                            changed = true;
                        }
                    }
                    ImGui::EndCombo();
                }
                ImGui::SameLine();
                ImGui::SetNextItemWidth(90);
                float custom = float(polarInc);
                // The value is taken on Enter, not while typing, and the field is refilled from
                // polarInc in each frame. A non-finite entry is refused because clamp would pass
                // NaN through. The range keeps the increment above zero: 0.2 becomes 1 and 270
                // becomes 180.
                if (ImGui::InputFloat("##polarcustom", &custom, 0, 0, "%.2f", ImGuiInputTextFlags_EnterReturnsTrue) &&
                    std::isfinite(custom)) {
                    polarInc = std::clamp(double(custom), 1.0, 180.0);
                    changed = true;
                }
                // The text is built from polarExtra once, until extraAnglesFilled is cleared.
                // Rebuilding it each frame would fight the typing: after "12," the list holds just
                // 12, and the text would jump back to "12" before the next number could be
                // entered.
                if (!extraAnglesFilled) {
                    std::string joined;
                    for (double a : polarExtra) {
                        char item[32];
                        std::snprintf(item, sizeof item, "%g", a);
                        joined += (joined.empty() ? "" : ", ") + std::string(item);
                    }
                    draw::setFixedText(extraAnglesText, joined.c_str());
                    extraAnglesFilled = true;
                }
                ImGui::SetNextItemWidth(240);
                // True on each edit, so the list is parsed again from the whole text at each
                // keystroke: typing 22.5 passes through 2 and 22 on its way.
                if (ImGui::InputText("Additional angles", extraAnglesText, sizeof extraAnglesText)) {
                    // The file keeps at most 32: no more are taken here either.
                    polarExtra = parseAngleList(extraAnglesText, kMaxPolarExtra);
                    changed = true;
                }
                ImGui::Separator();
                ImGui::TextUnformatted("Object snap tracking:");
                // This form of RadioButton shows the state and reports a click but writes nothing,
                // so the choice is stored by hand.
                if (ImGui::RadioButton("Square only (0 / 90)", !otrackAllPolar)) {
                    otrackAllPolar = false;
                    changed = true;
                }
                ImGui::SameLine();
                if (ImGui::RadioButton("Every polar angle", otrackAllPolar)) {
                    otrackAllPolar = true;
                    changed = true;
                }
                changed |= ImGui::Checkbox("Ortho (F8; Shift while drawing)", &orthoOn);
                ImGui::TextWrapped("Angles are measured in the drawing plane: the locked work plane, else level, "
                                   "from its X axis.");
                ImGui::EndTabItem();
            }
            if (tab("Dynamic Input", 1)) {
                changed |= ImGui::Checkbox("Dynamic input beside the cursor (F12)", &dynOn);
                ImGui::TextWrapped("The prompt, the distance and angle from the last point, and what you type, "
                                   "follow the cursor. With it on, a pair typed after the first point is relative "
                                   "(\"3,4\" means @3,4); type # first for an absolute one.");
                changed |= ImGui::Checkbox("Type commands anywhere (keys go to the command line)", &typeAnywhere);
                ImGui::TextWrapped("Off, ZELTA's one-key shortcuts stay as they are: Space then the command, or "
                                   "click the command line. On, any letter starts a command, as in AutoCAD.");
                ImGui::EndTabItem();
            }
            if (tab("Selection", 2)) {
                changed |= ImGui::Checkbox("A click adds to the selection (Shift+click takes out)", &pickAdd);
                ImGui::TextWrapped("A box dragged left to right takes what is wholly inside it (blue); right to "
                                   "left, whatever it touches too (green, dashed). At \"Select objects\": click "
                                   "objects, or two corners, or type ALL, L (last), P (previous), W, C, R (remove), "
                                   "A (add); Enter ends.");
                ImGui::EndTabItem();
            }
            if (tab("Keys", 3)) {
                if (ImGui::RadioButton("AutoCAD function keys", acadFKeys)) {
                    acadFKeys = true;
                    changed = true;
                }
                ImGui::SameLine();
                if (ImGui::RadioButton("ZELTA function keys", !acadFKeys)) {
                    acadFKeys = false;
                    changed = true;
                }
                ImGui::TextWrapped("%s", acadFKeys ? "F2 history, F3 object snaps, F8 ortho, F10 polar, F11 object "
                                                     "snap tracking, F12 dynamic input."
                                                   : "F1-F9, F11, F12 switch one snap each, F10 suspends them all.");
                ImGui::TextDisabled("The command line itself is a panel: View > Command line.");
                ImGui::Separator();
                ImGui::TextUnformatted("Blender");
                changed |= ImGui::Checkbox("Blender keymap", &blenderKeys);
                ImGui::SameLine();
                ImGui::TextDisabled("(?)");
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("F3 searches every command and action, F9 adjusts the last move / rotate / "
                                      "scale / extrude, Ctrl+Numpad 1 / 3 / 7 / 9 look from the opposite side. The "
                                      "panel keys move from Ctrl+Numpad to Alt+Numpad. The keys that clash with "
                                      "nothing -- S scale, the numpad views, Z / Shift+S / ` / . / , pies, Alt+Z "
                                      "X-ray, Shift+R repeat, Shift+right-click 3D cursor -- work either way.");
                changed |= ImGui::Checkbox("Blender navigation", &blenderNav);
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("Middle-drag orbits, Shift+middle-drag pans, Ctrl+middle-drag zooms; a "
                                      "left-drag draws a selection box (Shift adds, Ctrl takes away). Off: the "
                                      "Controls panel's orbit and pan buttons.");
                // Greys out the emulation box while Blender navigation is off; the stored emulate3
                // keeps its value meanwhile. EndDisabled must run in both cases, as BeginDisabled
                // is called in both.
                ImGui::BeginDisabled(!blenderNav);
                changed |= ImGui::Checkbox("Emulate 3-button mouse (Alt+left-drag)", &emulate3);
                ImGui::EndDisabled();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
            // The request to open a given tab lasts for one drawn frame. Left in place, it would
            // select that tab again in each frame and the user could not switch.
            settingsTab = -1;
        }
    }
    ImGui::End();
    // One save per frame however many widgets changed, after the window has been closed off.
    if (changed) saveSettings();
}

// The widgets write straight into quickSelect, the record applyQuickSelect reads, so the fields
// keep their values between runs.
void CadConsole::drawQuickSelectWindow(CadCtx& ctx)
{
    if (!ui::windowMayAppear("Quick Select##cadqs")) return;
    QuickSelect& q = quickSelect;
    ImGui::SetNextWindowSize(ImVec2(430, 0), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Quick Select##cadqs", &quickSelectOpen, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The positions in these three lists are the codes applyQuickSelect and the compare
        // functions switch on. Reordering or inserting an entry means changing those cases, the "-
        // 1" for entity kinds, the 13 for points and the counts passed to the combos below.
        static const char* types[] = {"Any", "Line", "Circle", "Circle (3 points)", "Arc", "Spline", "Polyline",
                                      "Ellipse", "Text", "MText", "Leader", "XLine", "Ray", "Point"};
        static const char* props[] = {"Layer", "Colour (r,g,b or BYLAYER)", "Line style", "Length", "Text", "Area"};
        static const char* ops[] = {"=  Equals", "<> Not equal", ">  Greater than", "<  Less than", "*  Contains"};
        ImGui::RadioButton("Whole drawing", &q.scope, 0);
        ImGui::SameLine();
        ImGui::RadioButton("Current selection", &q.scope, 1);
        ImGui::SetNextItemWidth(200);
        ui::reportedCombo("Object type", &q.objectType, types, 14);
        ImGui::SetNextItemWidth(200);
        ui::reportedCombo("Property", &q.property, props, 6);
        ImGui::SetNextItemWidth(200);
        ui::reportedCombo("Operator", &q.op, ops, 5);
        ImGui::SetNextItemWidth(200);
        ImGui::InputText("Value", q.value, sizeof q.value);
        if (q.property == 0 && ctx.shared) {
            ImGui::SameLine();
            ImGui::SetNextItemWidth(140);
            if (ui::reportedBeginCombo("##p_Pick a layer", "pick a layer")) {
                // Held while the layer names are read. Choosing one copies its text into the Value
                // field, replacing what was typed.
                std::lock_guard lock(ctx.shared->layersMutex);
                for (const Layer& l : ctx.shared->layers)
                    if (ImGui::Selectable(l.name)) draw::setFixedText(q.value, l.name);
                ImGui::EndCombo();
            }
        }
        ImGui::RadioButton("Include in the new selection", &q.mode, 0);
        ImGui::SameLine();
        ImGui::RadioButton("Exclude", &q.mode, 1);
        ImGui::Checkbox("Append to the current selection", &q.append);
        ImGui::Separator();
        if (ImGui::Button("OK", ImVec2(90, 0))) {
            applyQuickSelect(ctx);
            quickSelectOpen = false;
        }
        ImGui::SameLine();
        if (ImGui::Button("Apply", ImVec2(90, 0))) applyQuickSelect(ctx);
        ImGui::SameLine();
        // Closes without running the filter. A selection made earlier with Apply stays, and so do
        // the edited fields.
        if (ImGui::Button("Cancel", ImVec2(90, 0))) quickSelectOpen = false;
    }
    ImGui::End();
}

}  // namespace zelt
