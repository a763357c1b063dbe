/*
 * Draws icon controls for list rows on top of invisible buttons, so the library handles the input
 * and the shapes go straight to the window's draw list. Each control makes its button, settles the
 * new state, reports itself to the item hooks and then paints. The eyes share one paint state,
 * through which a press on one eye reaches the others during a drag.
 */
#include "ui/row_toggles.h"

#include <imgui_internal.h>

namespace zelt::ui::rows {
namespace {

// The eye paint of the present drag: on while the press that began it is held.
struct EyePaint {
    bool active = false;
    bool value = false;
} paint;

// Lays out a square button of frame height and returns its rectangle. pressed is true in the frame
// the mouse goes down, not on release. The hover flag matters for painting: the eye that began the
// drag stays the active item and would otherwise block hovering on the others.
ImRect iconBox(const char* id, bool* pressed, bool* hovered)
{
    const float h = ImGui::GetFrameHeight();
    ImGui::InvisibleButton(id, ImVec2(h, h));
    *pressed = ImGui::IsItemActivated();
    *hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void registerToggle(const char* id, bool checked)
{
    // The hook macro reads a variable named g. It reports the last item, so no other item may come
    // between iconBox and this call.
    ImGuiContext& g = *GImGui;
    IMGUI_TEST_ENGINE_ITEM_INFO(g.LastItemData.ID, id,
                                g.LastItemData.StatusFlags | ImGuiItemStatusFlags_Checkable |
                                    (checked ? ImGuiItemStatusFlags_Checked : 0));
    (void)g;
    (void)id;
    (void)checked;
}

ImU32 iconColour(bool hovered)
{
    return ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_TextDisabled);
}

}  // namespace

int eyeToggle(const char* id, bool* shown)
{
    // The first eye drawn after the release ends the drag, before its own hover could be painted.
    if (paint.active && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) paint.active = false;
    bool pressed = false, hovered = false;
    const ImRect r = iconBox(id, &pressed, &hovered);
    int result = EyeNone;
    if (pressed) {
        if (ImGui::GetIO().KeyAlt) {
            result = EyeAltClicked;
        } else {
            *shown = !*shown;
            // The new value is kept, so a drag that began by hiding one eye hides the rest.
            // Alt+click never gets here and starts no drag.
            paint = {true, *shown};
            result = EyeClicked;
        }
    } else if (paint.active && hovered && *shown != paint.value) {
        *shown = paint.value;
        result = EyePainted;
    }
    // Reported after the change, so the hooks see the new state in the same frame.
    registerToggle(id, *shown);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 c = r.GetCenter();
    const float w = r.GetWidth() * 0.36f, hh = r.GetHeight() * 0.2f;
    const ImU32 col = iconColour(hovered);
    if (*shown) {
        // Screen y grows downwards: the arc centred below the eye forms the upper lid, and the one
        // centred above forms the lower. A hidden eye keeps the lower lid alone.
        dl->PathArcTo(ImVec2(c.x, c.y + hh * 1.6f), w * 1.25f, -IM_PI * 0.78f, -IM_PI * 0.22f, 10);
        dl->PathArcTo(ImVec2(c.x, c.y - hh * 1.6f), w * 1.25f, IM_PI * 0.22f, IM_PI * 0.78f, 10);
        dl->PathStroke(col, ImDrawFlags_Closed, 1.3f);
        dl->AddCircleFilled(c, hh * 0.85f, col, 10);
    } else {
        dl->PathArcTo(ImVec2(c.x, c.y - hh * 1.6f), w * 1.25f, IM_PI * 0.22f, IM_PI * 0.78f, 10);
        dl->PathStroke(col, 0, 1.3f);
    }
    return result;
}

bool padlockButton(const char* id, bool* locked)
{
    bool pressed = false, hovered = false;
    const ImRect r = iconBox(id, &pressed, &hovered);
    if (pressed) *locked = !*locked;
    registerToggle(id, *locked);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float h = r.GetHeight();
    const ImVec2 bodyMin(r.Min.x + h * 0.25f, r.Min.y + h * 0.48f), bodyMax(r.Min.x + h * 0.75f, r.Min.y + h * 0.82f);
    const ImU32 col = *locked ? ImGui::GetColorU32(ImGuiCol_Text) : iconColour(hovered);
    dl->AddRectFilled(bodyMin, bodyMax, col, 1.5f);
    // An open padlock has its shackle moved right by 0.12 of the height: at 20 pixels its centre
    // goes from 10 to 12.4.
    const float shackleX = *locked ? r.Min.x + h * 0.5f : r.Min.x + h * 0.62f;
    dl->PathArcTo(ImVec2(shackleX, r.Min.y + h * 0.42f), h * 0.16f, IM_PI, 2.0f * IM_PI, 8);
    dl->PathStroke(col, 0, 1.5f);
    return pressed;
}

bool dragGrip(const char* id)
{
    const float h = ImGui::GetFrameHeight();
    // What follows only draws, so this button is still the last item when the caller makes it a
    // drag source.
    ImGui::InvisibleButton(id, ImVec2(h * 0.45f, h));
    const bool hovered = ImGui::IsItemHovered();
    ImGuiContext& g = *GImGui;
    IMGUI_TEST_ENGINE_ITEM_INFO(g.LastItemData.ID, id, g.LastItemData.StatusFlags);
    (void)g;
    const ImVec2 m = ImGui::GetItemRectMin();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            dl->AddCircleFilled(ImVec2(m.x + h * (0.12f + 0.2f * float(col)), m.y + h * (0.3f + 0.2f * float(row))),
                                h * 0.05f + 0.6f, iconColour(hovered), 6);
    return hovered;
}

void itemTooltip(const char* text)
{
    // The text goes through "%s", so a percent sign in it is shown as it stands.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

}  // namespace zelt::ui::rows
