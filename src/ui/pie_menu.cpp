// Pie menus: direction picking, the open/close rules and the drawing.
#include "ui/pie_menu.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace zelt::ui {

int pieHoveredItem(ImVec2 d, int itemCount)
{
    const int n = std::min(itemCount, int(kPieSlotAngles.size()));
    // Written as a negated "greater than" so that a NaN offset also gives -1. A distance of
    // exactly 22 pixels still chooses nothing.
    if (n <= 0 || !(std::sqrt(d.x * d.x + d.y * d.y) > kPieDeadZone)) return -1;
    float a = std::atan2(d.y, d.x) * 180.0f / 3.14159265358979f;
    // atan2 gives -180 to 180 while the slots use 0 to 360. Screen y grows downwards, so an offset
    // of (0, -50) gives -90, becomes 270 and picks item 3, up.
    if (a < 0) a += 360.0f;
    int best = -1;
    float bestDistance = 1e9f;
    for (int i = 0; i < n; ++i) {
        const float diff = std::fabs(a - kPieSlotAngles[std::size_t(i)]);
        // Takes the shorter way round the circle: 350 degrees lies 10 from the slot at 0, not 350.
        const float distance = std::min(diff, 360.0f - diff);
        // A direction between two slots (to within rounding) stays with the earlier item.
        if (distance < bestDistance - 1e-3f) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

PieOutcome pieOutcome(const PieInput& in)
{
    PieOutcome out = PieOutcome::StayOpen;
    // Later tests override earlier ones, so Esc or a right click in the same frame as a left click
    // closes the pie. Choose can also come while the mouse is in the dead zone; the caller has to
    // expect item -1.
    if (in.leftClick) out = PieOutcome::Choose;
    if (in.keyReleased && in.secondsOpen > kPieHoldSeconds) out = PieOutcome::Choose;
    if (in.escape || in.rightClick) out = PieOutcome::Close;
    return out;
}

int drawPieWindow(const char* title, const std::vector<PieItem>& items, ImVec2 centre)
{
    // The pie covers the main viewport; panels never leave it here.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // ImGui takes the border size at Begin, so the style is pushed before it and can be popped
    // straight after.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##pie", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar();
    // Repeated with every call so that no panel clicked or opened meanwhile covers the pie.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::SetWindowFocus();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const int hovered = pieHoveredItem(ImVec2(mouse.x - centre.x, mouse.y - centre.y), int(items.size()));

    dl->AddCircleFilled(centre, 20, IM_COL32(25, 28, 34, 200), 32);
    dl->AddCircle(centre, 20, IM_COL32(150, 160, 180, 220), 32, 2);
    if (hovered >= 0) {
        const float a = kPieSlotAngles[std::size_t(hovered)] * 3.14159265358979f / 180.0f;
        // The arc reaches 0.45 radians, about 26 degrees, to either side of the slot direction.
        dl->PathArcTo(centre, 20, a - 0.45f, a + 0.45f, 12);
        dl->PathStroke(IM_COL32(90, 170, 255, 255), 0, 4);
    }
    const ImVec2 titleSize = ImGui::CalcTextSize(title);
    dl->AddText(ImVec2(centre.x - titleSize.x / 2, centre.y - 164), IM_COL32(220, 225, 235, 255), title);
    // Entries past the eighth have no slot: they are not drawn, and pieHoveredItem cannot return
    // them.
    for (std::size_t i = 0; i < items.size() && i < kPieSlotAngles.size(); ++i) {
        const float a = kPieSlotAngles[i] * 3.14159265358979f / 180.0f;
        // Labels sit on an ellipse 120 pixels wide and 93.6 high from the centre. The 45 degree
        // entry therefore appears at about 38 degrees, which is still nearest to its own slot.
        const ImVec2 p(centre.x + 120 * std::cos(a), centre.y + 120 * 0.78f * std::sin(a));
        const std::string text = (items[i].checked ? "\xE2\x9C\x93 " : "") + items[i].label;
        const ImVec2 s = ImGui::CalcTextSize(text.c_str());
        const ImVec2 lo(p.x - s.x / 2 - 10, p.y - s.y / 2 - 5), hi(p.x + s.x / 2 + 10, p.y + s.y / 2 + 5);
        // Highlighting follows the direction of the mouse, so an entry lights up without the mouse
        // being over its box.
        const bool hot = int(i) == hovered;
        dl->AddRectFilled(lo, hi, hot ? IM_COL32(60, 110, 190, 245) : IM_COL32(38, 42, 50, 235), 6);
        dl->AddRect(lo, hi, hot ? IM_COL32(140, 190, 255, 255) : IM_COL32(85, 92, 106, 255), 6, 0, 1);
        dl->AddText(ImVec2(p.x - s.x / 2, p.y - s.y / 2), IM_COL32(240, 242, 246, 255), text.c_str());
        // The automation snapshot finds the entries by their labels.
        ImGui::SetCursorScreenPos(lo);
        // The index in the ID keeps two entries with the same label apart.
        ImGui::PushID(int(i));
        ImGui::InvisibleButton(items[i].label.c_str(), ImVec2(hi.x - lo.x, hi.y - lo.y));
        ImGui::PopID();
    }
    ImGui::End();
    return hovered;
}

}  // namespace zelt::ui
