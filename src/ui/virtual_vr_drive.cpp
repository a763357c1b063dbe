/*
 * Lets the user steer a simulated headset with ImGui controls that write straight into atomic
 * fields of VrShared. Each frame the controls read their value back from those fields, so no state
 * is kept here and a change made elsewhere shows up too. Sliders and sticks store only when
 * edited, whereas the buttons store their state on every frame drawn.
 */
#include "scene/vr_shared.h"
#include "ui/virtual_vr_drive.h"

#include <imgui.h>

#include <algorithm>

namespace zelt::ui {
namespace {

void sliderInto(const char* label, std::atomic<float>& field, float lo, float hi, const char* format)
{
    float v = field.load();
    // Typing a number into an ImGui slider with Ctrl+click can go past its ends, hence the clamp
    // before storing.
    if (ImGui::SliderFloat(label, &v, lo, hi, format)) field.store(std::clamp(v, lo, hi));
}

void stickInto(const char* label, const char* centre, std::array<std::atomic<float>, 2>& stick)
{
    float v[2] = {stick[0].load(), stick[1].load()};
    if (ImGui::SliderFloat2(label, v, -1.0f, 1.0f, "%.2f")) {
        stick[0].store(std::clamp(v[0], -1.0f, 1.0f));
        stick[1].store(std::clamp(v[1], -1.0f, 1.0f));
    }
    ImGui::SameLine();
    // Recentres both axes. Both stick rows show "0" here, and the part after ## in the label keeps
    // their ImGui ids apart.
    if (ImGui::SmallButton(centre)) {
        stick[0].store(0);
        stick[1].store(0);
    }
}

// A button that holds its field set while the mouse holds it down.
void holdButton(const char* label, std::atomic<std::uint8_t>& field)
{
    ImGui::Button(label);
    // Stored each frame rather than on a click, so letting go of the mouse writes the 0 that ends
    // the press.
    field.store(ImGui::IsItemActive() ? 1 : 0);
}

}  // namespace

void drawVirtualVrDrive(VrShared& shared)
{
    // While the header is collapsed nothing is stored, so the fields keep their last values.
    if (!ImGui::CollapsingHeader("Virtual VR drive", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::PushItemWidth(220);
    sliderInto("Head yaw", shared.virtualHeadYaw, -720.0f, 720.0f, "%.0f deg");
    sliderInto("Head pitch", shared.virtualHeadPitch, -89.0f, 89.0f, "%.0f deg");
    sliderInto("Right-hand aim yaw", shared.virtualAimYaw, -90.0f, 90.0f, "%.0f deg");
    sliderInto("Right-hand aim pitch", shared.virtualAimPitch, -90.0f, 90.0f, "%.0f deg");
    stickInto("Fly (left stick)", "0##flyCentre", shared.virtualLeftStick);
    stickInto("Turn (right stick)", "0##turnCentre", shared.virtualRightStick);
    sliderInto("Trigger L", shared.virtualTriggerLeft, 0.0f, 1.0f, "%.2f");
    sliderInto("Trigger R", shared.virtualTriggerRight, 0.0f, 1.0f, "%.2f");
    sliderInto("Grip L", shared.virtualGripLeft, 0.0f, 1.0f, "%.2f");
    sliderInto("Grip R", shared.virtualGripRight, 0.0f, 1.0f, "%.2f");
    ImGui::PopItemWidth();
    holdButton("Menu", shared.virtualMenu);
    ImGui::SameLine();
    holdButton("StickClick R", shared.virtualStickClickRight);
    ImGui::SameLine();
    holdButton("X##vvxl", shared.virtualFaceALeft);
    ImGui::SameLine();
    holdButton("A##vvar", shared.virtualFaceARight);
    ImGui::SameLine();
    holdButton("Y##vvyl", shared.virtualFaceBLeft);
    ImGui::SameLine();
    holdButton("B##vvbr", shared.virtualFaceBRight);
}

}  // namespace zelt::ui
