// The "Create object" dialog that the view menu opens: the new object's name and where its pivot goes, then the
// view groups the selection into it and the status line reports what happened.
#include <imgui.h>

#include "app/app.h"
#include "app/drafting/command_host.h"
#include "app/view/tools.h"
#include "scene/vr_shared.h"
#include "ui/keys.h"
#include "ui/property_rows.h"

namespace zelt {

const char* const kCreateObjectPivots[4] = {"Centre of the selection", "Bottom centre (lowest level)",
                                            "Lowest corner (least X, Y, Z)", "Pick it in the view"};

void ViewTools::drawCreateObjectDialog()
{
    if (menu.createRequest) {
        ImGui::OpenPopup("Create object##objcreate");
        menu.createRequest = false;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Create object##objcreate", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("The selected lines, curves and Points become one object.");
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(320.0f);
    bool create = ImGui::InputText("Name##objname", menu.createName, sizeof menu.createName,
                                   ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SetNextItemWidth(320.0f);
    menu.pivotKind = std::clamp(menu.pivotKind, 0, 3);
    ui::reportedCombo("Pivot##objpivot", &menu.pivotKind, kCreateObjectPivots, 4);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("The point the object turns and scales about -- its position in Properties. It can be "
                          "changed later (Properties, or right-click > Place its pivot).");
    ImGui::TextDisabled("It is listed under its layer in the Layers panel.");
    ImGui::Separator();
    create = ImGui::Button("Create", ImVec2(120.0f, 0.0f)) || create;
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(120.0f, 0.0f)) || ui::isKeyPressed(ui::Key::Escape);
    if (create) {
        // The view judges the name and the selection; its refusal begins "Create object: ".
        std::string text;
        app.commands.cadView.createObject(menu.createName, menu.pivotKind, text);
        app.shared.setStatus(text);
        ImGui::CloseCurrentPopup();
    } else if (cancel) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace zelt
