#pragma once
// A text that tells the automation snapshot what it says (a result line, a job's progress, a cloud's state), so
// that it can be read from outside as a labelled item is.
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace zelt {

// Wrapped (or coloured) text reported to the item hooks under its own words.
inline void reportedText(const std::string& text, const ImVec4* colour = nullptr, bool wrapped = false)
{
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    if (wrapped) ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.c_str());
    if (wrapped) ImGui::PopTextWrapPos();
    if (colour) ImGui::PopStyleColor();
    ImGuiContext& g = *GImGui;
    const ImGuiID id = ImGui::GetID(text.c_str());
    ImGui::ItemAdd(g.LastItemData.Rect, id, nullptr, ImGuiItemFlags_NoNav);
    IMGUI_TEST_ENGINE_ITEM_INFO(id, text.c_str(), 0);
}

}  // namespace zelt
