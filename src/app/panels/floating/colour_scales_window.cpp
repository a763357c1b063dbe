// The colour scales window: the user's gradients, listed, added, copied, renamed, deleted and edited, and the chosen
// one set on the selector that opened the window. The presets live in the shared scene so the VR view sees them.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/geofeat/part.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include "app/clouds/files/files.h"
#include "ui/skin.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace zelt {

// Edits the user's gradient presets in a modal window and keeps the numbers that refer to them in
// step. A selector counts the built-in scales first, so preset k is stored as kBuiltInScales + k,
// and erasing a preset renumbers the selectors that eraseScale goes through. drawColourScales
// holds rampMutex while its popup is drawn, and the helpers it calls work on the presets under
// that lock. Finished edits raise scalesChanged, while heightRecolour, set on deletion or closing,
// has the height-coloured clouds done again after the lock is released.
std::string uniqueScaleName(const std::vector<GradientPreset>& presets, const std::string& base)
{
    auto taken = [&](const std::string& name) {
        return std::any_of(presets.begin(), presets.end(), [&](const GradientPreset& p) { return p.name == name; });
    };
    if (!taken(base)) return base;
    // Counting starts at 2 because the bare name is the first: with "Scale" and "Scale 2" taken,
    // the result is "Scale 3".
    for (int k = 2;; ++k) {
        const std::string name = base + " " + std::to_string(k);
        if (!taken(name)) return name;
    }
}

bool renumberScaleSelector(int& selector, int erased, int n)
{
    // n is the count after the erase. With four presets and number 1 erased, n is 3: a selector at
    // kBuiltInScales + 3 moves to + 2, and one at + 1 stays. Had number 3 been erased, the
    // selector on it would be past the end and step back to + 2.
    const int before = selector;
    // A selector past the erased preset moves down with its preset; one on the erased preset keeps its
    // number (the next preset moved into it) unless that is now past the end.
    if (selector > kBuiltInScales + erased) --selector;
    if (selector >= kBuiltInScales + n) selector = kBuiltInScales + n - 1;
    return selector != before;
}

namespace {

const ImVec4 kAccentTeal(0.13f, 0.66f, 0.60f, 1.0f);

// A gradient bar across the available width, stops in the order given (positions need not be sorted).
void drawColourRamp(const std::vector<ColourStop>& stops, float height)
{
    const float width = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    auto colourAt = [&](float t) {
        if (stops.empty()) return IM_COL32(0, 0, 0, 255);
        // Sorted on a copy, since the editor lists the stops in stored order and a row must not
        // jump while its position is dragged.
        std::vector<ColourStop> sorted = stops;
        std::sort(sorted.begin(), sorted.end(), [](const ColourStop& a, const ColourStop& b) { return a.pos < b.pos; });
        ColourStop lo = sorted.front(), hi = sorted.back();
        // Before the first stop and after the last, both ends are made the same, which gives that
        // stop's flat colour.
        if (t <= lo.pos) hi = lo;
        else if (t >= hi.pos) lo = hi;
        else
            for (std::size_t i = 1; i < sorted.size(); ++i)
                if (t <= sorted[i].pos) {
                    lo = sorted[i - 1];
                    hi = sorted[i];
                    break;
                }
        // Stops at 0.2 and 0.6 with t = 0.3 give f = 0.25. The test avoids dividing by zero when
        // lo and hi are the same stop.
        const float f = hi.pos > lo.pos ? (t - lo.pos) / (hi.pos - lo.pos) : 0.0f;
        return ImGui::ColorConvertFloat4ToU32(
            ImVec4(lo.r + (hi.r - lo.r) * f, lo.g + (hi.g - lo.g) * f, lo.b + (hi.b - lo.b) * f, 1.0f));
    };
    const int steps = 32;
    // The bar is made of 32 strips, blended from left to right within themselves: at a width of
    // 320, strip 8 runs from 80 to 90.
    for (int i = 0; i < steps; ++i) {
        const float a = float(i) / steps, b = float(i + 1) / steps;
        dl->AddRectFilledMultiColor(ImVec2(p.x + width * a, p.y), ImVec2(p.x + width * b, p.y + height), colourAt(a),
                                    colourAt(b), colourAt(b), colourAt(a));
    }
    // Drawing into the draw list does not move the layout cursor; this reserves the space.
    ImGui::Dummy(ImVec2(width, height));
}

}  // namespace

void CloudFiles::openColourScales(int target, int selectorValue)
{
    colourScalesOpen = true;
    colourScalesTarget = target;
    // A built-in selector has no preset to show and opens on the first one; kBuiltInScales + 2
    // opens on preset 2.
    colourScaleSelection = selectorValue > kBuiltInScales - 1 ? selectorValue - kBuiltInScales : 0;
}

void CloudFiles::eraseScale(std::vector<GradientPreset>& presets, int k)
{
    // The last remaining preset is not erased, so n below is at least 1 and a selector has a
    // preset to fall back on.
    if (k >= 0 && std::size_t(k) < presets.size() && presets.size() > 1) {
        presets.erase(presets.begin() + k);
        const int n = int(presets.size());
        renumberScaleSelector(app.view.cloudDisplay.rampType, k, n);
        for (CloudSlot& slot : app.cloudList.clouds) renumberScaleSelector(slot.style.intensityRamp, k, n);
        // The renumbering stands first in the || so that it runs in any case. The second test
        // catches a scale that keeps its number but now means the next preset.
        if (renumberScaleSelector(app.cloudList.heightScale, k, n) || app.cloudList.heightScale >= kBuiltInScales)
            heightRecolour = true;
        scalesChanged = true;
    }
}

void CloudFiles::drawColourScales()
{
    const char* id = "Colour scales";
    openWhenNoOtherPopup(id, colourScalesOpen);
    centreNextModal();
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        std::lock_guard<std::mutex> lock(app.shared.rampMutex);
        std::vector<GradientPreset>& presets = app.shared.gradientPresets;
        // Keeps the list from being empty, which the clamp and the index of the chosen preset rely
        // on.
        if (presets.empty()) presets.push_back({"Custom", {{0, 0, 0, 0}, {1, 1, 1, 1}}});
        // The Delete button below just notes the number; erasing waits for the next frame, before
        // a reference to a preset is taken.
        if (colourScaleToDelete >= 0) {
            eraseScale(presets, colourScaleToDelete);
            colourScaleToDelete = -1;
        }
        colourScaleSelection = std::clamp(colourScaleSelection, 0, int(presets.size()) - 1);
        ImGui::TextUnformatted("Your colour scales");
        ImGui::TextDisabled("Saved beside ZELTA -- they outlive the project and the session.");
        ImGui::Spacing();
        ImGui::BeginChild("##scalelist", ImVec2(430, 190), true);
        for (std::size_t i = 0; i < presets.size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(presets[i].name.c_str(), int(i) == colourScaleSelection, 0, ImVec2(0, 18)))
                colourScaleSelection = int(i);
            drawColourRamp(presets[i].stops, 10);
            ImGui::PopID();
        }
        ImGui::EndChild();
        if (ImGui::Button("New", ImVec2(138, 0))) {
            presets.push_back({uniqueScaleName(presets, "Scale"), {{0, 0, 0, 0}, {1, 1, 1, 1}}});
            colourScaleSelection = int(presets.size()) - 1;
            scalesChanged = true;
        }
        ImGui::SameLine();
        if (ImGui::Button("Duplicate", ImVec2(138, 0))) {
            const GradientPreset copy = presets[std::size_t(colourScaleSelection)];
            presets.push_back({uniqueScaleName(presets, copy.name), copy.stops});
            colourScaleSelection = int(presets.size()) - 1;
            scalesChanged = true;
        }
        ImGui::SameLine();
        ImGui::BeginDisabled(presets.size() < 2);
        if (ImGui::Button("Delete", ImVec2(138, 0))) colourScaleToDelete = colourScaleSelection;
        ImGui::EndDisabled();
        ImGui::Separator();

        GradientPreset& chosen = presets[std::size_t(colourScaleSelection)];
        // Refilled from the name each frame. While the field is being typed in, Dear ImGui works
        // on its own text, so emptying it leaves the last non-empty name in place.
        std::snprintf(scaleNameBuffer, sizeof scaleNameBuffer, "%s", chosen.name.c_str());
        ImGui::SetNextItemWidth(430);
        if (ImGui::InputText("Name##scaleName", scaleNameBuffer, sizeof scaleNameBuffer) && scaleNameBuffer[0] != '\0')
            chosen.name = scaleNameBuffer;
        if (ImGui::IsItemDeactivatedAfterEdit()) scalesChanged = true;
        drawColourRamp(chosen.stops, 22);
        int dropStop = -1;
        for (std::size_t i = 0; i < chosen.stops.size(); ++i) {
            ColourStop& s = chosen.stops[i];
            ImGui::PushID(1000 + int(i));
            float rgb[3] = {s.r, s.g, s.b};
            if (ImGui::ColorEdit3("##c", rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
                s.r = rgb[0];
                s.g = rgb[1];
                s.b = rgb[2];
            }
            if (ImGui::IsItemDeactivatedAfterEdit()) scalesChanged = true;
            ImGui::SameLine();
            ImGui::SetNextItemWidth(300);
            ImGui::SliderFloat("##p", &s.pos, 0.0f, 1.0f, "%.2f");
            if (ImGui::IsItemDeactivatedAfterEdit()) scalesChanged = true;
            ImGui::SameLine();
            ImGui::BeginDisabled(chosen.stops.size() <= 2);
            if (ImGui::SmallButton("Del")) dropStop = int(i);
            ImGui::EndDisabled();
            ImGui::PopID();
        }
        // Erased after the loop, so the row being drawn keeps its stop and PushID and PopID stay
        // paired.
        if (dropStop >= 0 && chosen.stops.size() > 2) {
            chosen.stops.erase(chosen.stops.begin() + dropStop);
            scalesChanged = true;
        }
        // The shader carries six stops.
        ImGui::BeginDisabled(chosen.stops.size() >= 6);
        if (ImGui::Button("Add stop")) {
            // Appended whatever its position, since the ramp sorts for itself.
            chosen.stops.push_back({0.5f, 1, 1, 1});
            scalesChanged = true;
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::TextDisabled("up to 6 -- the shader carries six");
        ImGui::Spacing();
        ImGui::Separator();
        if (ui::accentButton("Use this scale", kAccentTeal, ImVec2(200, 0))) {
            // Target 100 is the height scale, 1 to 3 pick measureColouring 0 to 2, and other
            // values set the view's ramp type.
            if (colourScalesTarget == 100) app.cloudList.heightScale = colourScaleSelection + kBuiltInScales;
            else if (colourScalesTarget >= 1 && colourScalesTarget <= 3)  // a geometric-features measure
                app.vr.measureColouring[std::size_t(colourScalesTarget - 1)].ramp = colourScaleSelection + kBuiltInScales;
            else app.view.cloudDisplay.rampType = colourScaleSelection + kBuiltInScales;
            colourScalesOpen = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Close", ImVec2(150, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
            colourScalesOpen = false;
            ImGui::CloseCurrentPopup();
        }
        // Closing colours the height-coloured clouds again with the scale as edited.
        if (!colourScalesOpen && app.cloudList.heightScale >= kBuiltInScales) heightRecolour = true;
        if (!colourScalesOpen)
            for (const VrBridge::MeasureColouring& m : app.vr.measureColouring)
                if (m.ramp >= kBuiltInScales) app.geoFeatures.recolourMeasuresRequested = true;
        ImGui::EndPopup();
    }
    // The height colours are computed per cloud: a changed user scale colours them again.
    if (heightRecolour) {
        heightRecolour = false;
        // This runs outside the popup's block, so the lock on rampMutex has been let go and a flag
        // raised earlier is honoured with the window closed.
        for (std::size_t i = 0; i < app.cloudList.clouds.size(); ++i)
            if (app.cloudList.cloudColouredByHeight(int(i))) app.cloudList.colourCloudByHeight(int(i));
    }
}

}  // namespace zelt
