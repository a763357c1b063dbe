// The notes the user must read whatever the status line says next: into the history as they come, and into a
// notice that waits behind any question showing and stays until dismissed.
#include "app/app.h"
#include "app/document/document.h"
#include "app/project/flow.h"
#include "cad/cad_console.h"
#include "ui/panel_window.h"
#include "ui/property_rows.h"

#include <imgui.h>

#include <cfloat>

namespace zelt {

void ProjectFlow::keepNote(const std::string& text)
{
    if (text.empty() || (!keptNotes.empty() && keptNotes.back() == text)) return;
    keptNotes.push_back(text);
    app.document.console.appendMessage(text);
}

void ProjectFlow::drawKeptNotes()
{
    const char* id = "Notes##keptnotes";
    if (keptNotes.empty()) return;
    // Asked once no other window asks something: a question showing keeps its place, and one that takes this
    // notice's place (a save's window) leaves it to open again after.
    if (!ImGui::IsPopupOpen(id) && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        ImGui::OpenPopup(id);
    ui::centerNextWindow(false);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(ImGui::GetFontSize() * 40, FLT_MAX));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 38);
    for (const std::string& n : keptNotes) {
        ImGui::Bullet();
        ImGui::TextUnformatted(n.c_str());
        ui::reportLastText(n.c_str());  // each note an item, so the UI automation reads the notice like any label
    }
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ImGui::Button("OK##keptnotes", ImVec2(160, 0))) {
        keptNotes.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace zelt
