/*
 * Draws the panel's setting rows and its start and cancel buttons. settingRows walks a table,
 * settingRow adds the label and tooltip, and sliderFloatWheel draws the slider, then applies the
 * wheel to the value it left. Changes go straight through the caller's pointer and are reported by
 * the return value. The wheel check reads ImGui's last item, so nothing may be drawn between a
 * slider and that check.
 */
#include "app/analysis/beta_rows.h"

#include "analysis/analysis_settings.h"

#include "ui/property_rows.h"
#include "ui/skin.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace zelt::beta {

namespace {

// One wheel step of a slider hovered this frame; 0 when it is not hovered or the wheel did not move.
float wheelNotches()
{
    if (!ImGui::IsItemHovered()) return 0;
    return ImGui::GetIO().MouseWheel;
}

}  // namespace

bool sliderFloatWheel(const char* id, float* value, float min, float max, const char* format, ImGuiSliderFlags flags)
{
    bool changed = ImGui::SliderFloat(id, value, min, max, format, flags);
    if (const float notches = wheelNotches(); notches != 0) {
        // A 0 to 1 slider moves 0.0025 a notch. At an end the clamp gives the same value back, so
        // no change is reported.
        const float stepped = std::clamp(*value + notches * (max - min) / 400.0f, min, max);
        changed |= stepped != *value;
        *value = stepped;
    }
    return changed;
}

bool sliderIntWheel(const char* id, std::int32_t* value, std::int32_t min, std::int32_t max, const char* format,
                    ImGuiSliderFlags flags)
{
    // Keyed by item ID, so that one slider's leftover fraction does not move another.
    static std::unordered_map<ImGuiID, float> carried;  // UI thread only
    int v = *value;
    bool changed = ImGui::SliderInt(id, &v, min, max, format, flags);
    const ImGuiID key = ImGui::GetItemID();
    if (const float notches = wheelNotches(); notches != 0) {
        // 0 to 100 gives 0.25, four notches to a unit; 0 to 4 would give 0.01 and is raised to
        // 0.02.
        const float step = std::max(float(max - min) / 400.0f, 0.02f);
        float& carry = carried[key];
        carry += notches * step;
        // Truncating toward zero makes both directions carry alike: -1.25 steps by -1 and leaves
        // -0.25.
        const float whole = std::trunc(carry);
        carry -= whole;
        const int stepped = int(std::clamp<long long>(v + (long long)whole, min, max));
        changed |= stepped != v;
        v = stepped;
    }
    *value = v;
    return changed;
}

bool settingRow(const LengthText& lengths, const char* label, const char* id, float* value, float min, float max,
                const char* format, const char* zeroWord, ImGuiSliderFlags flags, const char* tooltip,
                const char* tooltipArg)
{
    ui::propLabel(label);
    ImGui::SetNextItemWidth(ui::helpMarkerReserve());
    const std::string shown = lengths(zeroWordFormat(*value, format, zeroWord));
    const bool changed = sliderFloatWheel(id, value, min, max, shown.c_str(), flags);
    if (tooltip) {
        const std::string tip = lengths(tooltip);
        // With an argument the tip is itself the printf format; without one it goes through %s, so
        // a percent sign in it stays plain text.
        if (tooltipArg)
            ui::itemTooltip(tip.c_str(), tooltipArg);
        else
            ui::itemTooltip("%s", tip.c_str());
    }
    return changed;
}

void settingRows(const LengthText& lengths, AnalysisSettings& settings, std::initializer_list<SettingRowSpec> rows)
{
    for (const SettingRowSpec& r : rows)
        settingRow(lengths, r.label, r.id, &(settings.*r.value), r.min, r.max, r.format, r.zeroWord, r.flags,
                   r.tooltip);
}

bool startButton(const char* label, ImVec4 colour, bool enabled, const char* whyOff)
{
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ui::accentButton(label, colour);
    if (whyOff) ui::disabledTooltip(whyOff);
    ImGui::EndDisabled();
    return pressed && enabled;
}

void cancelButton(const char* id, bool cancelling, const char* tooltip, const std::function<void()>& cancel)
{
    const std::string label = std::string(cancelling ? "Cancelling..." : "Cancel") + "##" + id;
    if (ImGui::SmallButton(label.c_str())) cancel();
    ui::itemTooltip("%s", tooltip);
}

}  // namespace zelt::beta
