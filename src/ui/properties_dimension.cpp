// The Properties panel's section for the one selected dimension: its points by kind, the value it reads with the
// current style, the note of a point-info dimension, the fields of a geometric-tolerance frame, and whether it
// follows the geometry under it.
#include "ui/properties_panel.h"

#include "scene/vr_shared.h"
#include "ui/dimension_properties.h"
#include "ui/property_rows.h"
#include "ui/property_values.h"

#include <glm/geometric.hpp>
#include <imgui.h>

#include <cstdio>

namespace zelt::ui {

// Rows are filled from the snapshot, and an edit is handed to a setter together with ctx instead
// of being written into d. The kind picks the rows; the association and break controls below are
// shared by the kinds that do not return early.
void PropertiesPanel::drawDimension(const PropertyEditContext& ctx, const PropertiesSnapshot& snap)
{
    const LengthText lengths = ctx.shared.lengthText();
    const Dimension& d = snap.dimension;
    const int kind = d.kind;
    sectionHeading(dimensionHeading(kind));
    const auto refuse = statusRefusal(ctx.shared);
    // The last argument names the point to the setter: 0 is a, 1 is b and 2 is c. typed holds a
    // usable value only when xyzFields returns true.
    auto coordinates = [&](const char* label, const char* id, const glm::dvec3& value, int which) {
        propLabel(label);
        glm::dvec3 typed;
        if (xyzFields(id, value, "%.4f", typed, refuse)) setDimensionPoint(ctx, d, which, typed);
    };
    char buf[96];
    if (kind == DimPointLabel) {
        std::snprintf(buf, sizeof buf, "%.4f  %.4f  %.4f", d.a.x, d.a.y, d.a.z);
        readOnlyRow("Point X / Y / Z", buf);
        if (snap.hasShift) {
            // Subtracting the shift undoes it: a stored x of 12.5 with a shift of -1000 shows
            // 1012.5.
            const glm::dvec3 g = d.a - snap.shift;
            std::snprintf(buf, sizeof buf, "%.4f  %.4f  %.4f", g.x, g.y, g.z);
            readOnlyRow("Geographic X / Y / Z", buf);
            // Asks about the item drawn last, so nothing may be drawn between the row and this
            // test.
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("The survey coordinates (the global shift taken back off) -- what its box in the 3D "
                                  "view shows.");
        }
        propLabel("Name");
        std::string text;
        // The size of d.name goes along as the limit, because the name has to fit the room the
        // dimension has for it.
        if (textField("##dname", d.name, sizeof d.name, text)) setDimensionName(ctx, d, text);
        // A point label measures nothing, so it gets neither the association buttons nor the break
        // setting.
        return;
    }
    if (kind == DimCentreLine) {
        coordinates("From X / Y / Z", "##da", d.a, 0);
        coordinates("To X / Y / Z", "##db", d.b, 1);
        // The text from lengths() is itself the format, so it must keep exactly one conversion for
        // a double. The temporary string lives until the call ends, which keeps c_str() valid.
        std::snprintf(buf, sizeof buf, lengths("%.4f m").c_str(), glm::length(d.b - d.a));
        readOnlyRow("Length", buf);
    } else if (kind == DimTolerance) {
        drawToleranceFrame(ctx, snap);
        // Here b is where the frame stands and a is the tip of its leader, so the rows come in the
        // reverse order of the other kinds while the point numbers stay the same.
        coordinates("Frame X / Y / Z", "##db", d.b, 1);
        coordinates("Leader to X / Y / Z", "##da", d.a, 0);
    } else if (kind == DimAligned || kind < 0) {
        coordinates("From X / Y / Z", "##da", d.a, 0);
        coordinates("To X / Y / Z", "##db", d.b, 1);
        std::snprintf(buf, sizeof buf, lengths("%.4f m").c_str(), glm::length(d.b - d.a));
        readOnlyRow("Value", buf);
        for (const auto& [label, text] : measureRows(d.b - d.a, lengths)) readOnlyRow(label.c_str(), text);
        // The offset is stored as a vector; the row shows its length without the direction.
        std::snprintf(buf, sizeof buf, lengths("%.4f m").c_str(), glm::length(d.off));
        readOnlyRow("Offset", buf);
    } else {
        const DimensionRowLabels rows = dimensionRowLabels(kind);
        // A null label means that this kind has no use for the point, and its row is left out.
        if (rows.c) coordinates(rows.c, "##dc", d.c, 2);
        if (rows.a) coordinates(rows.a, "##da", d.a, 0);
        if (rows.b) coordinates(rows.b, "##db", d.b, 1);
        DimGeometry geometry;
        // The value is read from geometry only after buildGeometry reports success; otherwise the
        // row is missing instead of showing a number that was never measured.
        if (d.buildGeometry(geometry)) readOnlyRow("Value", d.formatText(geometry.value, snap.dimStyle, 0));
        if (kind == DimOrdinate || kind == DimLinear) {
            std::snprintf(buf, sizeof buf, "%.3f  %.3f  %.3f", d.dir.x, d.dir.y, d.dir.z);
            readOnlyRow("Measured along", buf);
        }
    }

    ImGui::Spacing();
    readOnlyRow("Associative", dimensionAssociation(d));
    ImGui::SameLine();
    helpMarker("An associative dimension moves and re-measures when the Points (or the circle, the arc, the two "
               "lines) it was made on move. Dragging one of its own grips off a Point lets go of that Point. "
               "Disassociate keeps it where it is; Reassociate looks for geometry under it again.");
    // Half the width less half the gap lets both buttons fill the row: 300 pixels with a gap of 8
    // gives 146 each, and 146 + 8 + 146 is 300.
    const float half = ImGui::GetContentRegionAvail().x * 0.5f - ImGui::GetStyle().ItemSpacing.x * 0.5f;
    if (ImGui::Button("Disassociate##dimfree", ImVec2(half, 0))) disassociateDimension(ctx, d);
    ImGui::SameLine();
    if (ImGui::Button("Reassociate##dimtie", ImVec2(half, 0))) reassociateDimension(ctx, d);
    // The checkbox works on a local copy of the flag bit, so the snapshot stays as it was and the
    // change goes through setDimensionBreak.
    bool breaks = (d.flags & kDimAutoBreaks) != 0;
    if (ImGui::Checkbox("Break where objects cross it##dimbrk", &breaks)) setDimensionBreak(ctx, d, breaks);
    ImGui::SameLine();
    helpMarker("DIMBREAK: the dimension's lines leave a gap where a line of the drawing crosses them (the gap: "
               "DIMSTYLE > Break gap). The gaps follow the drawing as it changes.");
}

// The whole frame is one text in d.name. It is split into fields on every call, a widget changes
// one of them, and apply joins them again and stores the result, so the other fields are carried
// along unchanged.
void PropertiesPanel::drawToleranceFrame(const PropertyEditContext& ctx, const PropertiesSnapshot& snap)
{
    const Dimension& d = snap.dimension;
    ToleranceFields fields = splitToleranceFields(d.name);
    const int characteristic = frameCharacteristic(fields);
    auto apply = [&] {
        std::string text;
        // On failure nothing is stored, and since fields is local, the refused edit is gone at the
        // next call, which splits the stored text again.
        if (!joinToleranceFields(fields, text)) {
            // The frame lives in the dimension's own text: what does not fit is refused, never cut.
            frameMessage = "Too long: the characteristic, the tolerance and the datums hold " +
                           std::to_string(kFrameTextLimit - 4) + " characters together. Nothing was changed.";
            return;
        }
        // The message outlives the frame it was set in and stays on view until an edit is
        // accepted.
        frameMessage.clear();
        setDimensionFrame(ctx, d, text);
    };
    propLabel("Characteristic");
    ImGui::SetNextItemWidth(-1);
    const std::string preview =
        std::string(gdtCharacteristicSymbol(characteristic)) + "  " + gdtCharacteristicName(characteristic);
    if (reportedBeginCombo("##p_Characteristic", preview.c_str())) {
        for (int i = 0; i < 14; ++i) {
            const std::string item = std::string(gdtCharacteristicSymbol(i)) + "  " + gdtCharacteristicName(i);
            ImGui::PushID(i);
            if (ImGui::Selectable(item.c_str(), i == characteristic)) {
                // The field holds the list index as text, so picking the third entry stores "2".
                // It must be set before apply, which captures fields by reference.
                fields[0] = std::to_string(i);
                apply();
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    static const char* const labels[] = {"Tolerance", "Datum 1", "Datum 2", "Datum 3"};
    // Starts at 1 because field 0 is the characteristic chosen above. The label index is one
    // lower, so the four labels cover at most five fields.
    for (std::size_t i = 1; i < fields.size(); ++i) {
        // The text fields below share the ID "##gdtf"; the pushed index is what keeps them apart.
        ImGui::PushID(int(i));
        propLabel(labels[i - 1]);
        if (i == 1) {
            helpMarker("The tolerance zone: a value, 'D' in front for a diameter zone (D0.05), 'M' or 'L' after it for "
                       "the maximum / least material condition (D0.05M).");
            ImGui::SameLine();
        }
        std::string typed;
        if (textField("##gdtf", fields[i], 16, typed)) {
            fields[i] = typed;
            apply();
        }
        ImGui::PopID();
    }
    // The message is passed through "%s" so that it is shown as plain text and not taken as a
    // format.
    if (!frameMessage.empty()) ImGui::TextColored(ImVec4(1.0f, 0.6f, 0.25f, 1.0f), "%s", frameMessage.c_str());
    // Built from the stored dimension and not from fields, so after a refused edit it still shows
    // the frame as it stands. The measured value is passed as 0.
    readOnlyRow("Reads", d.formatText(0.0, snap.dimStyle, 0));
}

}  // namespace zelt::ui
