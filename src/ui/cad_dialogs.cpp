// The framework's windows: the command history, Drafting Settings and Quick Select (the tolerance window and the
// text editor are in cad_dialogs_editors.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/typed_input.h"
#include "imgui.h"
#include "scene/vr_shared.h"
#include "ui/cad_console_panels.h"
#include "ui/imgui_glue/reported_combo.h"
#include "ui/imgui_glue/window_appearing.h"
#include "ui/reported_text.h"

namespace zelt {

// The first three windows are called while their flags are set. The last two are called every
// frame, so any test for them has to be made inside their own functions.
void drawCadDialogs(CadConsole& console, CadCtx& ctx)
{
    if (console.historyOpen) drawCadHistoryWindow(console);
    if (console.settingsOpen) drawCadSettingsWindow(console);
    if (console.quickSelectOpen) drawCadQuickSelectWindow(console, ctx);
    drawCadToleranceWindow(console, ctx);
    drawCadTextEditor(console, ctx);
}

void drawCadHistoryWindow(CadConsole& console)
{
    // A false answer leaves before Begin, so no End is owed for this frame.
    if (!ui::windowMayAppear("Command history##cadhist")) return;
    ImGui::SetNextWindowSize(ImVec2(720, 420), ImGuiCond_FirstUseEver);
    // Begin gets the open flag itself: the window's close button clears historyOpen, and
    // drawCadDialogs stops calling from the next frame on.
    if (ImGui::Begin("Command history##cadhist", &console.historyOpen)) {
        if (ImGui::SmallButton("Copy all")) {
            std::string all;
            for (const std::string& h : console.history) all += h + "\n";
            ImGui::SetClipboardText(all.c_str());
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("Clear")) {
            // The lines and pulledIndex are reset together, so no index from before the clearing
            // stays behind.
            console.history.clear();
            console.pulledIndex = -1;
        }
        ImGui::SameLine();
        ImGui::TextDisabled("F2 closes it");
        ImGui::Separator();
        if (ImGui::BeginChild("##histlines", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) {
            // Read before the lines are added, to learn whether the user was at the bottom. With a
            // maximum of 500, a scroll of 497 keeps following new lines, while 480 stays where it
            // is, so reading older lines isn't disturbed.
            const bool atEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4.0f;
            // Each line reported under its words, so the history can be read back from outside as the user reads it.
            for (const std::string& h : console.history) reportedText(h);
            if (atEnd) ImGui::SetScrollHereY(1.0f);
        }
        // EndChild, like End below, is owed whatever its Begin call returned; that is why both
        // stand outside the if blocks.
        ImGui::EndChild();
    }
    ImGui::End();
}

// The controls edit the console's fields directly, so a change takes effect at once and there is
// nothing to cancel. Each one also raises changed, which leads to a single save at the end. The
// form "changed |= Checkbox(...)" matters: with a short-circuiting "||", a control after a change
// would not be drawn in that frame.
void drawCadSettingsWindow(CadConsole& console)
{
    static const float kIncrements[] = {90, 45, 30, 22.5f, 18, 15, 10, 5};
    if (!ui::windowMayAppear("Drafting Settings##cadds")) return;
    bool changed = false;
    const ImVec2 centre(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f);
    // The pivot of 0.5, 0.5 puts the window's middle, not its corner, at the centre of the
    // display.
    ImGui::SetNextWindowPos(centre, ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(520, 470), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Drafting Settings##cadds", &console.settingsOpen)) {
        if (ImGui::BeginTabBar("##dstabs")) {
            // settingsTab is a one-time request to bring a tab to the front. The matching tab gets
            // the SetSelected flag; -1 matches none and leaves the choice to the user.
            auto tab = [&](const char* label, int index) {
                return ImGui::BeginTabItem(label, nullptr,
                                           console.settingsTab == index ? ImGuiTabItemFlags_SetSelected : 0);
            };
            if (tab("Polar Tracking", 0)) {
                changed |= ImGui::Checkbox("Polar tracking on (F10)", &console.polarOn);
                ImGui::SameLine();
                changed |= ImGui::Checkbox("Object snap tracking on (F11)", &console.otrackOn);
                ImGui::TextDisabled("The object snaps themselves: Draw / Edit > Draw and Snap.");
                char preview[32];
                std::snprintf(preview, sizeof preview, "%g", console.polarInc);
                ImGui::SetNextItemWidth(140);
                if (ui::reportedBeginCombo("Increment angle", preview)) {
                    for (float a : kIncrements) {
                        char item[32];
                        std::snprintf(item, sizeof item, "%g", double(a));
                        // Compared with a small tolerance because the increment is a
                        // floating-point value. A custom increment such as 37 marks no row, though
                        // the closed combo still shows it.
                        if (ImGui::Selectable(item, std::fabs(a - console.polarInc) < 0.0001)) {
                            console.polarInc = a;
                            changed = true;
                        }
                    }
                    ImGui::EndCombo();
                }
                ImGui::SameLine();
                ImGui::SetNextItemWidth(90);
                // A fresh copy is taken each frame and written back on Enter, so a half-typed
                // number never becomes the increment.
                float custom = float(console.polarInc);
                if (ImGui::InputFloat("##polarcustom", &custom, 0, 0, "%.2f", ImGuiInputTextFlags_EnterReturnsTrue) &&
                    std::isfinite(custom)) {
                    // Typed values are brought into 1 to 180: 0.2 becomes 1 and 400 becomes 180.
                    // The finite test comes first because a NaN would pass through clamp
                    // unchanged.
                    console.polarInc = std::clamp(double(custom), 1.0, 180.0);
                    changed = true;
                }
                // The text is built from the list once, until the flag is cleared: 12 and 37.5
                // become "12, 37.5". Rebuilding it every frame would fight the typing, for example
                // by removing a comma just entered.
                if (!console.extraAnglesFilled) {
                    std::string joined;
                    for (double a : console.polarExtra) {
                        char item[32];
                        std::snprintf(item, sizeof item, "%g", a);
                        joined += (joined.empty() ? "" : ", ") + std::string(item);
                    }
                    draw::setFixedText(console.extraAnglesText, joined.c_str());
                    console.extraAnglesFilled = true;
                }
                ImGui::SetNextItemWidth(240);
                if (ImGui::InputText("Additional angles", console.extraAnglesText, sizeof console.extraAnglesText)) {
                    // The file keeps at most 32: no more are taken here either.
                    console.polarExtra = parseAngleList(console.extraAnglesText, CadConsole::kMaxPolarExtra);
                    changed = true;
                }
                ImGui::Separator();
                ImGui::TextUnformatted("Object snap tracking:");
                // Two radio buttons share one bool, shown once negated and once plain, so exactly
                // one is lit. Clicking the lit one changes nothing but still causes a save.
                if (ImGui::RadioButton("Square only (0 / 90)", !console.otrackAllPolar)) {
                    console.otrackAllPolar = false;
                    changed = true;
                }
                ImGui::SameLine();
                if (ImGui::RadioButton("Every polar angle", console.otrackAllPolar)) {
                    console.otrackAllPolar = true;
                    changed = true;
                }
                changed |= ImGui::Checkbox("Ortho (F8; Shift while drawing)", &console.orthoOn);
                ImGui::TextWrapped("Angles are measured in the drawing plane: the locked work plane, else level, "
                                   "from its X axis.");
                ImGui::EndTabItem();
            }
            if (tab("Dynamic Input", 1)) {
                // drawCadPreview tests this same flag before it draws the readout at the cursor.
                changed |= ImGui::Checkbox("Dynamic input beside the cursor (F12)", &console.dynOn);
                ImGui::TextWrapped("The prompt, the distance and angle from the last point, and what you type, "
                                   "follow the cursor. With it on, a pair typed after the first point is relative "
                                   "(\"3,4\" means @3,4); type # first for an absolute one.");
                changed |=
                    ImGui::Checkbox("Type commands anywhere (keys go to the command line)", &console.typeAnywhere);
                ImGui::TextWrapped("Off, ZELTA's one-key shortcuts stay as they are: Space then the command, or "
                                   "click the command line. On, any letter starts a command, as in AutoCAD.");
                ImGui::EndTabItem();
            }
            if (tab("Selection", 2)) {
                changed |= ImGui::Checkbox("A click adds to the selection (Shift+click takes out)", &console.pickAdd);
                ImGui::TextWrapped("A box dragged left to right takes what is wholly inside it (blue); right to "
                                   "left, whatever it touches too (green, dashed). At \"Select objects\": click "
                                   "objects, or two corners, or type ALL, L (last), P (previous), W, C, R (remove), "
                                   "A (add); Enter ends.");
                ImGui::EndTabItem();
            }
            if (tab("Keys", 3)) {
                if (ImGui::RadioButton("AutoCAD function keys", console.acadFKeys)) {
                    console.acadFKeys = true;
                    changed = true;
                }
                ImGui::SameLine();
                if (ImGui::RadioButton("ZELTA function keys", !console.acadFKeys)) {
                    console.acadFKeys = false;
                    changed = true;
                }
                // Chosen after the two buttons have run, so the help text matches a click in the
                // same frame.
                ImGui::TextWrapped("%s", console.acadFKeys
                                             ? "F2 history, F3 object snaps, F8 ortho, F10 polar, F11 object snap "
                                               "tracking, F12 dynamic input."
                                             : "F1-F9, F11, F12 switch one snap each, F10 suspends them all.");
                ImGui::TextDisabled("The command line itself is a panel: View > Command line.");
                ImGui::Separator();
                ImGui::TextUnformatted("Blender");
                changed |= ImGui::Checkbox("Blender keymap", &console.blenderKeys);
                ImGui::SameLine();
                ImGui::TextDisabled("(?)");
                // The hover test refers to the item submitted last, here the "(?)"; a widget put
                // in between would take over the tooltip.
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("F3 searches every command and action, F9 adjusts the last move / rotate / "
                                      "scale / extrude, Ctrl+Numpad 1 / 3 / 7 / 9 look from the opposite side. The "
                                      "panel keys move from Ctrl+Numpad to Alt+Numpad. The keys that clash with "
                                      "nothing -- S scale, the numpad views, Z / Shift+S / ` / . / , pies, Alt+Z "
                                      "X-ray, Shift+R repeat, Shift+right-click 3D cursor -- work either way.");
                changed |= ImGui::Checkbox("Blender navigation", &console.blenderNav);
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("Middle-drag orbits, Shift+middle-drag pans, Ctrl+middle-drag zooms; a "
                                      "left-drag draws a selection box (Shift adds, Ctrl takes away). Off: the "
                                      "Controls panel's orbit and pan buttons.");
                // Greyed out while Blender navigation is off, but emulate3 keeps its value for
                // when it is turned on again. BeginDisabled and EndDisabled must both run in
                // either case.
                ImGui::BeginDisabled(!console.blenderNav);
                changed |= ImGui::Checkbox("Emulate 3-button mouse (Alt+left-drag)", &console.emulate3);
                ImGui::EndDisabled();
                ImGui::EndTabItem();
            }
            // Unlike End and EndChild, EndTabBar and EndTabItem may be called just when their
            // Begin call returned true.
            ImGui::EndTabBar();
            // The request is dropped once the tabs have seen it; left set, it would force the same
            // tab to the front each frame and the user could not switch. While the window is
            // collapsed this isn't reached, so the request waits.
            console.settingsTab = -1;
        }
    }
    ImGui::End();
    // One save covers all changes of the frame. Typing in the angles field saves at each edit.
    if (changed) console.saveSettings();
}

void drawCadQuickSelectWindow(CadConsole& console, CadCtx& ctx)
{
    if (!ui::windowMayAppear("Quick Select##cadqs")) return;
    // A reference, so the widgets write straight into the console's record. The entries outlive
    // the window, and Cancel doesn't put old values back.
    CadConsole::QuickSelect& q = console.quickSelect;
    ImGui::SetNextWindowSize(ImVec2(430, 0), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Quick Select##cadqs", &console.quickSelectOpen, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The combos store the position in these lists, so the order is part of the stored value:
        // in types 0 is "Any" and 13 is "Point". The counts 14, 6 and 5 passed below must follow
        // any change to the lists.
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
        // Property 0 is "Layer", the first entry of props; the picker is a shortcut for typing a
        // layer's name and is left out when there is no shared state.
        if (q.property == 0 && ctx.shared) {
            ImGui::SameLine();
            ImGui::SetNextItemWidth(140);
            if (ui::reportedBeginCombo("##p_Pick a layer", "pick a layer")) {
                // The lock is held while the list is walked and until the popup's block ends. It
                // is taken just while the combo is open, so a closed window or combo doesn't hold
                // up other users of the layers.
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
            // OK applies with the values as they stand in this frame and then closes; Apply runs
            // the same call but leaves the window open for another round.
            console.applyQuickSelect(ctx);
            console.quickSelectOpen = false;
        }
        ImGui::SameLine();
        if (ImGui::Button("Apply", ImVec2(90, 0))) console.applyQuickSelect(ctx);
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(90, 0))) console.quickSelectOpen = false;
    }
    ImGui::End();
}

}  // namespace zelt
