#pragma once
// Whether a window of ours that was not shown last frame may appear now. The interface library places a window
// that appears while a modal popup is open behind that modal, and fails (it finds no modal to place it behind)
// when the modal's first frame is this one; a window that would appear then waits that one frame. Header-only, so
// the drafting layer below the UI library uses the same rule.
#include <imgui.h>
#include <imgui_internal.h>

namespace zelt::ui {

inline bool windowMayAppear(const char* name)
{
    const ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    if (!modal || modal->WasActive) return true;
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->LastFrameActive >= ImGui::GetFrameCount() - 1;
}

}  // namespace zelt::ui
