#pragma once
// An integer field with its - and + buttons that the automation snapshot finds under its label. The library
// makes such a field's text box with an empty label (its id is the label's, pushed, then ""), and draws the label
// as plain text after the buttons, so neither tells the item hooks the label: the box reports itself under it,
// with the number it shows.
#include "ui/imgui_glue/test_engine_hooks.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace zelt::ui {

inline bool reportedStepInt(const char* label, int* value, int step, int stepFast)
{
    ImGui::PushID(label);
    const ImGuiID box = ImGui::GetID("");
    ImGui::PopID();
    const bool changed = ImGui::InputInt(label, value, step, stepFast);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads g
    IMGUI_TEST_ENGINE_ITEM_INFO(box, label, 0);
    reportItemValue(box, std::to_string(*value).c_str());
    return changed;
}

}  // namespace zelt::ui
