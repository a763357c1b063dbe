/*
 * Asks for a layout name in a modal and hands it to a callback, changing neither the list nor the
 * file itself. Setting the request flag makes the next draw open the popup, and draw then has to
 * run each frame for the modal to stay up. The typed text is trimmed and looked up in the list on
 * every frame, and that lookup decides the note, its colour and the button's word.
 */
#include "ui/layout_name_dialog.h"

#include <imgui.h>

#include <cstring>

namespace zelt::ui {

// Leading blanks stay, and a name of blanks alone becomes empty, which the dialog refuses to save.
// storeLayout trims the same way, so the name checked here is the name stored.
std::string trimmedLayoutName(const std::string& typed)
{
    std::string name = typed;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    return name;
}

int existingLayoutIndex(const LayoutList& list, const std::string& name)
{
    int found = -1;
    for (std::size_t i = 0; i < list.layouts.size(); ++i)
        if (list.layouts[i].name == name) found = int(i);
    return found;
}

// The list's size is the new layout's index: 0 saved gives Num 1, 8 give Num 9, 9 give Num 0, and
// from 10 on there is no key left.
std::string layoutNameNote(const LayoutList& list, const std::string& name)
{
    if (existingLayoutIndex(list, name) >= 0) return "\"" + name + "\" is already saved -- this replaces it.";
    const std::size_t n = list.layouts.size();
    if (n >= 10) return "Past the tenth layout: the menu only, no shortcut.";
    return "Its shortcut will be Ctrl+Alt+Num " + std::to_string(n == 9 ? 0 : n + 1) + ".";
}

void LayoutNameDialog::draw(const LayoutList& list, const std::function<void(const std::string&)>& save)
{
    const char* const id = "Name this layout##laynew";
    if (request) {
        request = false;
        // With a valid current layout its name is offered, ready to be updated; otherwise the text
        // from the last opening stays.
        if (list.current >= 0 && std::size_t(list.current) < list.layouts.size()) {
            // strncpy writes no terminator when the name fills the space, so the last byte is set
            // by hand; at most 63 bytes are kept.
            std::strncpy(buffer, list.layouts[std::size_t(list.current)].name.c_str(), sizeof buffer - 1);
            buffer[sizeof buffer - 1] = 0;
        }
        ImGui::OpenPopup(id);
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Save the current arrangement as:");
    // Focus goes to the next widget, so this has to stay ahead of the text field, and it runs just
    // on the first frame so as not to steal focus later.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(340);
    const bool entered = ImGui::InputText("##layname", buffer, sizeof buffer,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    const std::string name = trimmedLayoutName(buffer);
    const bool existing = existingLayoutIndex(list, name) >= 0;
    ImGui::TextUnformatted("Every panel and where it is docked, the window sizes, the");
    ImGui::TextUnformatted("Compact-UI preset, and the ZELTA window's own position and");
    ImGui::TextUnformatted("size. Saved beside ZELTA, so it applies to every project.");
    if (existing)
        ImGui::TextColored(ImVec4(1.0f, 0.6f, 0.2f, 1.0f), "%s", layoutNameNote(list, name).c_str());
    else
        ImGui::TextUnformatted(layoutNameNote(list, name).c_str());
    ImGui::Spacing();
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    ImGui::BeginDisabled(name.empty());
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.20f, 0.55f, 0.30f, 1.0f));
    const bool pressed = ImGui::Button(existing ? "Replace" : "Save", ImVec2(half, 0));
    ImGui::PopStyleColor();
    ImGui::EndDisabled();
    // The name is tested again because Enter in the text field gets past the disabled button.
    if ((pressed || entered) && !name.empty()) {
        save(name);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(half, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace zelt::ui
