// The Layers panel's contour rows: the minor and the major contours, each one row under its layer, with their
// figures, the layer's eye and their delete (one undo step).
#include "ui/layers_panel.h"

#include "scene/layer_table.h"
#include "ui/property_rows.h"
#include "ui/row_toggles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelt::ui {
namespace {

const char* const kContourLayers[2] = {"CONTOURS", "CONTOURS_MAJOR"};

}  // namespace

std::array<ContourTotals, 2> contourTotals(const ContourLines* contours)
{
    std::array<ContourTotals, 2> t;
    if (!contours) return t;
    for (const ContourLine& line : contours->lines) {
        ContourTotals& k = t[line.major ? 1 : 0];
        ++k.lines;
        k.points += line.count;
        const double height = double(line.elevation) + contours->origin[2];
        k.lowest = std::min(k.lowest, height);
        k.highest = std::max(k.highest, height);
    }
    return t;
}

int contourLayer(const std::vector<Layer>& layers, int kind)
{
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layerName(layers[i]) == kContourLayers[kind]) return int(i);
    return layers.empty() ? -1 : 0;
}

void LayersPanel::drawContourRow(int kind, int layer, LayersPanelRequests& r)
{
    const Layer& l = layers_[std::size_t(layer)];
    const ContourTotals& t = contourTotals_[std::size_t(kind)];
    const std::string lines = fmtThousands(t.lines), points = fmtThousands(t.points);
    ImGui::PushID(kind == 0 ? "ctrmin" : "ctrmaj");
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(3);
    {
        const float h = ImGui::GetFrameHeight();
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(h, h));
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x + 0.25f * h, p.y + 0.25f * h),
                                                  ImVec2(p.x + 0.75f * h, p.y + 0.75f * h),
                                                  IM_COL32(l.r, l.g, l.b, 255), 2.0f);
        rows::itemTooltip("Their colour: the layer's.");
    }
    ImGui::TableSetColumnIndex(4);
    char label[96];
    std::snprintf(label, sizeof label, "   %s (%s lines)##ctr", kind == 0 ? "Contours" : "Major contours", lines.c_str());
    if (!l.visible) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.5f, 0.53f, 0.6f, 1.0f));
    ImGui::Selectable(label, false, ImGuiSelectableFlags_AllowDoubleClick);
    if (!l.visible) ImGui::PopStyleColor();
    acceptLayerDrop(layer, r);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("The %s contours Beta tools > Contours made: %s lines, %s points, from %.2f to %.2f m.\nThe "
                          "layer's eye shows and hides them, its colour colours them. Right-click: their menu.",
                          kind == 0 ? "minor" : "major", lines.c_str(), points.c_str(), t.lowest, t.highest);
    if (ImGui::BeginPopupContextItem("##ctrctx")) {
        ImGui::TextDisabled("%s lines, %s points, from %.2f to %.2f m", lines.c_str(), points.c_str(), t.lowest, t.highest);
        ImGui::Separator();
        if (ImGui::MenuItem(l.visible ? "Hide" : "Show")) {
            pushVisibilitySnapshot();
            {
                std::lock_guard lock(shared_.layersMutex);
                if (std::size_t(layer) < shared_.layers.size()) {
                    Layer& live = shared_.layers[std::size_t(layer)];
                    live.visible = live.visible ? 0 : 1;
                    ++shared_.layerRevision;
                }
            }
            soloLayerSaved.clear();
        }
        {
            char tip[128];
            std::snprintf(tip, sizeof tip, "The layer's eye: everything on '%s' with them.", layerName(l).c_str());
            rows::itemTooltip(tip);
        }
        ImGui::Separator();
        const bool busy = host_.contourJobRunning();
        if (ImGui::MenuItem("Delete the contours", nullptr, false, !busy && !l.locked)) r.contourRequests.push_back(2);
        rows::itemTooltip("Minor and major alike (Ctrl+Z brings them back).");
        if (l.locked) ImGui::TextDisabled("Its layer is locked.");
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

void LayersPanel::deleteContours()
{
    std::shared_ptr<const ContourLines> before;
    {
        std::lock_guard lock(shared_.contoursMutex);
        before = shared_.contours;
    }
    const std::size_t lines = before ? before->lines.size() : 0;
    if (lines == 0) {
        shared_.setStatus("Contours: there are none to delete.");
        return;
    }
    UndoStep step;
    step.kind = UndoContours;
    step.label = "delete the contours";
    step.contoursBefore = before;
    shared_.setContourLines(nullptr);
    history_.pushUndo(std::move(step));
    shared_.setStatus("Contours: " + fmtThousands(lines) + " lines deleted -- Ctrl+Z puts them back.");
}

}  // namespace zelt::ui
