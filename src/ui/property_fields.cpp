#include "ui/property_fields.h"

#include "scene/vr_shared.h"
#include "ui/property_values.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace zelt::ui {
namespace {

// The texts of the fields being typed in, by item id. A click from one field straight into another activates the
// second before the first is drawn again to report that it was left, so each field keeps its own text until it
// has been handed on. A note's text holds up to 4095 characters.
constexpr std::size_t kFieldTextCapacity = 4096;
std::map<ImGuiID, std::vector<char>>& fieldTexts()
{
    static std::map<ImGuiID, std::vector<char>> texts;
    return texts;
}

// The buffer the field types into this frame: its own kept text while it is being edited, else `shown`. A text
// kept for a field that is neither active nor just left (its panel closed under it) is dropped.
char* fieldBuffer(ImGuiID id, char* shown)
{
    auto& texts = fieldTexts();
    const auto it = texts.find(id);
    if (it == texts.end()) return shown;
    const ImGuiContext& g = *GImGui;
    if (g.ActiveId != id && g.ActiveIdPreviousFrame != id) {
        texts.erase(it);
        return shown;
    }
    return it->second.data();
}

void startEditing(ImGuiID id, const char* shown)
{
    std::vector<char>& text = fieldTexts()[id];
    text.assign(kFieldTextCapacity, 0);
    std::strncpy(text.data(), shown, kFieldTextCapacity - 1);
}

// The text the field was left with, and the field no longer edited.
std::string finishEditing(ImGuiID id, const char* shown)
{
    auto& texts = fieldTexts();
    const auto it = texts.find(id);
    if (it == texts.end()) return shown;
    std::string typed = it->second.data();
    texts.erase(it);
    return typed;
}

}  // namespace

bool numberField(const char* id, double value, const char* format, double& out,
                 const std::function<void(const std::string&)>& refuse, float width)
{
    const ImGuiID wid = ImGui::GetID(id);
    char shown[128];
    std::snprintf(shown, sizeof shown, format, value);
    ImGui::SetNextItemWidth(width);
    ImGui::InputText(id, fieldBuffer(wid, shown), sizeof shown, ImGuiInputTextFlags_AutoSelectAll);
    if (ImGui::IsItemActivated()) startEditing(wid, shown);
    if (!ImGui::IsItemDeactivated()) return false;
    const std::string typed = finishEditing(wid, shown);
    if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
    const std::optional<double> parsed = parseFiniteNumber(typed);
    if (!parsed) {
        if (refuse) refuse(refusedNumberText(typed));
        return false;
    }
    out = *parsed;
    return true;
}

bool xyzFields(const char* id, const glm::dvec3& value, const char* format, glm::dvec3& out,
               const std::function<void(const std::string&)>& refuse)
{
    ImGui::PushID(id);
    const float w = (ImGui::GetContentRegionAvail().x - 2 * ImGui::GetStyle().ItemSpacing.x) / 3.0f;
    bool changed = false;
    out = value;
    for (int i = 0; i < 3; ++i) {
        if (i) ImGui::SameLine();
        char sub[8];
        std::snprintf(sub, sizeof sub, "##%c", "xyz"[i]);
        double typed = 0;
        if (numberField(sub, value[i], format, typed, refuse, w)) {
            out[i] = typed;
            changed = true;
        }
    }
    ImGui::PopID();
    return changed;
}

bool textField(const char* id, const std::string& value, std::size_t capacity, std::string& out, float lines)
{
    const ImGuiID wid = ImGui::GetID(id);
    std::vector<char> shown(std::max<std::size_t>(capacity, 2), 0);
    std::strncpy(shown.data(), value.c_str(), shown.size() - 1);
    const std::size_t size = std::min(shown.size(), kFieldTextCapacity);
    char* buffer = fieldBuffer(wid, shown.data());
    if (lines > 0) {
        ImGui::InputTextMultiline(id, buffer, size, ImVec2(-1, ImGui::GetTextLineHeight() * lines));
    } else {
        ImGui::SetNextItemWidth(-1);
        ImGui::InputText(id, buffer, size);
    }
    if (ImGui::IsItemActivated()) startEditing(wid, shown.data());
    if (!ImGui::IsItemDeactivated()) return false;
    std::string typed = finishEditing(wid, shown.data());
    if (typed.size() >= size) typed.resize(size - 1);
    if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
    out = typed;
    return true;
}

std::string layerComboRow(const char* id, const std::string& current, const std::vector<LayerInfo>& layers,
                          VrShared& shared)
{
    propLabel("Layer");
    std::string picked;
    ImGui::SetNextItemWidth(-1);
    if (reportedBeginCombo(id, current.empty() ? "(mixed)" : current.c_str())) {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(layers[i].name.c_str(), layers[i].name == current)) picked = layers[i].name;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (picked.empty() || picked == current) return {};
    if (shared.isLayerLocked(picked)) {
        shared.setStatus("Layer '" + picked + "' is locked -- nothing can be moved onto it; unlock it first");
        return {};
    }
    return picked;
}

int colourByLayerRow(const char* id, int byLayerState, std::array<std::uint8_t, 3>& rgb, bool& newByLayer,
                     PendingColour& pending)
{
    propLabel("Colour");
    ImGui::PushID(id);
    const ImGuiID rowId = ImGui::GetID("##row");
    bool box = byLayerState == 1;
    int result = 0;
    if (byLayerState < 0) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
    const bool clicked = ImGui::Checkbox("By layer", &box);
    if (byLayerState < 0) ImGui::PopItemFlag();
    if (clicked) {
        newByLayer = box;
        result = 1;
    }
    ImGui::SameLine();
    float shown[3] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
    if (pending.id == rowId) std::memcpy(shown, pending.rgb, sizeof shown);
    ImGui::BeginDisabled(byLayerState == 1);
    if (ImGui::ColorEdit3("##col", shown, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoAlpha)) {
        pending.id = rowId;
        std::memcpy(pending.rgb, shown, sizeof shown);
    }
    ImGui::EndDisabled();
    // One pick is one change: the colour is taken when no widget is held any more.
    if (!clicked && pending.id == rowId && !ImGui::IsAnyItemActive() && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        for (int i = 0; i < 3; ++i)
            rgb[std::size_t(i)] = std::uint8_t(std::lround(std::clamp(pending.rgb[i], 0.0f, 1.0f) * 255.0f));
        pending.id = 0;
        result = 2;
    }
    ImGui::PopID();
    return result;
}

}  // namespace zelt::ui
