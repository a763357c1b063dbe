#pragma once
// Small pieces of the registration windows: the section heading of the dialogs, and texts that tell the
// automation snapshot what they say (a result line, a cloud's state) so that it can be read from outside.
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace zelt {

inline void regHeading(const char* text)
{
    ImGui::Spacing();
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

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
