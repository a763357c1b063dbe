// The Properties panel's section for one 3D surface: its counts and area, its name, its display switches and
// its layer.
#include "ui/properties_panel.h"

#include "scene/vr_shared.h"
#include "ui/layers_panel.h"
#include "ui/property_rows.h"

#include <glm/geometric.hpp>
#include <imgui.h>

#include <cstdio>

namespace zelt::ui {

// Sums half the length of the cross product of two edges, which is the true area on a slope and
// not its plan area. Corners (0,0,0), (3,0,0) and (0,4,0) give a cross product of length 12, so an
// area of 6.
double surfaceArea3d(const Surface3d& s)
{
    double area = 0;
    const std::size_t n = s.vertices.size();
    for (const auto& t : s.triangles) {
        if (t[0] >= n || t[1] >= n || t[2] >= n) continue;
        const glm::dvec3 a = s.vertices[t[0]], b = s.vertices[t[1]], c = s.vertices[t[2]];
        area += 0.5 * glm::length(glm::cross(b - a, c - a));
    }
    return area;
}

// Shows the first surface of the snapshot, so the list must not be empty. The copy in the snapshot
// is also handed to each setter as the state the user saw, and surfaceEdit drops the change when
// the live surface no longer matches it.
void PropertiesPanel::drawSurface(const PropertyEditContext& ctx, const PropertiesSnapshot& snap)
{
    const LengthText lengths = ctx.shared.lengthText();
    const int index = snap.surfaces.front().first;
    const Surface3d& s = snap.surfaces.front().second;
    sectionHeading("3D surface");
    readOnlyRow("Points", std::to_string(s.vertices.size()));
    readOnlyRow("Triangles", std::to_string(s.triangles.size()));
    readOnlyRow("Break lines", std::to_string(s.breakLines.size()));
    char buf[64];
    // The text that comes back from lengths is itself the format, so it has to keep exactly one
    // conversion for a double.
    std::snprintf(buf, sizeof buf, lengths("%.4f m2").c_str(), surfaceArea3d(s));
    readOnlyRow("Area (3D)", buf);

    propLabel("Name");
    std::string typed;
    if (textField("##sname", s.name, 64, typed)) setSurfaceName(ctx, index, s, typed);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Its name in the Layers panel (empty: \"Surface\" and its number in the list -- now %s).",
                          surfaceLabel(s, index).c_str());
    // Checkbox writes through its pointer, so it gets local copies; s must keep the old values for
    // the comparison in surfaceEdit.
    bool faces = s.facesShown, contours = s.contours.show, wire = s.wireframe;
    propLabel("Show faces");
    if (ImGui::Checkbox("##sfaces", &faces)) setSurfaceShowFaces(ctx, index, s, faces);
    itemTooltip("The filled, shaded triangles of its mesh. Off, it is picked in the 3D view only through its "
                "wireframe (the Layers panel always selects it).");
    propLabel("Show contours");
    if (ImGui::Checkbox("##sctr", &contours)) setSurfaceShowContours(ctx, index, s, contours);
    itemTooltip("Its topographic contours (the steps, smoothing and colours are in the Surfaces panel).");
    propLabel("Show wireframe");
    if (ImGui::Checkbox("##swire", &wire)) setSurfaceShowWireframe(ctx, index, s, wire);
    itemTooltip("Every triangle edge of its mesh, as lines -- in the 3D view and in the headset.");

    // A layer index outside the list, such as -1, shows as an empty name.
    const std::string current =
        s.layer >= 0 && std::size_t(s.layer) < snap.layers.size() ? snap.layers[std::size_t(s.layer)].name : std::string();
    const std::string picked = layerComboRow("##p_Layer", current, snap.layers, ctx.shared);
    // A surface stores its layer as an index while the combo answers with a name, so the name is
    // looked up in the same snapshot list the combo was filled from.
    if (!picked.empty())
        for (std::size_t l = 0; l < snap.layers.size(); ++l)
            if (snap.layers[l].name == picked) setSurfaceLayer(ctx, index, s, std::int32_t(l));
}

}  // namespace zelt::ui
