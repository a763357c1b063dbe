// The controller buttons window: names, defaults and the drawing.
#include "ui/controller_buttons.h"

#include "ui/panel_window.h"
#include "ui/property_rows.h"

#include <imgui.h>

namespace zelt::ui {

// A name's position in the table is the code stored in the bindings, so inserting one in the
// middle would give existing bindings another name. Codes outside the table read as "-  none  -".
const char* controllerActionName(int code)
{
    static const char* const names[kControllerActions] = {
        "-  none  -",   "Place point", "Undo",         "Clear all",           "Open menu",      "Next tool",
        "Next colour",  "Reset view",  "Cycle snap",   "(unused)",            "Toggle Cont. Drawing",
        "Cancel drawing", "Redo",      "Toggle ortho", "Toggle work plane",   "Select line",    "Close polygon",
        "Cycle layer",  "Select connected", "Clear selection", "Recenter"};
    return code >= 0 && code < kControllerActions ? names[code] : names[0];
}

// Indexes 0 to 5 are the left controller and those from 6 the right: 10 is right[4], "A button".
// The tap and hold bindings use the same numbering.
const char* controllerButtonName(int index)
{
    static const char* const left[6] = {"Trigger", "Grip", "Thumbstick", "Menu", "X button", "Y button"};
    static const char* const right[6] = {"Trigger", "Grip", "Thumbstick", "Menu", "A button", "B button"};
    if (index < 0 || index >= kControllerButtons) return "";
    return index < 6 ? left[index] : right[index - 6];
}

// The numbers 1 to 3 match the entries of the window's "Controller kind" list; anything outside
// the table reads as "none detected".
const char* controllerModelName(int model)
{
    static const char* const names[] = {"none detected", "Windows Mixed Reality", "HP Reverb G2", "Meta Quest Touch"};
    return model >= 0 && model <= 3 ? names[model] : names[0];
}

// Clears every binding first, so the buttons not named below, the whole left controller among
// them, end with no action.
void resetControllerDefaults(Bindings& tap, Bindings& hold)
{
    for (int i = 0; i < kControllerButtons; ++i) {
        tap[std::size_t(i)].store(0);
        hold[std::size_t(i)].store(0);
    }
    // Indexes in the right half of the numbering, 6 plus the place in that controller's name list.
    const int trigger = 6, grip = 7, stick = 8, a = 10, b = 11;
    // By the action table: the trigger places a point, the grip opens the menu on tap and
    // recenters on hold, the stick selects a line or what is connected, A cancels the drawing and
    // B toggles continuous drawing.
    tap[trigger].store(1);
    tap[grip].store(4);
    hold[grip].store(20);
    tap[stick].store(15);
    hold[stick].store(18);
    tap[a].store(11);
    tap[b].store(10);
}

// Finds the model whose placement is edited: the user's choice first, then the detected model,
// then 2. So (1, 3) gives 1, (0, 3) gives 3 and (0, 0) gives 2.
int controllerModelEdited(int choice, int detected)
{
    if (choice >= 1 && choice <= 3) return choice;
    return detected >= 1 && detected <= 3 ? detected : 2;
}

std::string controllerKindNote(int choice, int detected)
{
    if (choice != 0) return "";
    // Names the model controllerModelEdited falls back to, so the two must be changed together.
    if (detected == 0) return "(none detected yet: HP Reverb G2)";
    return controllerModelName(detected);
}

namespace {

// Returns true in the frame an action is picked, even if it is the one already bound.
bool actionCombo(const char* id, std::atomic<std::int32_t>& binding)
{
    // Read once, so the closed label and the highlighted row agree even if the binding changes
    // elsewhere during the drawing.
    int code = binding.load();
    ImGui::SetNextItemWidth(-1);
    if (!reportedBeginCombo(id, controllerActionName(code))) return false;
    bool changed = false;
    for (int c = 0; c < kControllerActions; ++c)
        if (ImGui::Selectable(controllerActionName(c), c == code)) {
            binding.exchange(c);
            changed = true;
        }
    ImGui::EndCombo();
    return changed;
}

// Draws the six buttons from first, which is 0 or 6. The row number serves as button index,
// binding index and ImGui ID alike. h.tap and h.hold are dereferenced unchecked, so the caller
// must test them.
void bindingsTable(const char* title, int first, const ControllerButtonsHooks& h)
{
    ImGui::Separator();
    ImGui::TextUnformatted(title);
    if (!ImGui::BeginTable(title, 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) return;
    ImGui::TableSetupColumn("Button", ImGuiTableColumnFlags_WidthFixed, 110);
    ImGui::TableSetupColumn("On tap", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("On hold", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    for (int i = first; i < first + 6; ++i) {
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted(controllerButtonName(i));
        // The Quest's right-hand menu button is the system's own.
        const bool questMenu = i == 9 && h.detectedModel == 3;
        // Refers to the name just drawn, and comes before BeginDisabled because disabled items do
        // not report hovering by default.
        if (questMenu && ImGui::IsItemHovered())
            ImGui::SetTooltip("Not on these controllers: the Quest's right-hand button is the Meta button.");
        if (questMenu) ImGui::BeginDisabled();
        ImGui::TableSetColumnIndex(1);
        actionCombo("##p_On tap", (*h.tap)[std::size_t(i)]);
        ImGui::TableSetColumnIndex(2);
        actionCombo("##p_On hold", (*h.hold)[std::size_t(i)]);
        // Uses the same constant as BeginDisabled, so the pair stays balanced.
        if (questMenu) ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::EndTable();
}

}  // namespace

void ControllerButtonsWindow::draw(const ControllerButtonsHooks& h)
{
    if (!shown) return;
    centerNextWindow(false);
    ImGui::SetNextWindowSize(ImVec2(600, 640), ImGuiCond_FirstUseEver);
    if (!beginPanel("Controller buttons", &shown)) {
        // Needed on this path too: endPanel pairs with beginPanel even when that returns false.
        endPanel();
        return;
    }
    ImGui::TextWrapped("Pick what each button does. \"On tap\" fires on a quick press; \"On hold\" fires after holding "
                       "it about half a second.");
    // The button is the first operand so that it is drawn even when the hooks are null; the click
    // then does nothing.
    if (ImGui::Button("Reset to defaults") && h.tap && h.hold) resetControllerDefaults(*h.tap, *h.hold);
    ImGui::SameLine();
    if (ImGui::Button("Save config...") && h.save) h.save();
    ImGui::SameLine();
    if (ImGui::Button("Load config...") && h.load) h.load();
    if (!message.empty()) ImGui::TextDisabled("%s", message.c_str());
    ImGui::Spacing();

    ImGui::SetNextItemWidth(180);
    // deadZone is the window's own value; it reaches the shared one only in a frame where the
    // slider changes it.
    if (sliderFloatScrub("Joystick dead zone", &deadZone, 0.0f, 0.5f, "%.2f", ImGuiSliderFlags_AlwaysClamp) &&
        h.sharedDeadZone)
        h.sharedDeadZone->exchange(deadZone);
    ImGui::SameLine();
    helpMarker("Ignore small thumbstick movements below this magnitude. Raise it if stick drift makes the view creep "
               "on its own. 0 = off.");

    ImGui::Separator();
    ImGui::TextUnformatted("Pointer and wrist HUD");
    static const char* const kinds[] = {"The controllers in use", "Windows Mixed Reality", "HP Reverb G2",
                                        "Meta Quest Touch"};
    ImGui::SetNextItemWidth(240);
    reportedCombo("Controller kind", &kindChoice, kinds, 4);
    const std::string note = controllerKindNote(kindChoice, h.detectedModel);
    if (!note.empty()) {
        ImGui::SameLine();
        ImGui::TextDisabled("%s", note.c_str());
    }
    // Choice 0 follows the detected controller, yet the sliders need one definite model to edit.
    const int model = controllerModelEdited(kindChoice, h.detectedModel);
    if (h.placement) {
        const ControllerPlacement p = h.placement(model);
        // Gives each model its own slider IDs, so a slider being dragged or typed into does not
        // carry over when the model changes.
        ImGui::PushID(model);
        const struct {
            const char* label;
            std::atomic<float>* value;
            float min, max;
            const char* format;
            const char* help;
        } rows[] = {
            {"Pointer tilt", p.rayTilt, -60, 60, "%.0f deg",
             "Tilts the pointer (the aim line, the reeled cursor, what the right hand points at) down (+) or up (-) "
             "from where the controller says it points. Set it so the line leaves the controller the way you aim."},
            {"Wrist HUD tilt", p.hudTilt, -120, 60, "%.0f deg",
             "How far the chips on the left controller lean back toward your face. -50 is the Reverb G2's."},
            {"Wrist HUD up", p.hudUp, -0.1f, 0.2f, "%.3f m", "The chips' height above the left hand."},
            {"Wrist HUD forward", p.hudForward, -0.1f, 0.2f, "%.3f m", "How far ahead of the left hand the chips sit."},
        };
        for (const auto& r : rows) {
            // A null pointer marks a setting that is not offered, and its row is left out.
            if (!r.value) continue;
            // The slider works on a copy and writes back only on a change, so a value set
            // elsewhere shows up in the next frame.
            float v = r.value->load();
            ImGui::SetNextItemWidth(240);
            if (sliderFloatScrub(r.label, &v, r.min, r.max, r.format, ImGuiSliderFlags_AlwaysClamp)) r.value->exchange(v);
            ImGui::SameLine();
            helpMarker(r.help);
        }
        // Writes the same four values whichever model is being edited, through the pointers for
        // that model alone.
        if (ImGui::SmallButton("Reset these four")) {
            if (p.rayTilt) p.rayTilt->exchange(0.0f);
            if (p.hudTilt) p.hudTilt->exchange(-50.0f);
            if (p.hudUp) p.hudUp->exchange(0.05f);
            if (p.hudForward) p.hudForward->exchange(0.04f);
        }
        ImGui::PopID();
    }
    ImGui::TextDisabled("Live while VR runs; kept with the project (and in a saved config).");
    ImGui::Spacing();
    // Both arrays must be present, since bindingsTable reads from the two of them in each row.
    if (h.tap && h.hold) {
        bindingsTable("Right controller", 6, h);
        ImGui::Spacing();
        bindingsTable("Left controller", 0, h);
    }
    endPanel();
}

}  // namespace zelt::ui
