// The Properties panel's face rows: the single face's measures and the style rows (layer, colour,
// transparency, fill, hatch) that serve one face or every face of a mixed selection, one undo step per change.
#include "ui/properties_panel.h"

#include "scene/vr_shared.h"
#include "ui/property_rows.h"

#include <glm/geometric.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelt::ui {
namespace {

// The layer name sits in a fixed array that may be full to its last byte with no terminator, so
// the search for the end stops at the array's size.
std::string faceLayer(const Face& f) { return std::string(f.layer, strnlen(f.layer, sizeof f.layer)); }

// Alpha counts opacity and the panel shows the reverse: 255 gives 0 percent, 153 gives 40 and 0
// gives 100.
int transparencyPercent(std::uint8_t alpha) { return int(std::lround((255 - alpha) * 100.0 / 255.0)); }

// The position in this list is the value stored in a face's hatch.
const char* const kHatchNames[] = {"None", "Lines", "Cross-hatch"};

// A check box in the mixed state while `mixed`.
bool mixedCheckbox(const char* id, bool* value, bool mixed)
{
    // The flag changes only how the box looks. Push and pop must stay under the same condition, or
    // ImGui's item flag stack goes out of balance.
    if (mixed) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
    const bool clicked = ImGui::Checkbox(id, value);
    if (mixed) ImGui::PopItemFlag();
    return clicked;
}

}  // namespace

// Newell's method: the edge terms add up to a vector along the normal, twice the area long. The
// unit square run counter-clockwise seen from above sums to (0, 0, 2), so its area is 1 and its
// normal +Z; run clockwise, the normal is -Z. An empty or collapsed outline gives area 0 and +Z.
double polygonAreaNormal(const std::vector<glm::dvec3>& v, glm::dvec3& normal)
{
    glm::dvec3 n(0.0);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const glm::dvec3& a = v[i];
        // The modulo joins the last corner back to the first. An empty list skips the loop, so it
        // cannot divide by zero.
        const glm::dvec3& b = v[(i + 1) % v.size()];
        n += glm::dvec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    const double length = glm::length(n);
    normal = length > 0 ? n / length : glm::dvec3(0, 0, 1);
    return length / 2;
}

// Compares each face with the first one and shows the first one's values, or a mixed state where
// they differ. A change is handed to faceEdit with the whole list of shown faces, so one face and
// many take the same path.
void PropertiesPanel::faceStyleRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap)
{
    if (snap.faces.empty()) return;
    const ShownFaces& shown = snap.faces;
    const Face& first = snap.faces.front().second;
    bool layerMixed = false, byLayerMixed = false, alphaMixed = false, fillMixed = false, hatchMixed = false;
    bool spacingMixed = false, angleMixed = false, anyHatched = false;
    for (const auto& [index, f] : snap.faces) {
        layerMixed |= faceLayer(f) != faceLayer(first);
        byLayerMixed |= f.colourByLayer != first.colourByLayer;
        // Only alpha is compared here, as transparency has its own row. The colour edits below
        // likewise put each face's alpha back.
        alphaMixed |= f.colour[3] != first.colour[3];
        fillMixed |= f.fill != first.fill;
        hatchMixed |= f.hatch != first.hatch;
        spacingMixed |= f.hatchSpacing != first.hatchSpacing;
        angleMixed |= f.hatchAngle != first.hatchAngle;
        anyHatched |= f.hatch != 0;
    }
    auto layerColour = [&](const std::string& name, std::array<std::uint8_t, 3>& rgb) {
        for (const LayerInfo& l : snap.layers)
            if (l.name == name) {
                rgb = {l.r, l.g, l.b};
                return true;
            }
        return false;
    };

    // An empty current name stands for mixed layers, and an empty result means that nothing was
    // picked.
    const std::string picked = layerComboRow("##p_Layer", layerMixed ? std::string() : faceLayer(first), snap.layers,
                                             ctx.shared);
    if (!picked.empty()) faceEdit(ctx, shown, [&](Face& f) { copyFixedText(f.layer, picked); });

    // Three states: -1 when the faces differ, 1 when all take their layer's colour, 0 when all
    // have their own.
    const int byLayerState = byLayerMixed ? -1 : first.colourByLayer ? 1 : 0;
    std::array<std::uint8_t, 3> rgb{first.colour[0], first.colour[1], first.colour[2]};
    // The stored colour may not be the one on show while ByLayer is on, so the swatch takes the
    // layer's. If the layer is not listed, rgb keeps the stored colour.
    if (byLayerState == 1) layerColour(faceLayer(first), rgb);
    bool newByLayer = false;
    // A result of 2 means that a colour was picked into rgb; 1 means that the ByLayer box changed
    // and newByLayer holds its new state.
    const int colour = colourByLayerRow("##faceCol", byLayerState, rgb, newByLayer, pendingColour);
    if (colour == 2)
        faceEdit(ctx, shown, [&](Face& f) {
            f.colour = {rgb[0], rgb[1], rgb[2], f.colour[3]};
            f.colourByLayer = 0;
        });
    else if (colour == 1 && newByLayer)
        faceEdit(ctx, shown, [](Face& f) { f.colourByLayer = 1; });
    else if (colour == 1)
        faceEdit(ctx, shown, [&](Face& f) {
            // Switching ByLayer off gives each face the colour of its own layer, so it keeps its
            // look. Faces that already had their own colour must be skipped, or they would lose
            // it.
            if (!f.colourByLayer) return;
            std::array<std::uint8_t, 3> own;
            if (layerColour(faceLayer(f), own)) f.colour = {own[0], own[1], own[2], f.colour[3]};
            f.colourByLayer = 0;
        });

    // One drag is one change: the value is kept while the slider is held and applied when it is let go.
    propLabel("Transparency");
    // The id depends on the ImGui id stack. It ties the pending value to this very slider, so the
    // single-face rows and the summary's rows do not pick up each other's.
    const ImGuiID sliderId = ImGui::GetID("##ftransp");
    int percent = pendingTransparency.id == sliderId ? pendingTransparency.percent : transparencyPercent(first.colour[3]);
    ImGui::SetNextItemWidth(-1);
    if (alphaMixed && pendingTransparency.id != sliderId) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
    const bool moved = ImGui::SliderInt("##ftransp", &percent, 0, 95, "%d %%");
    if (alphaMixed && pendingTransparency.id != sliderId) ImGui::PopItemFlag();
    itemTooltip("Its own transparency, on top of View > Face opacity (0 %% solid). Ctrl+click to type a value.");
    if (moved) pendingTransparency = {sliderId, percent};
    // Comes after the value is stored, so a change made in the same frame as the release still
    // counts. Applying on each move would call faceEdit, and so add an undo step, many times per
    // drag.
    if (pendingTransparency.id == sliderId && !ImGui::IsItemActive()) {
        const int p = std::clamp(pendingTransparency.percent, 0, 95);
        // Cleared before the edit, so the value is applied once and the slider goes back to
        // following the faces.
        pendingTransparency = {};
        // The inverse of transparencyPercent: 40 gives 255 - 102 = 153, which shows as 40 again.
        const auto alpha = std::uint8_t(std::lround(255 - p * 2.55));
        faceEdit(ctx, shown, [alpha](Face& f) { f.colour[3] = alpha; });
    }

    propLabel("Fill");
    bool fill = first.fill != 0;
    // The box starts from the first face's fill, so a click while mixed gives all faces the
    // opposite of the first one's.
    if (mixedCheckbox("##ffill", &fill, fillMixed)) faceEdit(ctx, shown, [fill](Face& f) { f.fill = fill ? 1 : 0; });
    itemTooltip("Filled with its colour. Off: only the hatch (and its edges' lines) show.");

    propLabel("Hatch");
    ImGui::SetNextItemWidth(-1);
    const int shownHatch = std::min<int>(first.hatch, 2);
    if (reportedBeginCombo("##p_Hatch", hatchMixed ? "(mixed)" : kHatchNames[shownHatch])) {
        // While mixed, no entry is marked as current; picking one gives it to all the faces.
        for (int k = 0; k < 3; ++k)
            if (ImGui::Selectable(kHatchNames[k], !hatchMixed && k == shownHatch))
                faceEdit(ctx, shown, [k](Face& f) { f.hatch = std::uint8_t(k); });
        ImGui::EndCombo();
    }
    // One hatched face is enough to show the next two rows, and a value typed there is also stored
    // in the faces without a hatch.
    if (!anyHatched) return;
    const auto refuse = statusRefusal(ctx.shared);
    double value = 0;
    propLabel("Hatch spacing (m)");
    // The text "(mixed)" serves as the number format. It has no conversion in it, so the field
    // shows the word instead of the 0 passed with it.
    if (spacingMixed ? numberField("##fhsp", 0, "(mixed)", value, refuse)
                     : numberField("##fhsp", first.hatchSpacing, "%.3f", value, refuse))
        if (value > 0.0001) faceEdit(ctx, shown, [value](Face& f) { f.hatchSpacing = float(value); });
    propLabel("Hatch angle (deg)");
    if (angleMixed ? numberField("##fhang", 0, "(mixed)", value, refuse)
                   : numberField("##fhang", first.hatchAngle, "%.1f", value, refuse))
        faceEdit(ctx, shown, [value](Face& f) { f.hatchAngle = float(value); });
    itemTooltip("In the face's plane: from its level direction (on a level face, from +X), counter-clockwise.");
}

// Shows the measures of the first face and then the shared style rows. It reads faces.front(), so
// the snapshot must hold a face.
void PropertiesPanel::drawFace(const PropertyEditContext& ctx, const PropertiesSnapshot& snap)
{
    const LengthText lengths = ctx.shared.lengthText();
    const Face& f = snap.faces.front().second;
    sectionHeading("Face");
    glm::dvec3 normal;
    const double area = polygonAreaNormal(f.vertices, normal);
    double perimeter = 0;
    // The modulo adds the closing edge from the last corner to the first.
    for (std::size_t i = 0; i < f.vertices.size(); ++i)
        perimeter += glm::length(f.vertices[(i + 1) % f.vertices.size()] - f.vertices[i]);
    char buf[96];
    readOnlyRow("Vertices", std::to_string(f.vertices.size()));
    std::snprintf(buf, sizeof buf, lengths("%.4f m2").c_str(), area);
    readOnlyRow("Area", buf);
    std::snprintf(buf, sizeof buf, lengths("%.4f m").c_str(), perimeter);
    readOnlyRow("Perimeter", buf);
    std::snprintf(buf, sizeof buf, "%.5f  %.5f  %.5f", normal.x, normal.y, normal.z);
    readOnlyRow("Normal", buf);
    faceStyleRows(ctx, snap);
    ImGui::TextDisabled("Its corners follow the lines' Points; move those to reshape it.");
}

}  // namespace zelt::ui
