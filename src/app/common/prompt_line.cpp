/*
 * Measures the text, paints a rounded pill behind it, then registers the same rectangle with ImGui
 * so that the painted area and the item agree.
 */
#include "app/common/prompt_line.h"

#include <imgui_internal.h>

namespace zelt {

void drawPromptLine(ImDrawList* list, const ImVec2& at, const std::string& text, ImU32 colour)
{
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 end(at.x + size.x + 18.0f, at.y + size.y + 6.0f);
    list->AddRectFilled(at, end, IM_COL32(8, 10, 16, 195), (size.y + 6.0f) * 0.5f);
    list->AddText(ImVec2(at.x + 9.0f, at.y + 3.0f), colour, text.c_str());
    const ImGuiID id = ImGui::GetID("##viewPrompt");
    // ItemAdd leaves the layout cursor alone, so the pill takes no room in the window.
    ImGui::ItemAdd(ImRect(at, end), id, nullptr, ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(id, text.c_str(), 0);
}

}  // namespace zelt
