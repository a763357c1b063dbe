// The menu of a panel's tab or title bar: close it, one section open at a time, undock it, and the dock regions
// it can move to. Panels float inside the main window here, so none can fill another screen.
#include "app/app.h"
#include "app/gpu/gpu_context.h"
#include "app/panels/host.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace zelt {

// The chrome raises menuRequested for one frame, while the popup stays open over many, so
// menuPanel keeps the panel's name between frames. OpenPopup and BeginPopup are called at the same
// level of the ID stack, as ImGui needs to match them.
void PanelHost::drawPanelMenu()
{
    ui::PanelChrome& chrome = ui::panelChrome();
    if (chrome.menuRequested) {
        chrome.menuRequested = false;
        menuPanel = chrome.menuRequestName;
        ImGui::OpenPopup("##paneltabmenu");
    }
    if (!ImGui::BeginPopup("##paneltabmenu")) return;
    const std::string name = menuPanel;
    ImGui::TextUnformatted(name.c_str());
    ImGui::Separator();
    if (ImGui::MenuItem("Close panel")) {
        setPanelShown(name, false);
        app.shared.setStatus(name + ": closed. The View menu opens it again.");
    }
    ui::itemTooltip("Hide this panel. Every panel is on the View menu, with its Ctrl+Numpad shortcut.");
    const bool collapse = ui::panelAutoCollapse(name);
    // collapse still holds the setting from before the click, so the new setting and the status
    // text both use its negation.
    if (ImGui::MenuItem("Section Auto Collapse", collapse ? "ON" : "OFF", collapse)) {
        ui::setPanelAutoCollapse(name, !collapse);
        app.shared.setStatus(name + ": Section Auto Collapse " +
                             (!collapse ? "on -- one section open at a time." : "off."));
    }
    ui::itemTooltip("ON: this panel keeps only one section open. Opening another closes the one that was open. OFF "
                    "(the default): sections open and close independently.");
    const ui::PanelPresence presence = ui::panelPresence(name.c_str());
    // A negative index means that no region holds the panel. It then matches no i in the loop
    // below, and every region is offered.
    const int region = dock.layout().regionIndexOf(name);
    // When this is false the item is greyed and reports no click, so undock() is not called.
    const bool docked = presence.exists && presence.docked && dock.layout().holdsPanel(name);
    if (ImGui::MenuItem("Undock panel", nullptr, false, docked) && dock.layout().undock(name))
        ImGui::MarkIniSettingsDirty();
    // A floating panel docks again through "Move to" below: the dock model takes no dropped windows.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ui::showTooltip("%s", docked ? "Let it float on its own. 'Move to' in this menu docks it again."
                                     : "It is floating already. 'Move to' in this menu docks it.");
    // GLFW may be asked for monitors only once it is initialised. Otherwise the count stays 0 and
    // the tooltip gives the one-screen text.
    int monitors = 0;
    if (app.gpu.glfwUp) glfwGetMonitors(&monitors);
    ImGui::MenuItem("Maximize panel in other screen", nullptr, false, false);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ui::showTooltip("%s", monitors < 2 ? "Only one screen is attached."
                                           : "Panels stay inside the ZELTA window here, so one cannot fill another "
                                             "screen.");
    ImGui::Separator();
    ImGui::TextDisabled("Move to");
    for (std::size_t i = 0; i < dock.layout().regions.size(); ++i) {
        if (int(i) == region) continue;
        // The id is copied because dock() below changes the layout that owns the region's string.
        const std::string id = dock.layout().regions[i].id;
        // The panel is selected and shown once dock() has succeeded. After a refusal nothing
        // changes and the settings are not marked for writing.
        if (ImGui::MenuItem(id.c_str()) && dock.layout().dock(name, id)) {
            dock.layout().select(name);
            setPanelShown(name, true);
            ImGui::MarkIniSettingsDirty();
        }
    }
    ImGui::EndPopup();
}

}  // namespace zelt
