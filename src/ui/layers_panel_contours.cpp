// The Layers panel's contour rows: the minor and the major contours, each one row under its layer, with their
// figures, their framing, the layer's eye, their DXF export and delete (one undo step), and the window of their
// width and transparency in the 3D view.
#include "ui/layers_panel.h"

#include "scene/layer_table.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"
#include "ui/row_toggles.h"
#include "ui/imgui_glue/window_appearing.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelt::ui {
namespace {

// The position is the kind used throughout: 0 for minor, 1 for major. contourLayer finds the layer
// by comparing these names, so they must match the layer names exactly.
const char* const kContourLayers[2] = {"CONTOURS", "CONTOURS_MAJOR"};

}  // namespace

// Entry 0 sums the minor lines and entry 1 the major ones. Without contours both keep their
// initial values.
std::array<ContourTotals, 2> contourTotals(const ContourLines* contours)
{
    std::array<ContourTotals, 2> t;
    if (!contours) return t;
    for (const ContourLine& line : contours->lines) {
        ContourTotals& k = t[line.major ? 1 : 0];
        ++k.lines;
        k.points += line.count;
        // Elevations are stored relative to the set's origin: 12.5 with an origin height of 100
        // counts as 112.5. The sum is made in double so that a large origin does not cost
        // precision.
        const double height = double(line.elevation) + contours->origin[2];
        k.lowest = std::min(k.lowest, height);
        k.highest = std::max(k.highest, height);
    }
    return t;
}

// A value that is not finite becomes 0, which stands for the width of the CAD lines; std::clamp
// alone would let a NaN through.
float contourWidthFromInput(float pixels) { return std::isfinite(pixels) ? std::clamp(pixels, 0.0f, 8.0f) : 0.0f; }

// Turns percent transparent into opacity: 30 gives 0.7. The floor of 0.05 is reached at 95, so
// contours cannot vanish by this setting, and a value that is not finite gives opaque.
float contourOpacityFromTransparency(float percent)
{
    if (!std::isfinite(percent)) return 1.0f;
    return std::clamp(1.0f - percent / 100.0f, 0.05f, 1.0f);
}

// Returns the box in survey coordinates, with the origin added to each point. If no point was used
// the result is false and lo is still above hi, so the box must not be used then.
bool contourBounds(const ContourLines& contours, std::array<double, 3>& lo, std::array<double, 3>& hi)
{
    lo = {1e300, 1e300, 1e300};
    hi = {-1e300, -1e300, -1e300};
    bool any = false;
    for (const ContourLine& line : contours.lines) {
        // A line whose range runs past the points is skipped whole: first 90 and count 20 with 100
        // points ends at 110.
        if (std::size_t(line.first) + line.count > contours.points.size()) continue;
        for (std::uint32_t k = 0; k < line.count; ++k) {
            const ContourPoint& p = contours.points[line.first + k];
            const double v[3] = {double(p.x), double(p.y), double(line.elevation)};
            for (int a = 0; a < 3; ++a) {
                lo[std::size_t(a)] = std::min(lo[std::size_t(a)], v[a] + contours.origin[std::size_t(a)]);
                hi[std::size_t(a)] = std::max(hi[std::size_t(a)], v[a] + contours.origin[std::size_t(a)]);
            }
            any = true;
        }
    }
    return any;
}

// Falls back to layer 0 when no layer has the name, and gives -1 only for an empty table, which a
// caller must test before indexing.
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
        // The square takes the middle half of the cell: at a frame height of 20 it runs from 5 to
        // 15 both ways. The Dummy before it reserves the space and is the item the tooltip belongs
        // to.
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x + 0.25f * h, p.y + 0.25f * h),
                                                  ImVec2(p.x + 0.75f * h, p.y + 0.75f * h),
                                                  IM_COL32(l.r, l.g, l.b, 255), 2.0f);
        rows::itemTooltip("Their colour: the layer's.");
    }
    ImGui::TableSetColumnIndex(4);
    char label[96];
    std::snprintf(label, sizeof label, "   %s (%s lines)##ctr", kind == 0 ? "Contours" : "Major contours", lines.c_str());
    if (!l.visible) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.5f, 0.53f, 0.6f, 1.0f));
    // The requests are numbers acted on elsewhere: 0 frames the contours, 1 exports them and 2
    // deletes them. They name no kind, so a request from either row concerns the whole set.
    if (ImGui::Selectable(label, false, ImGuiSelectableFlags_AllowDoubleClick) && ImGui::IsMouseDoubleClicked(0))
        r.contourRequests.push_back(0);
    if (!l.visible) ImGui::PopStyleColor();
    // Has to follow the Selectable directly, since a drop target in ImGui attaches to the last
    // item.
    acceptLayerDrop(layer, r);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip(shared_.lengthText()("The %s contours Beta tools > Contours made: %s lines, %s points, from "
                                               "%.2f to %.2f m.\nThe layer's eye shows and hides them, its colour "
                                               "colours them. Double-click: frame them. Right-click: their menu.")
                              .c_str(),
                          kind == 0 ? "minor" : "major", lines.c_str(), points.c_str(), t.lowest, t.highest);
    if (ImGui::BeginPopupContextItem("##ctrctx")) {
        ImGui::TextDisabled(shared_.lengthText()("%s lines, %s points, from %.2f to %.2f m").c_str(), lines.c_str(),
                            points.c_str(), t.lowest, t.highest);
        ImGui::Separator();
        if (ImGui::MenuItem("Frame", "double-click")) r.contourRequests.push_back(0);
        if (ImGui::MenuItem(l.visible ? "Hide" : "Show")) {
            pushVisibilitySnapshot();
            {
                // The change goes to the shared table under its mutex, not to layers_, from which
                // this row is drawn. The index is tested again because the shared table may have a
                // different length by now.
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
        if (ImGui::MenuItem("Configure...")) {
            contourStyleOpen = true;
            contourStyleFirst = kind;
        }
        rows::itemTooltip("Their width and transparency in the 3D view, minor and major.");
        ImGui::Separator();
        const bool busy = host_.contourJobRunning();
        if (ImGui::MenuItem("Contours to DXF...", nullptr, false, !busy)) r.contourRequests.push_back(1);
        rows::itemTooltip("All of them, minor and major, as 3D POLYLINEs in survey coordinates.");
        // Both kinds are deleted together, but the lock tested is that of this row's layer.
        if (ImGui::MenuItem("Delete the contours", nullptr, false, !busy && !l.locked)) r.contourRequests.push_back(2);
        rows::itemTooltip("Minor and major alike (Ctrl+Z brings them back).");
        if (l.locked) ImGui::TextDisabled("Its layer is locked.");
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

void LayersPanel::deleteContours()
{
    // The host gets the first chance; when it returns true, nothing is left to do here.
    if (host_.deleteContours()) return;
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
    // The undo step shares ownership of the old set, which keeps the lines alive after the shared
    // pointer is cleared. The pointer therefore has to be fetched before setContourLines.
    step.contoursBefore = before;
    shared_.setContourLines(nullptr);
    history_.pushUndo(std::move(step));
    shared_.setStatus("Contours: " + fmtThousands(lines) + " lines deleted -- Ctrl+Z puts them back.");
}

void LayersPanel::frameContours()
{
    // Only the pointer is copied under the mutex. The copy keeps the set alive while its points
    // are walked without holding the lock.
    std::shared_ptr<const ContourLines> set;
    {
        std::lock_guard lock(shared_.contoursMutex);
        set = shared_.contours;
    }
    std::array<double, 3> lo, hi;
    if (!set || !contourBounds(*set, lo, hi)) return;
    if (!host_.frameSurveyBox(lo, hi)) {
        shared_.setStatus("Open a point cloud to frame the contours in the 3D view.");
        return;
    }
    shared_.setStatus("Framed the contours (" + fmtThousands(set->lines.size()) + " lines)");
}

void LayersPanel::contourStyleRow(int kind)
{
    ImGui::PushID(kind);
    // A titled separator: the title, then the rule under it.
    ImGui::TextUnformatted(kind == 0 ? "Contours (CONTOURS)" : "Major contours (CONTOURS_MAJOR)");
    ImGui::Separator();
    std::atomic<float>& width = kind == 0 ? shared_.ctrMinorThick : shared_.ctrMajorThick;
    std::atomic<float>& opacity = kind == 0 ? shared_.ctrMinorOpacity : shared_.ctrMajorOpacity;
    float w = width.load();
    // At 0 the slider shows words in place of a number, because 0 means the width is taken from
    // the CAD lines.
    if (propSliderFloat("Width", &w, 0.0f, 8.0f, w > 0.0f ? "%.1f px" : "as the lines"))
        width.store(contourWidthFromInput(w));
    {
        char tip[160];
        std::snprintf(tip, sizeof tip,
                      "Their width on screen, 1 to 8 pixels. 0: the width of the CAD lines (View 3D)%s.",
                      kind == 0 ? "" : ", one pixel more");
        rows::itemTooltip(tip);
    }
    // The slider shows the reverse of what is stored: opacity 0.7 appears as 30 %. Its upper end
    // of 95 matches the lowest opacity that contourOpacityFromTransparency returns.
    float transparency = (1.0f - opacity.load()) * 100.0f;
    if (propSliderFloat("Transparency", &transparency, 0.0f, 95.0f, "%.0f %%"))
        opacity.store(contourOpacityFromTransparency(transparency));
    rows::itemTooltip("0 %: opaque. Higher lets the points show through them.");
    ImGui::PopID();
}

void LayersPanel::drawContourStyle()
{
    if (!contourStyleOpen || !windowMayAppear("Contours: width and transparency")) return;
    // Placed at the mouse only when the window appears, so it can be moved afterwards.
    ImGui::SetNextWindowPos(ImGui::GetMousePos(), ImGuiCond_Appearing);
    if (ImGui::Begin("Contours: width and transparency", &contourStyleOpen,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextDisabled("How the 3D view draws Beta tools > Contours.");
        contourStyleRow(contourStyleFirst);
        // The kind whose menu opened the window comes first; one minus it gives the other, which
        // holds only while the kind is 0 or 1.
        contourStyleRow(1 - contourStyleFirst);
        ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
        if (ImGui::Button("Defaults")) {
            shared_.ctrMinorThick.store(0.0f);
            shared_.ctrMajorThick.store(0.0f);
            shared_.ctrMinorOpacity.store(1.0f);
            shared_.ctrMajorOpacity.store(1.0f);
        }
        rows::itemTooltip("The width of the CAD lines (majors one pixel more), opaque.");
        ImGui::SameLine();
        if (ImGui::Button("Close")) contourStyleOpen = false;
    }
    // ImGui wants End for each Begin, even when Begin returns false, so this stays outside the if.
    ImGui::End();
}

}  // namespace zelt::ui
