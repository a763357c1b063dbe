#include "ui/draw_edit_cards.h"

#include "scene/vr_shared.h"
#include "ui/property_edits.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelt::ui {
std::string guideRowText(const GuideLine& guide, std::size_t index, const LengthText& lengths)
{
    return lengths.format("Guide %zu  (%.1f m)", index + 1, double(glm::length(guide.b - guide.a)));
}

std::string dimensionRowText(const Dimension& d, std::size_t index, const glm::dvec3& reference,
                             const LengthText& lengths)
{
    char text[160];
    if (d.kind == DimPointLabel) {
        const std::string name(d.name, strnlen(d.name, sizeof d.name));
        const glm::dvec3 p = d.a - reference;
        std::snprintf(text, sizeof text, "%zu:  [i] %s  (%.3f, %.3f, %.3f)", index + 1,
                      name.empty() ? "Point" : name.c_str(), p.x, p.y, p.z);
    } else {
        const glm::dvec3 v = d.b - d.a;
        std::snprintf(text, sizeof text, lengths("%zu:  %.3f m  (H %.3f  V %+.3f)").c_str(), index + 1,
                      glm::length(v), std::hypot(v.x, v.y), v.z);
    }
    return text;
}

bool removeDimensionAt(VrShared& shared, UndoHistory& history, std::size_t index, const Dimension& seen,
                       int& selectedDimension)
{
    std::vector<Dimension> before = shared.copyDimensions();
    {
        std::lock_guard lock(shared.dimensionsMutex);
        if (index >= shared.dimensions.size() || !sameDimension(shared.dimensions[index], seen)) return false;
        shared.dimensions.erase(shared.dimensions.begin() + long(index));
        ++shared.dimensionRevision;
    }
    recordDimensionUndo(shared, history, std::move(before));
    if (selectedDimension == int(index))
        selectedDimension = -1;
    else if (selectedDimension > int(index))
        --selectedDimension;
    return true;
}

bool clearDimensions(VrShared& shared, UndoHistory& history, int& selectedDimension)
{
    std::vector<Dimension> before = shared.copyDimensions();
    if (before.empty()) return false;
    {
        std::lock_guard lock(shared.dimensionsMutex);
        shared.dimensions.clear();
        ++shared.dimensionRevision;
    }
    recordDimensionUndo(shared, history, std::move(before));
    selectedDimension = -1;
    return true;
}

void drawGuidesCard(VrShared& shared, const GuideCardView& view)
{
    if (!beginCard("Guides", paletteColour(Palette::Slate))) return;
    ImGui::Text("Guides: %zu", view.guides.size());
    helpMarker("White construction guides: 3D lines that both the VR cursor and the 2D snapping land on "
               "('Construction guides' snap). Cast one through the cloud from the right-click menu, or derive them "
               "from the selected lines below. Guides are not undoable and are not saved with the project.");
    if (!view.guides.empty()) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Clear all##guides")) view.guides.clear();
    }
    std::size_t selectedLines = 0;
    {
        std::lock_guard lock(shared.editMutex);
        selectedLines = shared.selectedLines.size();
    }
    ImGui::BeginDisabled(selectedLines == 0 || !view.span);
    int castMode = -1;
    if (ImGui::Button("Extend selected##gd")) castMode = GuideAlongLines;
    ImGui::SameLine();
    if (ImGui::Button("Parallel +/-##gd")) castMode = GuideParallelPair;
    ImGui::SameLine();
    if (ImGui::Button("Perp at ends##gd")) castMode = GuidePerpendicularAtEnds;
    ImGui::EndDisabled();
    helpMarker("From each selected line: Extend casts a guide along it, Parallel casts a pair offset by the distance, "
               "Perp at ends casts perpendicular guides through both end points. Sideways is measured in the plane of "
               "the selected lines (else the work plane); where two selected lines meet, Perp at ends casts one guide "
               "perpendicular to both. Every guide spans the whole cloud.");
    if (castMode >= 0 && view.span)
        guidesFromLines(shared, *view.span, castMode, double(shared.spec2dGuideDist.load()), view.guides);
    std::size_t savedPlanes = 0;
    {
        std::lock_guard lock(shared.workPlanesMutex);
        savedPlanes = shared.workPlanes.size();
    }
    ImGui::BeginDisabled(savedPlanes < 2 || !view.span);
    if (ImGui::Button("Guides along work-plane intersections", ImVec2(-FLT_MIN, 0)) && view.span) {
        const double origin[3] = {view.cloudOrigin.x, view.cloudOrigin.y, view.cloudOrigin.z};
        const int cast = guidesFromWorkPlanePairs(shared, *view.span, origin, view.guides);
        shared.setStatus(cast < 1 ? std::string("No non-parallel work-plane pairs to intersect")
                                  : std::to_string(cast) + " intersection guide(s) cast");
    }
    ImGui::EndDisabled();
    helpMarker("For every pair of SAVED work planes (Work plane tab), casts a guide along their line of intersection. "
               "Parallel planes are skipped. Needs at least 2 saved planes.");
    float distance = shared.spec2dGuideDist.load();
    if (propDragFloat("Parallel dist", &distance, 0.01f, 0.01f, 100.0f,
                      shared.lengthText()("%.2f m").c_str()))
        shared.spec2dGuideDist.store(std::clamp(distance, 0.01f, 100.0f));
    if (propDragFloat("Thickness", &view.width, 0.05f, 1.0f, 8.0f, "%.1f px"))
        view.width = std::clamp(view.width, 1.0f, 8.0f);
    float rgb[3] = {view.colour.r, view.colour.g, view.colour.b};
    if (propColour("Colour", rgb)) view.colour = {rgb[0], rgb[1], rgb[2]};
    helpMarker("Guides draw as dashed lines in the 2D view; the dash length follows the zoom so it reads the same "
               "at any distance.");
    if (view.guides.size() > kGuideListLimit) {
        ImGui::TextDisabled("(list hidden above 40 guides)");
    } else {
        int removed = -1;
        for (std::size_t i = 0; i < view.guides.size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::SmallButton("x")) removed = int(i);
            ImGui::SameLine();
            ImGui::TextUnformatted(guideRowText(view.guides[i], i, shared.lengthText()).c_str());
            ImGui::PopID();
        }
        if (removed >= 0 && std::size_t(removed) < view.guides.size()) view.guides.erase(view.guides.begin() + removed);
    }
    endCard();
}

void drawDimensionsCard(VrShared& shared, UndoHistory& history, int& selectedDimension, const glm::dvec3& reference)
{
    if (!beginCard("Dimensions", paletteColour(Palette::Yellow))) return;
    const std::vector<Dimension> list = shared.copyDimensions();
    ImGui::Text("Dimensions: %zu", list.size());
    ImGui::SameLine();
    ImGui::BeginDisabled(list.empty());
    if (ImGui::SmallButton("Clear all##dims")) clearDimensions(shared, history, selectedDimension);
    ImGui::EndDisabled();
    helpMarker("Every dimension of the drawing. Click a row to select it in the 3D view: it shows drag handles for "
               "both measured points and its offset, and its horizontal (H) and vertical (V) components in their "
               "own colours. Delete removes the selected one, and so does the x on its row. Everything here is "
               "undoable. Drawing one takes three clicks.");
    if (list.size() > kDimensionListLimit) {
        ImGui::TextDisabled("(list hidden above 200 dimensions)");
        endCard();
        return;
    }
    int removed = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        ImGui::PushID(int(i));
        if (ImGui::SmallButton("x")) removed = int(i);
        ImGui::SameLine();
        const bool selected = selectedDimension == int(i);
        if (ImGui::Selectable(dimensionRowText(list[i], i, reference, shared.lengthText()).c_str(), selected))
            selectedDimension = selected ? -1 : int(i);
        if (selectedDimension == int(i) && list[i].kind == DimPointLabel) {
            char name[40];
            std::memcpy(name, list[i].name, sizeof name);
            name[sizeof name - 1] = 0;
            ImGui::SetNextItemWidth(-1);
            if (ImGui::InputText("##pinfoName", name, sizeof name)) {
                std::lock_guard lock(shared.dimensionsMutex);
                if (i < shared.dimensions.size() && sameDimension(shared.dimensions[i], list[i])) {
                    std::memcpy(shared.dimensions[i].name, name, sizeof name);
                    ++shared.dimensionRevision;
                }
            }
        }
        ImGui::PopID();
    }
    if (removed >= 0) removeDimensionAt(shared, history, std::size_t(removed), list[std::size_t(removed)], selectedDimension);
    endCard();
}

}  // namespace zelt::ui
