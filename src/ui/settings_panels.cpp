/*
 * Draws two settings panels, one for controls and one for diagnostic and appearance options, in
 * which each row edits live state directly. Values in the shared state are atomics, so number rows
 * load a copy, let ImGui edit it and store it back only when the widget reports a change.
 * Navigation options, font scales and skin sizes are plain variables that the widgets change in
 * place. Work that belongs elsewhere, such as opening another window or saving the drafting
 * settings, goes through hooks that are tested before use because they may be empty.
 */
#include "ui/shared_setting_rows.h"
#include "ui/settings_panels.h"

#include "cad/cad_console.h"
#include "ui/row_toggles.h"
#include "ui/property_rows.h"
#include "ui/skin.h"
#include "scene/vr_shared.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace zelt::ui {
namespace {

// Must directly follow the widget it explains: SameLine puts the marker on that widget's row, and
// the tooltip belongs to the marker, not to the widget.
void help(const char* text)
{
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    rows::itemTooltip(text);
}

void titledSeparator(const char* title)
{
    ImGui::Separator();
    ImGui::TextDisabled("%s", title);
}

}  // namespace

ControlsPanel::ControlsPanel(VrShared& shared, CadConsole& console) : shared_(shared), console_(console) {}

// Keeps orbit and pan on different buttons by swapping. With orbit on 0 and pan on 1, choosing 1
// for orbit first gives pan the old 0 and then sets orbit to 1.
void ControlsPanel::chooseButton(bool orbit, int button)
{
    std::atomic<std::int32_t>& mine = orbit ? shared_.spec2dOrbitBtn : shared_.spec2dPanBtn;
    std::atomic<std::int32_t>& other = orbit ? shared_.spec2dPanBtn : shared_.spec2dOrbitBtn;
    // Both stored values are clamped before use, so an out-of-range number is neither handed to
    // the other action nor missed in the comparison: a stored 7 counts as 2.
    const int old = std::clamp(int(mine.load()), 0, 2);
    if (std::clamp(int(other.load()), 0, 2) == button) other.store(old);
    mine.store(button);
}

void ControlsPanel::draw()
{
    sharedFlagBox("Show wrist HUD", shared_.hudVisible);
    help("The floating chip panel on the left wrist. Turn it off if you prefer the Y-button radial menu (which "
         "carries the same options), for a cleaner view.");
    ImGui::Spacing();
    // An empty hook disables the button, and a disabled button never reports a click, so the call
    // below needs no test of its own.
    ImGui::BeginDisabled(!openControllerButtons);  // until the controller buttons window exists
    if (ImGui::Button("Configure button actions...", ImVec2(-1, 0))) openControllerButtons();
    ImGui::EndDisabled();
    help("X = snap radial, Y = HUD-options radial. Right grip: tap = menu, hold = recenter.");

    titledSeparator("Desktop mouse");
    // The three checkboxes gather into one flag, so the settings are saved at most once per frame.
    // The later ones use |=, which still evaluates its right side, so they are drawn whatever the
    // earlier result was.
    bool changed = ImGui::Checkbox("Blender navigation", &console_.blenderNav);
    help("Middle-drag orbits, Shift+middle-drag pans, Ctrl+middle-drag zooms, and a left-drag draws a selection box "
         "(Shift adds, Ctrl takes away). The wheel zooms as always. The buttons below are then not used.");
    // Tested after the checkbox, so the extra row appears in the same frame as the click. Hiding
    // the row does not reset emulate3.
    if (console_.blenderNav) {
        ImGui::Indent();
        changed |= ImGui::Checkbox("Emulate 3-button mouse", &console_.emulate3);
        help("Alt+left-drag stands in for the middle button (Alt+Shift pans, Alt+Ctrl zooms): for a laptop's "
             "touchpad.");
        ImGui::Unindent();
    }
    changed |= ImGui::Checkbox("Blender keymap", &console_.blenderKeys);
    help("F3 searches every command and action, F9 adjusts the last move / rotate / scale / extrude, Ctrl+Numpad 1 / "
         "3 / 7 / 9 look from the opposite side and the panel keys become Alt+Numpad. R turns about the view. The "
         "other Blender keys -- S, the numpad views, the Z / Shift+S / ` / . / , pies, Alt+Z, Shift+R, "
         "Shift+right-click -- work either way.");
    if (changed && saveDraftingSettings) saveDraftingSettings();

    const char* buttons[] = {"Left", "Right", "Middle"};
    // The combos stay visible but cannot be changed while Blender navigation is on, and the stored
    // buttons are kept for when it is turned off.
    ImGui::BeginDisabled(console_.blenderNav);
    for (bool orbit : {true, false}) {
        ImGui::TextUnformatted(orbit ? "Orbit button" : "Pan button");
        ImGui::SameLine(140);
        // The value indexes the three names above, whose order matches ImGui's mouse button
        // numbers: 0 left, 1 right, 2 middle.
        int value = std::clamp(int((orbit ? shared_.spec2dOrbitBtn : shared_.spec2dPanBtn).load()), 0, 2);
        ImGui::SetNextItemWidth(-1);
        // Goes through chooseButton instead of storing directly, since a plain store could leave
        // both actions on one button. When orbit is changed, the pan row drawn next already shows
        // the swapped value.
        if (reportedCombo(orbit ? "##p_Orbit button" : "##p_Pan button", &value, buttons, 3)) chooseButton(orbit, value);
    }
    ImGui::EndDisabled();
    help("Which mouse button drags to orbit the 2D view and which drags to pan. Picking the same button for both "
         "swaps them. With Right on either, the context menu opens on a clean right-click (no drag).");
    sharedFlagBox("Sticky selections", shared_.spec2dStickySel);
    help("Every pick ADDS to the selection instead of replacing it, without holding the add modifier. CTRL still "
         "REMOVES, and the explicit clear commands (Esc, Shift+X for points, the Clear buttons) are unaffected.");

    titledSeparator("Locomotion");
    float accel = shared_.moveAccel.load();
    // AlwaysClamp also holds values typed after Ctrl+click to the range; by default ImGui limits
    // only dragging.
    if (ImGui::DragFloat("Move acceleration", &accel, 0.02f, 0.0f, 5.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp))
        shared_.moveAccel.store(accel);
    help("How quickly the fly speed ramps up while you hold the thumbstick. 0 = constant speed; higher reaches top "
         "speed sooner.\n\nThe speed it ramps TOWARDS is 'Move speed (VR)', on the View VR tab.");

    titledSeparator("Smooth motion");
    sharedFlagBox("Smooth controller motion", shared_.smoothMotion);
    help("Averages the last N controller poses (position + orientation) to steady a shaky hand. Higher N = smoother "
         "but more lag.");
    // The flag is read again after its checkbox, so the sample count shows or hides in the same
    // frame.
    if (shared_.smoothMotion.load()) {
        ImGui::TextUnformatted("Samples");
        ImGui::SameLine(140);
        int n = shared_.smoothSamples.load();
        ImGui::SetNextItemWidth(-1);
        if (ImGui::SliderInt("##p_Samples", &n, 1, 32, "%d", ImGuiSliderFlags_AlwaysClamp)) shared_.smoothSamples.store(n);
    }
}

DebugOptionsPanel::DebugOptionsPanel(VrShared& shared) : shared_(shared) {}

void DebugOptionsPanel::draw()
{
    ImGui::TextDisabled("Diagnostic previews -- no effect on the data.");
    ImGui::Separator();
    // The button comes first in the condition, so it is drawn even without a hook; a click then
    // does nothing.
    if (ImGui::Button("GUI colours...##guicol", ImVec2(-1, 0)) && openGuiColours) openGuiColours();
    help("Edit every colour the GUI draws with. Changes show at once and are kept in zelta_colors.txt beside the exe, "
         "so they survive a restart and a skin switch. Each row resets on its own, or all at once.");
    ImGui::Separator();

    sharedFlagBox("Preview follow-headset cull cube", shared_.spec2dDbgCube);
    help("Draw the cull cube used by 'Follow headset' (View 3D) as an orange wireframe in the Spectator 3D view.");
    float angle = shared_.spec2dCubeAngle.load();
    if (ImGui::DragFloat("Cube angle", &angle, 0.5f, -180.0f, 180.0f, "%.0f deg", ImGuiSliderFlags_AlwaysClamp))
        shared_.spec2dCubeAngle.store(angle);
    help("Roll the cull cube around its headset->camera diagonal. 0 keeps a face edge levelled to the world up axis; "
         "the default is 60.");
    // An exact comparison is enough, because 60 has an exact float value and the reset stores that
    // same constant.
    if (shared_.spec2dCubeAngle.load() != 60.0f) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Reset##cubeang")) shared_.spec2dCubeAngle.store(60.0f);
    }
    ImGui::Separator();
    sharedFlagBox("Pivot gizmo scale cubes", shared_.spec2dPivotScale);
    help("Show the scale cubes past the arrow tips of an armed cloud pivot gizmo, so a drag scales the cloud. Off by "
         "default: scaling a scan is rarely wanted and the cubes are easy to grab by mistake.");
    // Edited in place as a plain flag, without a store or a save call on change.
    ImGui::Checkbox("Ctrl / Shift drag moves the cloud", &cloudDragMoves);
    help("The old mouse move of the selected cloud in the 3D view. Off by default: a cloud moves through its pivot "
         "gizmo, so a Ctrl+drag can never displace a scan by accident. Not saved -- off again at the next start.");
    ImGui::Separator();
    sharedFlagBox("VR highlight effects", shared_.ptSelVrEffects);
    help("Animate the VR selected-points highlight (cyan<->white pulse). Off by default -- the highlight is drawn as "
         "a static, smaller cyan overlay.");
    ImGui::Separator();
    sharedFlagBox("Selected-face hatch overlay", shared_.spec2dFaceHatch);
    help("Draw a cyan hatch pattern inside a face while all of its lines are selected (in the 2D view), so a "
         "selected solid reads at a glance.");
    // Follows the checkbox above in the same frame. The hatch values remain visible and keep their
    // settings while the overlay is off.
    ImGui::BeginDisabled(!shared_.spec2dFaceHatch.load());
    // ImGui needs a plain float to write to, so the atomic is edited through a copy. The clamp
    // before the store repeats the widget's limits: a spacing of 100 would be stored as 60.
    auto drag = [](const char* label, std::atomic<float>& v, float speed, float lo, float hi, const char* fmt) {
        float x = v.load();
        if (ImGui::DragFloat(label, &x, speed, lo, hi, fmt, ImGuiSliderFlags_AlwaysClamp)) v.store(std::clamp(x, lo, hi));
    };
    drag("Hatch spacing", shared_.spec2dHatchSpacing, 0.5f, 4.0f, 60.0f, "%.0f px");
    drag("Hatch angle", shared_.spec2dHatchAngle, 1.0f, 0.0f, 180.0f, "%.0f deg");
    drag("Hatch thickness", shared_.spec2dHatchThick, 0.1f, 0.5f, 6.0f, "%.1f px");
    ImGui::EndDisabled();
    ImGui::Separator();

    ImGuiIO& io = ImGui::GetIO();
    // Writes straight into ImGui's own scale, so the row resizes along with the rest of the text
    // while it is dragged.
    if (ImGui::DragFloat("GUI font size", &io.FontGlobalScale, 0.02f, 0.6f, 2.5f, "x%.2f", ImGuiSliderFlags_AlwaysClamp))
        io.FontGlobalScale = std::clamp(io.FontGlobalScale, 0.6f, 2.5f);
    help("Scale the whole GUI text up or down. 1.00 is the default; the bitmap font is scaled, so very large sizes "
         "soften slightly.");
    // Held by reference, so edits to the two heading sizes and the reset below change the live
    // skin, not a copy.
    SkinState& skin = skinState();
    if (ImGui::DragFloat("Title font size", &skin.titleScale, 0.01f, 0.8f, 3.0f, "x%.2f", ImGuiSliderFlags_AlwaysClamp))
        skin.titleScale = std::clamp(skin.titleScale, 0.8f, 3.0f);
    help("Size of the WINDOW titles (panel title bars and docked tabs), as a multiple of the body text. 1.20 is the "
         "default.");
    if (ImGui::DragFloat("Section title size", &skin.cardScale, 0.01f, 0.8f, 3.0f, "x%.2f", ImGuiSliderFlags_AlwaysClamp))
        skin.cardScale = std::clamp(skin.cardScale, 0.8f, 3.0f);
    help("Size of the SECTION headers inside the panels (the coloured collapsing bars), as a multiple of the body "
         "text. 1.30 is the default.");
    // ImGui cannot tell that this variable changed, so its ini settings are marked dirty by hand;
    // it then writes them after its usual delay.
    if (ImGui::DragFloat("Section animation", &sectionAnimationMs, 1.0f, 0.0f, 1000.0f, "%.0f ms",
                         ImGuiSliderFlags_AlwaysClamp))
        ImGui::MarkIniSettingsDirty();
    help("How long a section takes to open or close. 60 ms is the default; 0 opens and closes them at once.");
    // Restores only the two heading sizes; the GUI font size and the section animation time keep
    // their values.
    if (ImGui::SmallButton("Reset heading sizes")) {
        skin.titleScale = 1.2f;
        skin.cardScale = 1.3f;
    }
}

}  // namespace zelt::ui
