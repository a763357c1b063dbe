/*
 * Lets the right trigger pick up, pull and drop one vertex of a 3D surface. runSurfacePoints is
 * the frame's entry: it clears the hover, searches for a vertex near the right tip, then releases,
 * grabs or drags according to the trigger, and finally adds a marker. The grab lives in
 * s.surfaceGrab between frames, together with a copy of the surfaces that serves both undo and
 * cancel. The surfaces themselves are read and written under surfacesMutex, and surfacesRevision
 * is raised after a change to them.
 */
#include "vr/surface_points.h"

#include "render/desktop_view.h"
#include "render/section_slab.h"
#include "scene/vr_shared.h"
#include "vr/edit_commit.h"
#include "vr/markers.h"
#include "vr/poses.h"
#include "vr/session_record.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace zelt {
namespace {

// The tool yields the right trigger to whatever else uses it: point selection, the hand menu,
// guides, the move tool (8), an open radial, or a drawing with points already placed.
bool available(const VrSession& s)
{
    const VrShared& shared = *s.shared;
    return shared.vrShowSurfOverlay.load() && s.handValid[1] && !shared.ptSelMode.load() && !s.handMenuOpen &&
           !s.plane.guideMode && shared.drawTool.load() != 8 && s.radial.openRadial == VrRadial::None &&
           s.snap.placedPoints.empty();
}

// Finds the visible vertex nearest the right tip and strictly closer than h. With h = 0.02,
// vertices at 0.015 and 0.01 leave the second hovered, and one at exactly 0.02 is ignored. If
// nothing qualifies, the hover stays at the -1 the caller set.
void hoverSearch(VrSession& s, float h)
{
    VrShared& shared = *s.shared;
    VrSurfaceGrab& g = s.surfaceGrab;
    // Copied first so that layersMutex is released before surfacesMutex is taken. A surface whose
    // layer index is negative or past this list is treated as editable.
    std::vector<bool> editable;
    {
        std::lock_guard lock(shared.layersMutex);
        for (const Layer& l : shared.layers) editable.push_back(l.visible && !l.locked);
    }
    // The section keeps what lies outside it out of reach, whether or not it also cuts the drawn lines: the work
    // planes' slabs in plane mode, else the Section panel's own slab across its axis.
    SectionSettings section = sectionSettingsFrom(shared);
    section.clipGeometry = true;
    const float cloudMin[3] = {s.cloud ? s.cloud->boundsMin[0] : 0.0f, s.cloud ? s.cloud->boundsMin[1] : 0.0f,
                               s.cloud ? s.cloud->boundsMin[2] : 0.0f};
    const std::vector<ClipSlab> slabs = sectionSlabs(section, collectClipSlabs(shared), cloudMin);
    float best = h;
    std::lock_guard lock(shared.surfacesMutex);
    for (std::size_t si = 0; si < shared.surfaces.size(); ++si) {
        const Surface3d& surface = shared.surfaces[si];
        if (surface.vertices.empty() || surface.hidden || surface.locked) continue;
        if (surface.layer >= 0 && std::size_t(surface.layer) < editable.size() && !editable[std::size_t(surface.layer)])
            continue;
        // With a locked boundary both ends of each boundary edge are out of reach, while interior
        // vertices can still be moved.
        std::unordered_set<std::uint32_t> excluded;
        if (surface.boundaryLocked)
            for (const auto& e : surface.boundaryEdges) excluded.insert(e[0]), excluded.insert(e[1]);
        for (std::size_t vi = 0; vi < surface.vertices.size(); ++vi) {
            if (excluded.count(std::uint32_t(vi))) continue;
            // The subtraction is done in double and only the small result becomes float, so large
            // world coordinates keep their precision.
            const glm::vec3 p(surface.vertices[vi] - s.cloudOrigin);
            const float d = glm::length(p - s.tipWorld[1]);
            // A vertex outside the slabs does not lower best, so a farther one inside them can
            // still win.
            if (d < best && pointInSlabs(slabs, p)) {
                best = d;
                g.hoveredSurface = int(si), g.hoveredVertex = int(vi), g.hoveredPosition = p;
            }
        }
    }
}

void grab(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrSurfaceGrab& g = s.surfaceGrab;
    g.grabbing = true;
    g.moved = false;
    g.surface = g.hoveredSurface, g.vertex = g.hoveredVertex;
    g.grabPoint = g.hoveredPosition;
    g.smoothCache = SurfaceSmoothCache{};
    g.lockToNormal = true;
    glm::dvec3 n(0.0);
    {
        std::lock_guard lock(shared.surfacesMutex);
        // The whole list is copied, because both cancelling and the undo record work on complete
        // surface lists.
        g.before = shared.surfaces;
        if (std::size_t(g.surface) < shared.surfaces.size()) n = shared.surfaces[std::size_t(g.surface)].planeNormal;
    }
    // A surface without a usable plane normal borrows the work plane's, or else Z. Normalizing a
    // zero vector would give NaN and spoil the drag target.
    if (glm::length(n) < 1e-6) n = s.plane.workPlaneActive ? glm::dvec3(s.plane.workPlaneNormal) : glm::dvec3(0, 0, 1);
    g.normal = glm::vec3(glm::normalize(n));
    s.surfaceDragActive = true;
    showToast(s, "Surface point: locked to the surface normal (R stick = free)", 2.0);
    vrHapticPulse(s, 1, 0.6f, 0.04f);
}

// Works out where the vertex should go, writes it into the base vertices and smooths the surface
// again. The target is measured from grabPoint rather than from the last frame, so errors don't
// add up.
void drag(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrSurfaceGrab& g = s.surfaceGrab;
    const glm::vec3 tip = s.tipWorld[1];
    glm::vec3 target = tip;
    if (g.lockToNormal) {
        // Keeps only the part of the move along the normal: from (0,0,1) with normal Z, a tip at
        // (0.3,0.2,1.5) gives (0,0,1.5).
        target = g.grabPoint + g.normal * glm::dot(tip - g.grabPoint, g.normal);
    } else if (shared.orthoMode.load() != 0) {
        std::optional<VrLockPlane> plane;
        if (s.plane.workPlaneActive) plane = VrLockPlane{s.plane.workPlaneOrigin, s.plane.workPlaneNormal};
        int axis = -1;
        target = orthoWorldLock(plane, g.grabPoint, tip, axis);
    }
    std::lock_guard lock(shared.surfacesMutex);
    // The list may have shrunk since the grab. Dropping the indexes ends the dragging and keeps
    // release from recording an undo step.
    if (g.surface < 0 || std::size_t(g.surface) >= shared.surfaces.size()) {
        g.surface = g.vertex = -1;
        return;
    }
    Surface3d& surface = shared.surfaces[std::size_t(g.surface)];
    // The first edit of a surface without base vertices takes its current vertices as the base.
    if (surface.baseVertices.empty()) surface.baseVertices = surface.vertices;
    if (g.vertex >= 0 && std::size_t(g.vertex) < surface.baseVertices.size())
        surface.baseVertices[std::size_t(g.vertex)] = glm::dvec3(target) + s.cloudOrigin;
    surface.smooth(&g.smoothCache);
    shared.surfacesRevision.fetch_add(1);
    g.moved = true;
}

// Ends the grab. Only a vertex that was really moved yields an undo record; a mere click leaves
// none.
void release(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrSurfaceGrab& g = s.surfaceGrab;
    vrHapticPulse(s, 1, 0.3f, 0.03f);
    if (g.moved && g.surface >= 0) {
        VrEditRecord record;
        record.kind = 3;
        record.surfacesBefore = std::move(g.before);
        {
            // The lock covers just the copy and is gone before pushVrUndo runs.
            std::lock_guard lock(shared.surfacesMutex);
            record.surfacesAfter = shared.surfaces;
        }
        pushVrUndo(shared, std::move(record));
        if (shared.orthoMode.load() != 0) shared.orthoMode.store(0);
    }
    g.before.clear();
    g.grabbing = g.moved = false;
    g.surface = g.vertex = -1;
    s.surfaceDragActive = false;
}

}  // namespace

void runSurfacePoints(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrSurfaceGrab& g = s.surfaceGrab;
    g.hoveredSurface = g.hoveredVertex = -1;
    const bool ready = available(s);
    const float h = gripHoverRadius(shared.sphereSize.load(), s.frameScale);
    const bool gripBusy = s.hoveredGrip >= 0 || s.gripDrag.active;
    if (ready && !g.grabbing && !gripBusy) hoverSearch(s, h);
    const bool trigger = s.buttons.now.trigger[1], wasTrigger = s.buttons.prev.trigger[1];
    // Release is tested first and without `ready`, so a grab also ends when a menu has opened or
    // tracking was lost meanwhile.
    if (!trigger && g.grabbing)
        release(s);
    else if (trigger && !wasTrigger && ready && !gripBusy && g.hoveredSurface >= 0)
        grab(s);
    else if (trigger && wasTrigger && g.grabbing && g.surface >= 0 && s.handValid[1])
        drag(s);

    if (g.grabbing && g.surface >= 0) {
        glm::vec3 at = g.grabPoint;
        {
            // The marker follows the smoothed vertex, which need not lie at the tip, and falls
            // back to grabPoint when the indexes no longer fit.
            std::lock_guard lock(shared.surfacesMutex);
            if (std::size_t(g.surface) < shared.surfaces.size() &&
                std::size_t(g.vertex) < shared.surfaces[std::size_t(g.surface)].vertices.size())
                at = glm::vec3(shared.surfaces[std::size_t(g.surface)].vertices[std::size_t(g.vertex)] - s.cloudOrigin);
        }
        addMarker(s.markers, at, h, 255, 235, 60, true);
    } else if (g.hoveredSurface >= 0 && !gripBusy) {
        addMarker(s.markers, g.hoveredPosition, h, 255, 235, 60, true);
    }
}

// Leaves grabbing set on purpose: with surface at -1 nothing is dragged, and no new grab can start
// until the trigger is let go, when release finds moved false and records nothing.
void cancelSurfaceGrab(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrSurfaceGrab& g = s.surfaceGrab;
    if (g.moved) {
        {
            std::lock_guard lock(shared.surfacesMutex);
            shared.surfaces = g.before;
        }
        shared.surfacesRevision.fetch_add(1);
    }
    g.surface = g.vertex = -1;
    g.moved = false;
}

void toggleSurfaceLock(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrSurfaceGrab& g = s.surfaceGrab;
    g.lockToNormal = !g.lockToNormal;
    if (g.lockToNormal) {
        // Locking again re-anchors at the vertex's present place; with the old anchor it would
        // jump back onto the line through the first grab position.
        std::lock_guard lock(shared.surfacesMutex);
        if (g.surface >= 0 && std::size_t(g.surface) < shared.surfaces.size() &&
            g.vertex >= 0 && std::size_t(g.vertex) < shared.surfaces[std::size_t(g.surface)].vertices.size())
            g.grabPoint = glm::vec3(shared.surfaces[std::size_t(g.surface)].vertices[std::size_t(g.vertex)] - s.cloudOrigin);
    }
    showToast(s, g.lockToNormal ? "Surface point: locked to the surface normal" : "Surface point: free move", 1.6);
    vrHapticPulse(s, 1, 0.4f, 0.03f);
}

}  // namespace zelt
