// The drafting switches on the status bar: ORTHO, POLAR, OSNAP, OTRACK, DYN and the Drafting Settings button.
#include <cstdio>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "ui/cad_console_panels.h"

namespace zelt {

// Draws a pill-shaped button, its rounding being half the frame height, and returns the click. It
// changes no state itself; the caller does the switching.
bool statusToggleButton(const char* label, bool on)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rounding = ImGui::GetFrameHeight() * 0.5f;
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
    ImGui::PushStyleColor(ImGuiCol_Button, on ? style.Colors[ImGuiCol_ButtonActive] : style.Colors[ImGuiCol_FrameBg]);
    ImGui::PushStyleColor(ImGuiCol_Text, on ? style.Colors[ImGuiCol_Text] : style.Colors[ImGuiCol_TextDisabled]);
    const bool clicked = ImGui::SmallButton(label);
    // The counts must match the two colours and one variable pushed above, or the style would
    // carry over to later widgets.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
    return clicked;
}

void drawCadStatusToggles(CadConsole& console, CadCtx& ctx)
{
    struct Toggle {
        const char* label;
        const char* description;
        bool* flag;  // null: the view's object snaps
    };
    // Built anew on each call because the pointers lead into the console passed in. OSNAP has no
    // pointer, since its state is held by the view.
    const Toggle toggles[] = {
        {"ORTHO", "Ortho: along the work plane's axes from the last point (F8)", &console.orthoOn},
        {"POLAR", "Polar tracking: the angle steps from the last point (F10)", &console.polarOn},
        {"OSNAP", "Object snaps (F3); which ones: Draw / Edit > Draw and Snap", nullptr},
        {"OTRACK", "Object snap tracking: lines from the snap points you hover (F11)", &console.otrackOn},
        {"DYN", "Dynamic input beside the cursor (F12)", &console.dynOn},
    };
    for (const Toggle& t : toggles) {
        // Read before the click is handled, so in the frame of a click the tooltip still gives the
        // old state. Without a view OSNAP shows as off.
        const bool on = t.flag ? *t.flag : (ctx.view && ctx.view->objectSnapsOn());
        ImGui::PushID(t.label);
        if (statusToggleButton(t.label, on)) {
            if (t.flag) {
                *t.flag = !*t.flag;
                // Console flags are saved as soon as they change; the object snaps are switched
                // through the view instead.
                console.saveSettings();
            } else if (ctx.view) {
                ctx.view->toggleObjectSnaps();
            }
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            ImGui::SetTooltip("%s -- %s\nClick: switch.  Right-click: Drafting Settings", t.description,
                              on ? "on" : "off");
            // A right-click here only opens the settings, whereas on the SET button it switches
            // them open or closed.
            if (ImGui::IsMouseClicked(1)) console.settingsOpen = true;
        }
        ImGui::PopID();
        // Also runs after the last toggle, which keeps the SET button on the same row.
        ImGui::SameLine();
    }
    // The symbol font is not loaded in this build, so the settings button is labelled in letters.
    if (statusToggleButton("SET", console.settingsOpen)) console.settingsOpen = !console.settingsOpen;
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("Drafting Settings (DSETTINGS): polar angles, tracking, dynamic input, selection, function keys");
        if (ImGui::IsMouseClicked(1)) console.settingsOpen = !console.settingsOpen;
    }
}

}  // namespace zelt
