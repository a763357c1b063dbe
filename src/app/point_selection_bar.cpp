// The actions for the cloud points selected in the 3D view: classify, invert, keep only, delete, clear. The
// text form (with the count) sits in bars; the compact form, without the count, sits where the count is shown
// already (the Properties overview). The compact form's buttons keep the ids of the icon buttons that will
// replace their texts.
#include "app/app.h"
#include "ui/property_rows.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace zelt {

void DrawingPanels::drawPointSelectionBar(bool iconsOnly)
{
    VrShared& s = app.shared;
    std::int32_t n = 0;
    {
        std::lock_guard lock(s.pointSelectionMutex);
        n = s.selectedPointCount;
    }
    const std::string count = ui::fmtThousands(std::uint64_t(std::max(n, 0)));
    if (!iconsOnly) {
        ui::dimText("%s selected", count.c_str());
        ImGui::SameLine();
    }
    const bool open = app.current && !app.current->points.empty();
    ImGui::BeginDisabled(n <= 0 || !open);
    if (ImGui::Button(iconsOnly ? "Classify...##tcls" : "Classify...")) ImGui::OpenPopup("##studioCls");
    if (iconsOnly) ui::itemTooltip("Classify the selected points");
    if (ImGui::BeginPopup("##studioCls")) {
        ImGui::TextDisabled("Give the %s selected points the class", count.c_str());
        for (int cls = 0; cls < 256; ++cls) {
            bool named = false;
            {
                std::lock_guard lock(s.classMutex);
                named = !s.classNames[std::size_t(cls)].empty();
            }
            const bool present = app.view.classCounts[std::size_t(cls)] > 0;
            if (cls >= 19 && !named && !present) continue;
            char text[96];
            std::snprintf(text, sizeof text, "      %d  %s", cls, app.cloudList.className(cls).c_str());
            ImGui::PushID(cls);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const bool chosen = ImGui::Selectable(text);
            const float side = 0.8f * ImGui::GetFontSize();
            const std::uint8_t* rgb = &app.view.classColours[std::size_t(3 * cls)];
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x + 2, at.y + 2), ImVec2(at.x + 2 + side, at.y + 2 + side),
                                                      IM_COL32(rgb[0], rgb[1], rgb[2], 255), 2.0f);
            ImGui::PopID();
            if (!chosen) continue;
            const std::string refusal = app.cloudList.classOpAllowed(cls, true);
            if (!refusal.empty()) {
                s.setStatus(refusal);
            } else {
                app.view.setClassOfSelection(s, app.current, cls);
                app.view.classCountsValid = false;
            }
        }
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(iconsOnly ? "Invert##tinv" : "Invert")) app.view.invertSelection(s, app.current);
    if (iconsOnly) ui::itemTooltip("Invert the selection (Ctrl+I)");
    ImGui::SameLine();
    if (ImGui::Button(iconsOnly ? "Keep only these##tkeep" : "Keep only these")) {
        app.view.invertSelection(s, app.current);
        s.reqDeleteSelectedPoints.fetch_add(1);
    }
    if (iconsOnly) ui::itemTooltip("Keep only these: delete every other point");
    ImGui::SameLine();
    // The view deletes on its next frame, exactly as for the Del key.
    if (ImGui::Button(iconsOnly ? "Delete##tdel" : "Delete")) s.reqDeleteSelectedPoints.fetch_add(1);
    if (iconsOnly) ui::itemTooltip("Delete the selected points (Del)");
    ImGui::SameLine();
    if (ImGui::Button(iconsOnly ? "Clear##tclr" : "Clear")) {
        std::lock_guard lock(s.pointSelectionMutex);
        std::fill(s.pointSelectionMask.begin(), s.pointSelectionMask.end(), std::uint8_t(0));
        s.selectedPointCount = 0;
        ++s.selectionGeneration;
    }
    if (iconsOnly) ui::itemTooltip("Clear the selection (Shift+X)");
    ImGui::EndDisabled();
}

}  // namespace zelt
