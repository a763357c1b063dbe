#pragma once
// Combos that the automation socket and the settings search see under their id. The library's combo reports no
// item info; these report it as openable, and open while its list is. Header-only, so the drafting layer below the
// UI library draws its combos the same way. Each also tells the automation the choice it shows. A list box is
// reported the same way under its id, its rows under their own labels.
#include "ui/imgui_glue/test_engine_hooks.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace zelt::ui {

namespace combo_detail {

// Whether the combo's list is open (the library names a combo's popup so).
inline bool comboOpen(ImGuiID itemId) { return ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, itemId), ImGuiPopupFlags_None); }

// With the list open the last item is one of the list's, whose flags are not the combo's.
inline void reportCombo(ImGuiID itemId, const char* id)
{
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads g
    if (!ImGui::GetCurrentWindow()->SkipItems)
        IMGUI_TEST_ENGINE_ITEM_INFO(itemId, id,
                                    (comboOpen(itemId) ? ImGuiItemStatusFlags_Opened : g.LastItemData.StatusFlags) |
                                        ImGuiItemStatusFlags_Openable);
    (void)itemId;
    (void)id;
}

}  // namespace combo_detail

// ImGui::Combo, reported under its id.
inline bool reportedCombo(const char* id, int* current, const char* const items[], int count)
{
    const ImGuiID itemId = ImGui::GetID(id);
    const bool changed = ImGui::Combo(id, current, items, count);
    combo_detail::reportCombo(itemId, id);
    if (*current >= 0 && *current < count) reportItemValue(itemId, items[*current]);
    return changed;
}

// The same of zero-separated items ending with an empty one ("A\0B\0"); heightInItems -1: the library's.
inline bool reportedCombo(const char* id, int* current, const char* items, int heightInItems = -1)
{
    const ImGuiID itemId = ImGui::GetID(id);
    const bool changed = ImGui::Combo(id, current, items, heightInItems);
    combo_detail::reportCombo(itemId, id);
    const char* shown = items;
    for (int i = 0; i < *current && *shown; ++i) shown += std::strlen(shown) + 1;
    if (*current >= 0 && *shown) reportItemValue(itemId, shown);
    return changed;
}

// ImGui::BeginCombo, seen the same way (end it with ImGui::EndCombo when it returns true).
inline bool reportedBeginCombo(const char* id, const char* preview, ImGuiComboFlags flags = 0)
{
    const ImGuiID itemId = ImGui::GetID(id);
    const bool skipped = ImGui::GetCurrentWindow()->SkipItems;
    const bool open = ImGui::BeginCombo(id, preview, flags);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads g
    if (!skipped)
        IMGUI_TEST_ENGINE_ITEM_INFO(itemId, id, ImGuiItemStatusFlags_Openable | (open ? ImGuiItemStatusFlags_Opened : 0));
    if (!skipped) reportItemValue(itemId, preview);
    return open;
}

// ImGui::BeginListBox; when it returns true, end it with reportedEndListBox and the same id.
inline bool reportedBeginListBox(const char* id, const ImVec2& size) { return ImGui::BeginListBox(id, size); }

// The list's frame is the item its parent adds once the list ends: that item is named by the id.
inline void reportedEndListBox(const char* id)
{
    ImGui::EndListBox();
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads g
    IMGUI_TEST_ENGINE_ITEM_INFO(ImGui::GetID(id), id, ImGuiItemStatusFlags_None);
    (void)id;
}

}  // namespace zelt::ui
