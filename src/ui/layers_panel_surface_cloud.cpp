// The "Convert to point cloud" submenu of a surface row: what to take (a lattice or the surface's own
// points, its lines, only their ends), the spacing, and the estimate that keeps a request within 50 M points.
#include "scene/vr_shared.h"
#include "ui/layers_panel.h"
#include "ui/property_rows.h"
#include "ui/row_toggles.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace zelt::ui {

// Adds two separate counts: points for the faces, then points for the lines when those are asked
// for. Coinciding points are not taken off, so the sum can exceed what is left after merging. With
// own points and ends only, 1000 vertices, 10 break lines and 40 boundary edges give 1000 + 20 +
// 80 = 1100.
double surfaceCloudEstimate(const Surface3d& s, const SurfaceCloudSettings& c)
{
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;
    double n = 0;
    if (c.ownPoints) {
        n = double(s.vertices.size());
    } else {
        // The estimate takes flat arrays, one vertex's coordinates after another and likewise the
        // triangles' indexes; own points need just the vertex count and skip this copying.
        vertices.reserve(3 * s.vertices.size());
        for (const auto& v : s.vertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
        for (const auto& t : s.triangles) triangles.insert(triangles.end(), t.begin(), t.end());
        n = estimateSurfaceSamples(vertices, triangles, c.spacing);
    }
    if (!c.lines) return n;
    if (c.endsOnly) return n + 2.0 * double(s.breakLines.size()) + 2.0 * double(s.boundaryEdges.size());
    double length = 0;
    // Boundary edges are pairs of vertex indexes, and one pointing past the vertices adds no
    // length instead of reading out of range. Break lines carry their own coordinates, so they
    // need no such check.
    for (const auto& e : s.boundaryEdges)
        if (e[0] < s.vertices.size() && e[1] < s.vertices.size()) {
            const auto d = s.vertices[e[0]] - s.vertices[e[1]];
            length += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        }
    for (const auto& b : s.breakLines) {
        const auto d = b[0] - b[1];
        length += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    return n + length / std::max(double(c.spacing), 0.005);
}

// Edits the host's settings in place, so the choices outlast the frame, and converts nothing
// itself: choosing Convert queues a request in r for the caller to carry out.
void LayersPanel::drawSurfaceCloudMenu(int index, LayersPanelRequests& r)
{
    SurfaceCloudSettings* c = host_.surfaceCloudSettings();
    if (!c) return;
    ImGui::Separator();
    if (!ImGui::BeginMenu("Convert to point cloud", !host_.surfaceToCloudRunning())) return;
    ImGui::Checkbox("Use the surface's own points##surfcloudown", &c->ownPoints);
    rows::itemTooltip("Its points as they are (every vertex of the mesh, once) instead of a new grid of points every "
                      "'Point spacing' filling it.");
    ImGui::Checkbox("Add its boundary and break lines##surfcloudlines", &c->lines);
    // Duplicates share a key of thousandths of the file's unit.
    rows::itemTooltip(shared_.lengthText().feet()
                          ? "Points every 'Point spacing' along the surface's outline and its break lines too. "
                            "Duplicates are merged: points at the same thousandth of a foot become one, and a grid "
                            "point closer than a third of the spacing to a line's point gives way to it."
                          : "Points every 'Point spacing' along the surface's outline and its break lines too. Duplicates "
                            "are merged: points at the same millimetre become one, and a grid point closer than a third of "
                            "the spacing to a line's point gives way to it.");
    if (c->lines) {
        ImGui::Indent();
        ImGui::Checkbox("Only the lines' own end points##surfcloudends", &c->endsOnly);
        rows::itemTooltip("The boundary's and the break lines' own end points (each corner once) instead of points "
                          "every 'Point spacing' along them.");
        ImGui::Unindent();
    }
    // A grid on the faces needs the spacing, and so do points along the lines; own points with no
    // lines, or with just their ends, do not.
    const bool spacingUnused = c->ownPoints && (!c->lines || c->endsOnly);
    ImGui::BeginDisabled(spacingUnused);
    ImGui::SetNextItemWidth(160);
    sliderFloatScrub("Point spacing##surfcloudsp", &c->spacing, 0.01f, 5.0f, shared_.lengthText()("%.3f m").c_str(),
                     ImGuiSliderFlags_Logarithmic);
    ImGui::EndDisabled();
    double estimate = 0;
    {
        // The lock covers the estimate alone, which reads the surface's geometry again on every
        // frame the submenu is open. An index out of range leaves the estimate at 0.
        std::lock_guard lock(shared_.surfacesMutex);
        if (index >= 0 && std::size_t(index) < shared_.surfaces.size())
            estimate = surfaceCloudEstimate(shared_.surfaces[std::size_t(index)], *c);
    }
    bool enabled = true;
    if (estimate > 50e6) {
        ImGui::TextColored(ImVec4(1.0f, 0.75f, 0.35f, 1.0f), "About %.1f M points: 50 M at most", estimate / 1e6);
        enabled = false;
    } else {
        ImGui::TextDisabled("About %.2f M points", estimate / 1e6);
        enabled = estimate >= 1;
    }
    // A negative index is never queued as a huge unsigned number: its estimate stayed 0, which
    // disables this entry.
    if (ImGui::MenuItem("Convert", nullptr, false, enabled)) r.surfaceRequests.push_back({8, std::uint32_t(index), {}});
    rows::itemTooltip("Makes the points a new point cloud on the surface's layer, in its colour -- kept in the project "
                      "at the next save. The surface stays.");
    ImGui::EndMenu();
}

}  // namespace zelt::ui
