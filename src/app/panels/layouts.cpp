// Saved layouts of the panel host: the list in "zelta_layouts.txt", saving the present arrangement and bringing
// one back (its UI settings text is loaded before the second frame from now, never inside a frame).
#include "app/app.h"
#include "app/panels/host.h"
#include "scene/vr_shared.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

namespace zelt {

void PanelHost::loadLayouts()
{
    layouts = ui::loadLayouts(layoutsPath);
}

bool PanelHost::saveLayouts()
{
    std::string error;
    if (ui::saveLayouts(layoutsPath, layouts, error)) return true;
    std::fprintf(stderr, "[ui] %s\n", error.c_str());
    app.shared.setStatus(error);
    return false;
}

void PanelHost::saveLayout(const std::string& name)
{
    ui::SavedLayout record;
    if (ImGui::GetCurrentContext()) {
        std::size_t size = 0;
        const char* ini = ImGui::SaveIniSettingsToMemory(&size);
        if (ini) record.ini.assign(ini, size);
    }
    record.panels = panelFlagsString();
    record.views = 1;
    if (!ui::storeLayout(layouts, name, std::move(record))) return;
    saveLayouts();
    app.shared.setStatus("Layout \"" + layouts.layouts[std::size_t(layouts.current)].name + "\" saved");
}

void PanelHost::applyLayout(int index)
{
    if (index < 0 || std::size_t(index) >= layouts.layouts.size()) return;
    const ui::SavedLayout& layout = layouts.layouts[std::size_t(index)];
    if (!layout.ini.empty()) {
        pendingLayoutIni = layout.ini;
        layoutCountdown = 2;
    }
    if (!layout.panels.empty()) applyPanelFlags(layout.panels, true);
    layouts.current = index;
    saveLayouts();
    app.shared.setStatus("Layout \"" + layout.name + "\" applied");
}

void PanelHost::parseDockingIni(const std::string& text) { dockLines = ui::selectedDockTabs(text); }

void PanelHost::reselectDockTabs()
{
    // Tab bars that appear while a layout settles show their first tab; the layout's own choice wins again.
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    bool any = false;
    for (const std::string& panel : dockLines) {
        if (!panelShown(panel) || !dock.layout().select(panel)) continue;
        any = true;
        const ui::DockSpace::TabState tab = dock.tabState(panel);
        ImGuiWindow* window = ctx ? ImGui::FindWindowByName(tab.windowName.c_str()) : nullptr;
        if (window && ctx->NavWindow && ctx->NavWindow->RootWindow == window) dock.focusPanel(panel);
    }
    if (any) dock.reselectTabs();
}

}  // namespace zelt
