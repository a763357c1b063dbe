// The drawing's Point markers and the selection's vertex markers over the 3D view image.
#include <mutex>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/common/view_maths.h"
#include "app/view/overlays/markers.h"
#include "app/view/overlays/point_names.h"
#include "ui/imgui_glue/screen_point.h"
#include "ui/property_rows.h"

namespace zelt {
namespace {

// Keyed by layer name, the key a Point's layer is looked up with; if a name occurs twice, the
// later layer wins. The opaque alpha is replaced by the Point's own when the marker is made.
MarkerLayers markerLayers(VrShared& shared)
{
    MarkerLayers out;
    for (const LayerInfo& l : shared.copyLayers()) out[l.name] = {l.visible, IM_COL32(l.r, l.g, l.b, 255)};
    return out;
}

}  // namespace

// Gathers the markers while holding the state lock and projects and draws them after releasing it,
// which works because each marker is a copy. Without a camera there is nothing to project with.
void ViewTools::drawPointMarkers(ImDrawList* list, const ImVec2& imageMin)
{
    AppCadView& view = app.commands.cadView;
    if (!view.hasCamera()) return;
    const MarkerLayers layers = markerLayers(app.shared);
    std::vector<PointMarker> markers;
    {
        std::lock_guard lock(app.shared.stateMutex);
        // Which points the entities use is found (a walk of every entity) only when some Point may need a mark.
        const std::vector<std::uint32_t>& standalone = app.shared.standalonePointIndices();
        if (!standalone.empty())
            markers = standalonePointMarkers(app.shared.drawing, app.shared.refreshUsedPoints(), layers,
                                             view.selectedPointIds(), markerNames, &standalone);
    }
    for (const PointMarker& m : markers) {
        ImVec2 at;
        // A Point that cannot be projected is left out for this frame.
        if (!worldToImVec2(view, m.world, at)) continue;
        drawPointMarker(list, ImVec2(imageMin.x + at.x, imageMin.y + at.y), m);
    }
}

// Marks two sets: the vertices of the selected entities, and Points selected themselves that an
// entity uses. A selected Point that no entity uses is left to drawPointMarkers, which colours it
// cyan.
void ViewTools::drawSelectionMarkers(ImDrawList* list, const ImVec2& imageMin, bool transformRunning)
{
    AppCadView& view = app.commands.cadView;
    if (!view.hasCamera()) return;
    std::vector<glm::dvec3> vertices, usedSelected;
    {
        // Both locks are held while ids are resolved to positions. Code that takes both must keep
        // this order, edit before state, or two threads could each wait for the other.
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        const draw::Drawing& d = app.shared.drawing;
        const std::vector<std::uint32_t> ids =
            selectedIdsInOpenObject(d, app.shared.selectedEntityIds(), view.selectedPointIds());
        // Safe to dereference: selectionVertexIds returns only ids it found in this drawing, and
        // the locks are still held. Positions are copied, so no pointer outlives the block.
        for (std::uint32_t p : selectionVertexIds(d, ids)) vertices.push_back(d.findPoint(p)->p);
        // The used Points are refreshed only when a Point is selected, as nothing else here needs
        // them.
        if (!view.selectedPointIds().empty()) {
            const std::unordered_set<std::uint32_t>& used = app.shared.refreshUsedPoints();
            for (std::uint32_t id : view.selectedPointIds())
                if (const draw::DrawPoint* p = d.findPoint(id); p && used.count(id)) usedSelected.push_back(p->p);
        }
    }
    // Shifts the result to the image's corner only when the projection succeeded; on false the
    // caller must not use s.
    const auto at = [&](const glm::dvec3& w, ImVec2& s) {
        if (!worldToImVec2(view, w, s)) return false;
        s = ImVec2(imageMin.x + s.x, imageMin.y + s.y);
        return true;
    };
    for (const glm::dvec3& w : vertices) {
        ImVec2 s;
        if (!at(w, s)) continue;
        // While a transform runs, the vertices turn orange and larger with a white ring, to stand
        // out as what is being moved.
        if (transformRunning) {
            list->AddCircleFilled(s, 6.0f, IM_COL32(255, 165, 40, 245));
            list->AddCircle(s, 8.0f, IM_COL32(255, 255, 255, 255), 0, 2.0f);
        } else {
            list->AddCircleFilled(s, 5.0f, IM_COL32(0, 230, 255, 235));
            list->AddCircle(s, 6.5f, IM_COL32(15, 40, 50, 220), 0, 2.0f);
        }
    }
    // Drawn after the vertices, so a Point in both sets shows its amber dot on top.
    for (const glm::dvec3& w : usedSelected) {
        ImVec2 s;
        if (!at(w, s)) continue;
        list->AddCircleFilled(s, 5.0f, IM_COL32(255, 180, 40, 245));
        list->AddCircle(s, 7.5f, IM_COL32(70, 45, 8, 230), 0, 2.0f);
    }
}

void ViewTools::drawPointNames(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize)
{
    if (!pointNamesShown) return;
    CloudList& clouds = app.cloudList;
    // Holds pointers into the cloud list, so the list must not grow or shrink before the labels
    // are drawn.
    std::vector<NamedCloud> named;
    for (std::size_t i = 0; i < clouds.clouds.size(); ++i) {
        const CloudSlot& s = clouds.clouds[i];
        if (!s.octree || s.pointNames.empty()) continue;
        // The current cloud's visibility is read from the live display state, the others' from the
        // style in their slot; the layer must be visible in either case.
        const bool current = int(i) == clouds.selectedCloud;
        const bool eye = current ? app.view.cloudDisplay.shown : s.style.visible;
        if (!eye || !clouds.layerVisibleOf(s.layer)) continue;
        named.push_back({&s, current});
    }
    if (named.empty()) return;
    const CameraFrame& frame = app.view.frame;
    const int w = app.view.targets().width, h = app.view.targets().height;
    // True only for a place inside the image, right and bottom edges excluded: in an image 800
    // wide, x = 799.5 passes and 800 does not. renderToScreen must come first in the chain, as it
    // fills in the place the tests read.
    const FrameToImage project = [&](const std::array<double, 3>& f, ImVec2& at) {
        const glm::vec3 r = worldToRender(frame, app.cloudList.current.get(), glm::dvec3(f[0], f[1], f[2]));
        return renderToScreen(frame, w, h, r, at.x, at.y) && at.x >= 0 && at.y >= 0 && at.x < imageSize.x &&
               at.y < imageSize.y;
    };
    for (const PointNameLabel& l : pointNameLabels(named, project)) {
        // The current cloud's names are warmer and a little more opaque than the others', so
        // overlapping clouds can be told apart.
        const ImU32 colour = l.current ? IM_COL32(255, 240, 200, 240) : IM_COL32(210, 220, 235, 220);
        const ImVec2 at(imageMin.x + l.at.x, imageMin.y + l.at.y);
        list->AddCircleFilled(at, 2.0f, colour);
        ui::drawTextBox(list, ImVec2(at.x + 5, at.y - 8), l.name->c_str(), colour);
    }
}

}  // namespace zelt
