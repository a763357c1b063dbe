// The rail of panel icons along the right edge while the panels float over the 3D view: its first button docks
// them back, each of the others shows, brings to the front or hides one panel.
#include "app/app.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "ui/panel_window.h"
#include "ui/skin.h"
#include "ui/tool_icons.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

namespace zelt {

void PanelsOverlay::drawOverlayRail()
{
    const bool studio = ui::skinState().skin == PanelHost::kStudioSkin;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 3));
    if (studio) {
        const float grey = ui::studioGrey(1);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(grey, grey, grey, 1));
    }
    const float frame = ImGui::GetFrameHeight();
    const float b = ui::railIconSize(frame, railIconFit);
    const bool open = ImGui::BeginViewportSideBar("##overlayRail", ImGui::GetMainViewport(), ImGuiDir_Right, b + 8,
                                                  ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                                      ImGuiWindowFlags_NoScrollWithMouse);
    if (open) {
        if (ui::toolIconButton("##overlayOff", 58, b, true, "Panels back in their docks (Shift+Tab)", false, 0))
            toggleRequest = true;
        ImGui::Separator();
        std::vector<ui::PanelRef> rows;
        app.panelHost.panelFlags(rows);
        int buttons = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ui::PanelRef& row = rows[i];
            const std::string_view name = row.name;
            if (name == "Spectator 3D" || name == "VR mirror") continue;
            ++buttons;
            ImGui::PushID(int(i));
            if (ui::toolIconButton("##p", ui::railIcon(name), b, *row.shown, row.name, false,
                                   ui::panelAccentColour(row.name))) {
                const ui::PanelPresence presence = ui::panelPresence(row.name);
                ImGuiWindow* window = ImGui::FindWindowByName(row.name);
                if (*row.shown && presence.exists && !presence.docked && window && window->Collapsed) {
                    ImGui::SetWindowCollapsed(row.name, false);
                    ImGui::SetWindowFocus(row.name);
                } else if (*row.shown && presence.exists && presence.docked && !presence.front) {
                    focusPanel(row.name);
                } else {
                    *row.shown = !*row.shown;
                    // A panel shown now has no place until it joins its group later in this frame.
                    if (*row.shown) focusAfterPlacing = row.name;
                }
            }
            ImGui::PopID();
        }
        railIconFit = ui::railIconFit(buttons, b, ImGui::GetWindowHeight(), ImGui::GetCursorPosY(), frame);
    }
    ImGui::End();
    if (studio) ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

}  // namespace zelt
