// The selected faces and 3D surfaces onto the active layer: its name and colour, one undo step each.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "app/app.h"
#include "app/document/document.h"
#include "app/view/shell.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "app/view/tools/object_tools.h"
#include "render/face_edits.h"
#include "scene/undo_stack.h"

namespace zelt {
namespace {

// Puts the picked faces or 3D surfaces on the active layer, giving them that layer's name or index
// and its colour. Both methods take the same path: copy the active layer, copy the old list,
// change the entries under their own mutex while counting those that really differ, then raise the
// revision, record the undo step and report. Because the layer is read into a TargetLayer copy,
// layersMutex is released before the faces or surfaces are locked. With nothing picked, no layers
// or nothing to change, they return before any undo step is made.
struct TargetLayer {
    int index = 0;
    std::string name;  // at most 31 characters, as a layer field holds
    std::uint8_t r = 0, g = 0, b = 0;
};

// The active layer, its index clamped into the table; none without layers.
std::optional<TargetLayer> activeLayerOf(VrShared& s)
{
    std::lock_guard lock(s.layersMutex);
    // The clamp needs a table with at least one layer, as its upper bound would otherwise be -1.
    // With 3 layers an active index of 7 becomes 2, and -1 becomes 0.
    if (s.layers.empty()) return std::nullopt;
    TargetLayer t;
    t.index = std::clamp(s.activeLayer.load(), 0, int(s.layers.size()) - 1);
    const Layer& l = s.layers[std::size_t(t.index)];
    t.name = std::string(l.name, strnlen(l.name, sizeof l.name - 1));
    t.r = l.r, t.g = l.g, t.b = l.b;
    return t;
}

}  // namespace

void ViewObjectTools::moveFacesToLayer()
{
    VrShared& s = app.shared;
    if (selectedFaces.empty()) return;
    const std::optional<TargetLayer> target = activeLayerOf(s);
    if (!target) return;
    FaceEdit edit;
    edit.op = 1;
    edit.layerName = target->name;
    edit.red = target->r, edit.green = target->g, edit.blue = target->b;

    std::vector<Face> before;
    {
        std::lock_guard lock(s.facesMutex);
        before = s.faces;
    }
    std::size_t moved = 0;
    {
        std::lock_guard lock(s.facesMutex);
        // Only faces that change count: a face already there in that colour makes no undo step.
        std::unordered_set<std::int32_t> seen;
        // A repeated index counts once and one outside the list is passed over: {4, 4, 9} with 6
        // faces looks at face 4 alone.
        for (std::int32_t i : selectedFaces) {
            if (i < 0 || std::size_t(i) >= s.faces.size() || !seen.insert(i).second) continue;
            const Face& f = s.faces[std::size_t(i)];
            if (std::strncmp(f.layer, target->name.c_str(), sizeof f.layer) != 0 || f.colour[0] != target->r ||
                f.colour[1] != target->g || f.colour[2] != target->b)
                ++moved;
        }
        // The edit gets a copy of the indices, so selectedFaces keeps its contents whatever the
        // call does with the list.
        std::vector<std::int32_t> indices = selectedFaces;
        if (moved > 0) editSelectedFaces(s.faces, indices, edit);
    }
    if (moved == 0) return;
    s.facesRevision.fetch_add(1);
    recordFacesUndo(s, app.document.history, std::move(before));
    s.setStatus("Moved " + std::to_string(moved) + " face(s) to layer " + target->name);
}

void ViewObjectTools::moveSurfacesToLayer()
{
    VrShared& s = app.shared;
    const std::vector<int>& picked = app.view.surfaceSelection;
    if (picked.empty()) return;
    const std::optional<TargetLayer> target = activeLayerOf(s);
    if (!target) return;
    // The lock flags are copied out first, so the loop below need not hold layersMutex together
    // with surfacesMutex.
    std::vector<bool> lockedLayers;
    {
        std::lock_guard lock(s.layersMutex);
        for (const Layer& l : s.layers) lockedLayers.push_back(l.locked != 0);
    }

    SurfaceSnapshot before = snapshotSurfaces(s);
    std::size_t moved = 0;
    {
        std::lock_guard lock(s.surfacesMutex);
        for (int i : picked) {
            if (i < 0 || std::size_t(i) >= s.surfaces.size()) continue;
            Surface3d& surface = s.surfaces[std::size_t(i)];
            // Locked things stay where they are, as the selection leaves them alone.
            const bool onLockedLayer = surface.layer >= 0 && std::size_t(surface.layer) < lockedLayers.size() &&
                                       lockedLayers[std::size_t(surface.layer)];
            if (surface.locked || onLockedLayer) continue;
            if (surface.layer == target->index && surface.rgba[0] == target->r && surface.rgba[1] == target->g &&
                surface.rgba[2] == target->b)
                continue;
            // A surface refers to its layer by index, where a face carries the name. An index
            // picked twice is counted once, as the second time the surface already matches the
            // target.
            surface.layer = target->index;
            surface.rgba[0] = target->r, surface.rgba[1] = target->g, surface.rgba[2] = target->b;
            ++moved;
        }
    }
    if (moved == 0) return;
    s.surfacesRevision.fetch_add(1);
    recordSurfacesUndo(s, app.document.history, std::move(before.surfaces));
    s.setStatus("Moved " + std::to_string(moved) + " 3D surface(s) to layer " + target->name);
}

}  // namespace zelt
