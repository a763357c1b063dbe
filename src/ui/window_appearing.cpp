/*
 * Asks ImGui whether the named window was active last frame, or else whether no modal is open.
 */
#include "ui/window_appearing.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace zelt::ui {

bool windowMayAppear(const char* name)
{
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return (window && window->WasActive) || ImGui::GetTopMostPopupModal() == nullptr;
}

}  // namespace zelt::ui
