// Saved layouts of the panel host: the list in "zelta_layouts.txt", saving the present arrangement and bringing
// one back (its UI settings text is loaded before the second frame from now, never inside a frame).
#include "app/app.h"

#include <imgui.h>

#include <cstdio>

namespace zelt {

void PanelHost::loadLayouts()
{
    // The list in memory is replaced whole, so a change not yet written by saveLayouts is lost.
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
    // Without an ImGui context the settings cannot be asked for. The record then keeps an empty
    // text, which applyLayout skips.
    if (ImGui::GetCurrentContext()) {
        std::size_t size = 0;
        const char* ini = ImGui::SaveIniSettingsToMemory(&size);
        // ImGui owns the returned text, so the record takes its own copy.
        if (ini) record.ini.assign(ini, size);
    }
    record.views = 1;
    // A refusal leaves the file unwritten. After success, current must point at the stored entry,
    // as the status text reads its name through it.
    if (!ui::storeLayout(layouts, name, std::move(record))) return;
    saveLayouts();
    app.shared.setStatus("Layout \"" + layouts.layouts[std::size_t(layouts.current)].name + "\" saved");
}

void PanelHost::applyLayout(int index)
{
    if (index < 0 || std::size_t(index) >= layouts.layouts.size()) return;
    const ui::SavedLayout& layout = layouts.layouts[std::size_t(index)];
    if (!layout.ini.empty()) {
        // Applying another layout before the countdown ends replaces this text and starts again at
        // 2, so the latest choice wins.
        pendingLayoutIni = layout.ini;
        layoutCountdown = 2;
    }
    layouts.current = index;
    saveLayouts();
    app.shared.setStatus("Layout \"" + layout.name + "\" applied");
}

void PanelHost::drawLayoutsMenu()
{
    if (!ImGui::BeginMenu("Layouts")) return;
    static const char* const keys[] = {"Ctrl+Alt+Num 1", "Ctrl+Alt+Num 2", "Ctrl+Alt+Num 3", "Ctrl+Alt+Num 4",
                                       "Ctrl+Alt+Num 5", "Ctrl+Alt+Num 6", "Ctrl+Alt+Num 7", "Ctrl+Alt+Num 8",
                                       "Ctrl+Alt+Num 9", "Ctrl+Alt+Num 0"};
    // Only the first ten rows show a key: row 0 shows Num 1, row 9 shows Num 0, row 10 none.
    for (std::size_t i = 0; i < layouts.layouts.size(); ++i) {
        // The row number goes into the id, so layouts with equal names stay separate menu items.
        ImGui::PushID(int(i));
        if (ImGui::MenuItem(layouts.layouts[i].name.c_str(), i < 10 ? keys[i] : nullptr, layouts.current == int(i)))
            applyLayout(int(i));
        ImGui::PopID();
    }
    if (layouts.layouts.empty()) ImGui::TextDisabled("No saved layouts yet.");
    ImGui::Separator();
    ImGui::SetNextItemWidth(180);
    const bool entered = ImGui::InputTextWithHint("##layoutname", "layout name", layoutName, sizeof layoutName,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    if (ImGui::Button("Save layout##savelayout") || entered) {
        saveLayout(layoutName);
        layoutName[0] = '\0';
        // A plain button leaves the menu open, unlike a menu item, so it is closed here.
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndMenu();
}

}  // namespace zelt
