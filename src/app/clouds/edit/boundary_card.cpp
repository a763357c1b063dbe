// The Boundary card of the Point cloud edit panel: traces the footprint of the selected cloud (its selected
// points, or every point the section slab keeps) and adds the loops to the drawing as lines on the active layer.
#include <imgui.h>

#include <cstdio>
#include <mutex>

#include "analysis/boundary_trace.h"
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/common/drawing_lines.h"
#include "render/section_slab.h"
#include "ui/property_rows.h"
#include "ui/section_cards.h"
#include "ui/skin.h"
#include "render/view_display.h"

namespace zelt {

// Works on the selected slot and returns silently, with boundaryStatus left as it was, when the
// index is out of range or the slot holds no octree. Otherwise the trace ends in one of two ways,
// lines added to the drawing or an error text, and both leave their message in boundaryStatus for
// drawBoundaryCard to show.
void CloudList::traceSelectedBoundary()
{
    const int index = selectedCloud;
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    const LoadedOctree& cloud = *clouds[std::size_t(index)].octree;
    // The filter captures the slabs by reference, so they must stay in scope until traceBoundary
    // returns. With no slab cutting the cloud the filter is left unset.
    const std::vector<ClipSlab> slabs = app.document.picture.clipPlanes(app.shared, &cloud);
    BoundaryFilter filter;
    if (!slabs.empty()) filter = [&slabs](float x, float y, float z) { return pointInSlabs(slabs, glm::vec3(x, y, z)); };
    // The mask is copied under its mutex so that the trace, which can be long, runs without
    // holding up whoever else needs the selection. With nothing selected it stays empty.
    std::vector<std::uint8_t> mask;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        if (app.shared.selectedPointCount > 0) mask = app.shared.pointSelectionMask;
    }
    BoundaryResult result;
    std::string error;
    if (traceBoundary(cloud, filter, mask, BoundaryOptions{boundarySampleLength, boundaryOffset}, &result, &error)) {
        std::vector<std::array<glm::dvec3, 2>> segments;
        // The loops are measured from cloudMin, so it is added in doubles to each vertex to get
        // the drawing's coordinates.
        const glm::dvec3 origin(cloud.cloudMin[0], cloud.cloudMin[1], cloud.cloudMin[2]);
        for (const BoundaryLoop& loop : result.loops)
            for (std::size_t k = 0; k < loop.xs.size(); ++k) {
                // The index wraps to close the ring: four vertices give the pairs 0-1, 1-2, 2-3
                // and 3-0. A loop thus adds as many lines as it has vertices.
                const std::size_t j = (k + 1) % loop.xs.size();
                segments.push_back({origin + glm::dvec3(loop.xs[k], loop.ys[k], loop.zs[k]),
                                    origin + glm::dvec3(loop.xs[j], loop.ys[j], loop.zs[j])});
            }
        // All loops go in by one call, together with the undo history.
        addLinesToDrawing(app.shared, app.document.history, segments);
        char text[512];
        std::snprintf(text, sizeof text, "Boundary: %s -> %zu lines", result.summary.c_str(), segments.size());
        boundaryStatus = text;
    } else {
        boundaryStatus = "Boundary: " + error;
    }
    app.shared.setStatus(boundaryStatus);
    std::fprintf(stderr, "[cloud] %s\n", boundaryStatus.c_str());
}

// beginCard and endCard must pair: a card that does not open returns without endCard, while every
// later way out calls it.
void CloudList::drawBoundaryCard()
{
    const LengthText lengths = app.shared.lengthText();
    if (!ui::beginCard("Boundary", ImVec4(0.27f, 0.66f, 0.35f, 1.0f), false)) return;
    // The index is tested before the slot is touched, since selectedCloud can be negative or past
    // the end.
    const bool hasSlot = selectedCloud >= 0 && std::size_t(selectedCloud) < clouds.size() && clouds[std::size_t(selectedCloud)].octree;
    const LoadedOctree* cloud = hasSlot ? clouds[std::size_t(selectedCloud)].octree.get() : nullptr;
    // The selected cloud's visibility is read from the view's display settings, as
    // CloudSampler::cloudSampled does, not from its slot's style.
    const bool hidden = cloud && !app.document.picture.cloudDisplay().shown;
    if (hidden) ImGui::TextUnformatted("The selected cloud is hidden -- show it to edit it.");
    if (!cloud || cloud->points.empty()) {
        ImGui::TextUnformatted("Open a point cloud to trace its boundary.");
        ui::endCard();
        return;
    }
    ImGui::BeginDisabled(hidden);
    ImGui::TextWrapped("Traces the outline of where there ARE points and draws it as lines on the active layer. Meant "
                       "for a cleaned, ground-only scan: the footprint is read in plan, so anything still standing "
                       "(vegetation, walls, a parked truck) widens it.");
    // The range spans a factor of 500, so the slider is logarithmic: 1 m sits nearly halfway
    // along, where a linear one would squeeze everything below 1 m into its first 4 percent.
    ui::propSliderFloat("Sample length##bndSample", &boundarySampleLength, 0.05f, 25.0f, lengths("%.2f m").c_str(),
                        ImGuiSliderFlags_Logarithmic);
    ImGui::SameLine();
    ui::helpMarker("The resolution of the outline, and the size of the grid cell it is traced on. Detail finer than this "
                   "cannot be represented, and a bay or a gap narrower than one cell closes over -- so it is also the "
                   "knob that decides how much of the ragged scan edge you keep. Start near the point spacing of the "
                   "scan and raise it until the outline stops chasing noise.");
    ui::propDragFloat("Offset##bndOffset", &boundaryOffset, 0.01f, -50.0f, 50.0f, lengths("%.2f m").c_str());
    ImGui::SameLine();
    ui::helpMarker("Moves the finished outline along its own outward normal. Positive grows the footprint, negative "
                   "shrinks it, zero leaves it on the edge of the occupied cells. Use a small negative value to pull the "
                   "line inside the ragged fringe of a scan.\n\nApplied as a TRUE Euclidean offset on the sampling grid "
                   "(the shape grown or shrunk by a disc of this radius), so the result can never cross or overlap "
                   "itself, whatever the shape: nearby lobes merge, a notch narrower than twice the offset closes, and "
                   "convex corners round with the offset radius -- which is what a real offset does. Resolution is the "
                   "sample length, so an offset smaller than about half a cell has no effect.");
    const int selected = app.shared.selectedPointCount;
    if (selected <= 0)
        ImGui::TextUnformatted("Using every visible point (nothing selected).");
    else
        ImGui::Text("Using the %d selected point%s.", selected, plural(selected));
    // The trace runs inside the click, so the frame waits for it, and the status line below
    // already shows the outcome in that same frame.
    if (ui::accentButton("Detect boundary", ImVec4(0.27f, 0.66f, 0.35f, 1.0f), ImVec2(-28, 0))) traceSelectedBoundary();
    ImGui::SameLine();
    ui::helpMarker("Adds the outline to the drawing on the ACTIVE layer, as ordinary lines -- undo (Ctrl+Z) removes "
                   "them, and they export with everything else. Interior voids (scan-line gaps, a cleaned-out pad, a "
                   "lake) are treated as part of the survey and NOT traced: the result is the outer outline only, one "
                   "loop per separate piece of the survey. The traced line is smoothed (corner cutting) before being "
                   "simplified, so a diagonal edge comes out as a clean line, not a staircase.");
    ImGui::EndDisabled();
    // Drawn after EndDisabled, so the last result is not greyed out when the cloud is hidden.
    if (!boundaryStatus.empty()) ImGui::TextWrapped("%s", boundaryStatus.c_str());
    ui::endCard();
}

}  // namespace zelt
