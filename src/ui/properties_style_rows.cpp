// The transparency and line-style rows over selected lines, curves and Points.
#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/properties_panel.h"
#include "ui/property_rows.h"
#include "ui/property_values.h"

namespace zelt::ui {

// Boils the listed items down to what the rows show: the first match found in the snapshot
// supplies the value, and a later one that differs raises the mixed flag. The setters get the full
// id lists, not just the ids that matched here.
void PropertiesPanel::transparencyLineStyleRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap,
                                                const std::vector<std::uint32_t>& entityIds,
                                                const std::vector<std::uint32_t>& pointIds)
{
    bool found = false, entityFound = false, alphaMixed = false, styleMixed = false;
    std::uint8_t alpha = 255;
    int style = 0;
    float dashLength = 0.5f;
    auto takeAlpha = [&](std::uint8_t a) {
        if (!found) alpha = a;
        else if (a != alpha) alphaMixed = true;
        found = true;
    };
    for (const draw::Entity& e : snap.entities) {
        if (std::find(entityIds.begin(), entityIds.end(), e.id) == entityIds.end()) continue;
        if (!entityFound) {
            style = e.ds;
            dashLength = e.dl;
        } else if (e.ds != style) {
            styleMixed = true;
        }
        entityFound = true;
        takeAlpha(e.rgba[3]);
    }
    for (const draw::DrawPoint& p : snap.points)
        if (std::find(pointIds.begin(), pointIds.end(), p.id) != pointIds.end()) takeAlpha(p.rgba[3]);
    // With no listed item in the snapshot there is no value to show, so the starting alpha of 255
    // never reaches the slider.
    if (!found) return;

    // One drag is one change: the value is kept while the slider is held and applied when it is let go.
    propLabel("Transparency");
    // Made from the same label as the slider, so the pending drag can be matched to this slider;
    // the two strings must stay alike.
    const ImGuiID sliderId = ImGui::GetID("##transp");
    // During a drag the drawing still holds the old alpha, so the slider must be fed the pending
    // percent or it would jump back on the next frame.
    int percent = pendingTransparency.id == sliderId ? pendingTransparency.percent : transparencyPercent(alpha);
    const bool showMixed = alphaMixed && pendingTransparency.id != sliderId;
    ImGui::SetNextItemWidth(-1);
    if (showMixed) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
    const bool moved = ImGui::SliderInt("##transp", &percent, 0, 95, "%d %%");
    if (showMixed) ImGui::PopItemFlag();
    itemTooltip("How much you see through it: 0 %% solid. Ctrl+click to type a value.");
    if (moved) pendingTransparency = {sliderId, percent};
    // IsItemActive asks about the last item submitted, so no other widget may come between the
    // slider and this test.
    if (pendingTransparency.id == sliderId && !ImGui::IsItemActive()) {
        // A value typed with Ctrl+click can lie outside the slider's range, hence the clamp.
        const int p = std::clamp(pendingTransparency.percent, 0, 95);
        pendingTransparency = {};
        // 0 % gives alpha 255, 40 % gives 153 and 95 % gives 13, so an item never becomes wholly
        // invisible from here.
        setEntitiesTransparency(ctx, entityIds, pointIds, std::uint8_t(std::lround(255 - p * 2.55)));
    }
    if (!entityFound) return;

    propLabel("Line style");
    ImGui::SetNextItemWidth(-1);
    if (reportedBeginCombo("##p_Line style", styleMixed ? "(mixed)" : draw::lineTypeName(style))) {
        // Picking the style already shown does nothing, but in a mixed selection each choice
        // counts, because it makes the lines alike.
        for (int k = 0; k < 4; ++k)
            if (ImGui::Selectable(draw::lineTypeName(k), !styleMixed && k == style) && (styleMixed || k != style))
                setEntitiesLineStyle(ctx, entityIds, k);
        ImGui::EndCombo();
    }
    // Style 0 has no dashes to measure, and a mixed selection has no one style the length would
    // belong to.
    if (styleMixed || style == 0) return;
    propLabel("Dash length (m)");
    double typed = 0.0;
    if (numberField("##dashlen", dashLength, "%.3f", typed, statusRefusal(ctx.shared), -1.0f) && typed > 0.0001)
        setEntitiesDashLength(ctx, entityIds, float(typed));
    itemTooltip("The length of a dash; the gaps and dots follow it. The pattern runs on round a curve.");
}

}  // namespace zelt::ui
