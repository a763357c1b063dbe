// Grabs of 3D-surface points in the view's move session: G on the selected surface points, a Ctrl+press drag of
// one vertex along its surface's normal, E growing a surface from a run of its outline points; the points follow
// the offset live (with "Smooth edit" their neighbourhood by a smooth falloff), a commit is one surfaces undo step
// and a cancel puts every touched surface back.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>

#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include <imgui.h>
#include "app/view/tools/transform_tool.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

// Vectors of 1e-12 or shorter, and those with a NaN or infinite length, give the fallback, so no
// division by zero can reach an axis.
glm::dvec3 unitOr(const glm::dvec3& v, const glm::dvec3& fallback)
{
    const double l = glm::length(v);
    return l > 1e-12 && std::isfinite(l) ? v / l : fallback;
}

// Reads the live list, so the callers hold the surfaces lock. It checks against `vertices` only;
// an index into `baseVertices` needs its own size check.
bool validPoint(const std::vector<Surface3d>& surfaces, const SurfacePointRef& p)
{
    return p.surface >= 0 && std::size_t(p.surface) < surfaces.size() && p.vertex >= 0 &&
           std::size_t(p.vertex) < surfaces[std::size_t(p.surface)].vertices.size();
}

}  // namespace

// Shared last step of a grab and an extrusion. `move.startPositions` must not be empty, since the
// centre divides by its size; both callers return earlier when nothing was grabbed. They have also
// set `move.normalAxis` by then.
void ViewTransformTool::startSurfaceSession(const ImVec2& mouse)
{
    move.centre = std::accumulate(move.startPositions.begin(), move.startPositions.end(), glm::dvec3(0.0)) /
                  double(move.startPositions.size());
    move.pivot = move.centre;
    computeFrame();
    move.constraint = -1;
    move.changed = false;
    anchorAt(glm::dvec3(0.0), mouse);
    move.active = true;
}

bool ViewTransformTool::beginSurfacePointGrab(const ImVec2& mouse)
{
    // Works in three steps: snapshot the surfaces, collect the selected points that may move with
    // their start positions, then open the session. Nothing is displaced here; moveSurfacePoints
    // does that with each new offset.
    const std::vector<SurfacePointRef> selection = app_.viewSurfaces.selectedSurfacePoints;
    if (selection.empty() || move.active) return false;
    VrShared& s = app_.shared;
    move = MoveSession{};
    surfaceGrab = SurfaceGrabState{};
    move.vertexMode = true;
    move.snapIndex = -1;
    surfaceGrab.running = true;
    {
        std::lock_guard lock(s.surfacesMutex);
        // Copied before any base vertices are filled in below, so a cancel takes that back as
        // well.
        surfaceGrab.before = s.surfaces;
        std::vector<std::vector<std::uint8_t>> pinned(s.surfaces.size());
        std::vector<std::uint8_t> pinnedKnown(s.surfaces.size(), 0);
        for (const SurfacePointRef& p : selection) {
            if (!validPoint(s.surfaces, p)) continue;
            Surface3d& surface = s.surfaces[std::size_t(p.surface)];
            // The outline flags are worked out once per surface, at its first valid point, however
            // many of its points are selected.
            if (!pinnedKnown[std::size_t(p.surface)]) {
                pinned[std::size_t(p.surface)] = pinnedOutlinePoints(surface);
                pinnedKnown[std::size_t(p.surface)] = 1;
            }
            // A pinned point is left out while the rest of the selection still moves.
            if (pinned[std::size_t(p.surface)][std::size_t(p.vertex)]) continue;
            if (surface.baseVertices.empty()) surface.baseVertices = surface.vertices;
            if (std::size_t(p.vertex) >= surface.baseVertices.size()) continue;
            // `grabbed` and `move.startPositions` grow in step, as moveSurfacePoints pairs them by
            // position.
            surfaceGrab.grabbed.push_back(p);
            move.startPositions.push_back(surface.baseVertices[std::size_t(p.vertex)]);
            // One entry per surface. `touched` and `savedBase` are parallel lists too, so they
            // must be extended together.
            if (std::find(surfaceGrab.touched.begin(), surfaceGrab.touched.end(), p.surface) == surfaceGrab.touched.end()) {
                surfaceGrab.touched.push_back(p.surface);
                surfaceGrab.savedBase.push_back(surface.baseVertices);
            }
        }
        if (!surfaceGrab.grabbed.empty())
            move.normalAxis = unitOr(s.surfaces[std::size_t(surfaceGrab.grabbed.front().surface)].planeNormal, {0, 0, 1});
    }
    // All selected points were pinned or invalid: both states are reset so that no half-built
    // session remains.
    if (surfaceGrab.grabbed.empty()) {
        surfaceGrab = SurfaceGrabState{};
        move = MoveSession{};
        return false;
    }
    startSurfaceSession(mouse);
    return true;
}

bool ViewTransformTool::extrudeBoundaryPoints(const ImVec2& mouse)
{
    const std::vector<SurfacePointRef> selection = app_.viewSurfaces.selectedSurfacePoints;
    if (selection.empty() || move.active) return false;
    VrShared& s = app_.shared;
    move = MoveSession{};
    surfaceGrab = SurfaceGrabState{};
    move.vertexMode = true;
    move.extrude = true;
    move.snapIndex = -1;
    // `topology` records that vertices were added, so endSurfaceGrab has to restore the surface
    // and the selection even when nothing was dragged.
    surfaceGrab.running = surfaceGrab.topology = true;
    surfaceGrab.savedSelection = selection;
    std::vector<SurfacePointRef> copies;
    int failed = 0;
    {
        std::lock_guard lock(s.surfacesMutex);
        surfaceGrab.before = s.surfaces;
        // The selected points by surface, each surface in the order it first appears.
        std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> groups;
        // All points of a surface must go into one extrudeBoundaryRun call, because the call
        // renumbers vertices and the remaining selected indices would no longer fit.
        for (const SurfacePointRef& p : selection) {
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == p.surface; });
            if (it == groups.end()) it = groups.insert(groups.end(), {p.surface, {}});
            it->second.push_back(p.vertex);
        }
        for (const auto& [index, vertices] : groups) {
            if (index < 0 || std::size_t(index) >= s.surfaces.size()) continue;
            Surface3d& surface = s.surfaces[std::size_t(index)];
            // Not counted as failed, so a selection on locked outlines alone gets the second
            // status message below, while a single unlocked point gets the first.
            if (surface.boundaryLocked) continue;
            std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
            if (!extrudeBoundaryRun(surface, vertices, pairs)) {
                ++failed;
                continue;
            }
            surfaceGrab.touched.push_back(index);
            // Saved after the extrusion, so it already holds the copies. Its length then matches
            // the live surface, and an extrusion that was never dragged compares as unmoved.
            // `before` holds the surface without the copies.
            surfaceGrab.savedBase.push_back(surface.baseVertices);
            for (const auto& [old, copy] : pairs) {
                if (copy < 0 || std::size_t(copy) >= surface.baseVertices.size()) continue;
                // Only the copies are grabbed; the original points stay put as the inner side of
                // the new strip.
                surfaceGrab.grabbed.push_back({index, copy});
                copies.push_back({index, copy});
                move.startPositions.push_back(surface.baseVertices[std::size_t(copy)]);
            }
        }
        if (!surfaceGrab.touched.empty())
            move.normalAxis = unitOr(s.surfaces[std::size_t(surfaceGrab.touched.front())].planeNormal, {0, 0, 1});
    }
    if (surfaceGrab.grabbed.empty()) {
        {
            // Nothing to move: the surfaces stay exactly as they were.
            std::lock_guard lock(s.surfacesMutex);
            s.surfaces = std::move(surfaceGrab.before);
        }
        surfaceGrab = SurfaceGrabState{};
        move = MoveSession{};
        s.setStatus(failed > 0 ? "Extrude: select a RUN of neighbouring boundary points (one point alone has no edge to sweep)"
                               : "Extrude: no extrudable boundary points selected");
        return false;
    }
    // The surfaces have already gained vertices and triangles here, before any movement, so the
    // revision goes up now.
    s.surfacesRevision.fetch_add(1);
    // The old selection may hold indices that the insertion shifted; from here on the copies are
    // the selected points.
    app_.viewSurfaces.selectedSurfacePoints = copies;
    startSurfaceSession(mouse);
    s.setStatus("Extruding " + std::to_string(surfaceGrab.grabbed.size()) +
                " boundary point(s) -- click to drop, Esc cancels, N locks to the normal");
    return true;
}

bool ViewTransformTool::pressSurfaceVertex(const ImVec2& mouse)
{
    AppCadView& view = app_.commands.cadView;
    if (move.active || !view.hasCamera()) return false;
    // The first selected surface with a vertex under the mouse wins; later ones are not tried,
    // even if the grab then fails.
    for (int surface : app_.view.surfaceSelection) {
        const int vertex = view.pickSurfaceVertex(toScreenPoint(mouse), surface);
        if (vertex < 0) continue;
        // Has to come before the grab, which reads its points from this selection.
        app_.viewSurfaces.selectSurfacePoint(surface, vertex, 1);
        if (!beginSurfacePointGrab(mouse)) return false;
        pressLockKey(3);
        // The grab anchored itself before the lock key was pressed, so the drag is anchored again
        // at zero offset with the lock in place.
        anchorAt(glm::dvec3(0.0), mouse);
        surfaceGrab.untilRelease = true;
        app_.shared.setStatus("Surface point: dragging along the surface normal");
        return true;
    }
    return false;
}

// The caches run parallel to `touched` and last until the grab state is replaced. The pointer
// leads into a vector that may be resized, so use it at once and do not keep it.
SurfaceSmoothCache* ViewTransformTool::smoothCacheFor(std::size_t i)
{
    if (surfaceGrab.smoothCaches.size() != surfaceGrab.touched.size())
        surfaceGrab.smoothCaches.resize(surfaceGrab.touched.size());
    return i < surfaceGrab.smoothCaches.size() ? &surfaceGrab.smoothCaches[i] : nullptr;
}

// Takes the surfaces lock itself; moveSurfacePoints calls it before taking that lock.
void ViewTransformTool::computeSculptWeights(float radius)
{
    SurfaceGrabState& g = surfaceGrab;
    // One list per touched surface, by position. A surface no longer in the list keeps an empty
    // one.
    g.weights.assign(g.touched.size(), {});
    g.weightsRadius = radius;
    std::lock_guard lock(app_.shared.surfacesMutex);
    const std::vector<Surface3d>& surfaces = app_.shared.surfaces;
    for (std::size_t i = 0; i < g.touched.size() && i < g.savedBase.size(); ++i) {
        const std::int32_t index = g.touched[i];
        if (index < 0 || std::size_t(index) >= surfaces.size()) continue;
        std::vector<std::int32_t> grabbed;
        for (const SurfacePointRef& p : g.grabbed)
            if (p.surface == index) grabbed.push_back(p.vertex);
        // Distances are measured from the saved positions, not the live ones, so the weights do
        // not drift while the points move.
        g.weights[i] = sculptWeights(g.savedBase[i], grabbed, pinnedOutlinePoints(surfaces[std::size_t(index)]), radius);
    }
}

// `o` is the whole offset since the grab began, not a step since the last frame. Positions are
// rebuilt from the saved ones each time, so repeated calls do not add up.
void ViewTransformTool::moveSurfacePoints(const glm::dvec3& o)
{
    SurfaceGrabState& g = surfaceGrab;
    move.offset = o;
    const float radius = app_.viewTools.sculptRadius;
    const bool sculpt = app_.viewTools.smoothEdit && radius > 1e-4f;
    // The sculpt radius may have changed under Ctrl+wheel since the last frame.
    if (sculpt && (g.weightsRadius != radius || g.weights.size() != g.touched.size())) computeSculptWeights(radius);
    VrShared& s = app_.shared;
    {
        std::lock_guard lock(s.surfacesMutex);
        std::vector<Surface3d>& surfaces = s.surfaces;
        // The lock is released between frames, so a touched index may no longer exist; such a
        // surface is passed over.
        auto touchedSurface = [&](std::size_t i) -> Surface3d* {
            const std::int32_t index = g.touched[i];
            return index >= 0 && std::size_t(index) < surfaces.size() ? &surfaces[std::size_t(index)] : nullptr;
        };
        if (sculpt) {
            for (std::size_t i = 0; i < g.touched.size() && i < g.savedBase.size(); ++i) {
                Surface3d* surface = touchedSurface(i);
                const std::vector<glm::dvec3>& saved = g.savedBase[i];
                // A different vertex count means the saved positions no longer fit this surface,
                // so it is left alone.
                if (!surface || surface->baseVertices.size() != saved.size()) continue;
                // The full reset comes first so that vertices which lost their weight when the
                // radius shrank return to their start. After it, a weight of 0.5 and an offset of
                // (0, 0, 2) raise a vertex by 1.
                surface->baseVertices = saved;
                for (const SculptWeight& w : g.weights[i])
                    if (w.vertex >= 0 && std::size_t(w.vertex) < saved.size())
                        surface->baseVertices[std::size_t(w.vertex)] = saved[std::size_t(w.vertex)] + double(w.weight) * o;
                surface->smooth(smoothCacheFor(i));
            }
        } else {
            // Every grabbed point is set first; each touched surface is then smoothed once.
            for (std::size_t k = 0; k < g.grabbed.size() && k < move.startPositions.size(); ++k) {
                const SurfacePointRef& p = g.grabbed[k];
                if (p.surface < 0 || std::size_t(p.surface) >= surfaces.size()) continue;
                Surface3d& surface = surfaces[std::size_t(p.surface)];
                if (surface.baseVertices.empty()) surface.baseVertices = surface.vertices;
                if (p.vertex >= 0 && std::size_t(p.vertex) < surface.baseVertices.size())
                    surface.baseVertices[std::size_t(p.vertex)] = move.startPositions[k] + o;
            }
            for (std::size_t i = 0; i < g.touched.size(); ++i)
                if (Surface3d* surface = touchedSurface(i)) surface->smooth(smoothCacheFor(i));
        }
    }
    s.surfacesRevision.fetch_add(1);
    // Set even for a zero offset, so it says that positions were written, not that they differ;
    // surfaceGrabMoved finds that out.
    move.changed = true;
}

// Compares the live base vertices exactly with the saved ones, so a grab dragged away and back to
// a zero offset counts as unmoved and leaves no undo step.
bool ViewTransformTool::surfaceGrabMoved()
{
    const SurfaceGrabState& g = surfaceGrab;
    if (!move.changed) return false;
    std::lock_guard lock(app_.shared.surfacesMutex);
    const std::vector<Surface3d>& surfaces = app_.shared.surfaces;
    for (std::size_t i = 0; i < g.touched.size() && i < g.savedBase.size(); ++i) {
        const std::int32_t index = g.touched[i];
        if (index < 0 || std::size_t(index) >= surfaces.size()) continue;
        if (surfaces[std::size_t(index)].baseVertices != g.savedBase[i]) return true;
    }
    return false;
}

// Replaces whole surfaces by index and leaves the untouched ones as the given list has them. It
// copies out of `before`, which stays intact.
void SurfaceGrabState::putBackTouched(std::vector<Surface3d>& surfaces) const
{
    for (const std::int32_t index : touched)
        if (index >= 0 && std::size_t(index) < surfaces.size() && std::size_t(index) < before.size())
            surfaces[std::size_t(index)] = before[std::size_t(index)];
}

void ViewTransformTool::endSurfaceGrab(bool commit)
{
    VrShared& s = app_.shared;
    SurfaceGrabState& g = surfaceGrab;
    // Must run before anything is put back, and without the surfaces lock held, since it takes
    // that lock itself.
    const bool moved = surfaceGrabMoved();
    if (commit && moved) {
        // The undo step's "before" is the list as it stands now less the grab's own change: an edit the headset
        // made meanwhile is not part of the step.
        std::vector<Surface3d> undone;
        {
            std::lock_guard lock(s.surfacesMutex);
            undone = s.surfaces;
        }
        // Works on the copy; the live list keeps the result. If the grab turned A into A2 while B
        // became B2 elsewhere, the step's "before" is A, B2, so undoing it keeps B2.
        g.putBackTouched(undone);
        recordSurfacesUndo(s, app_.document.history, std::move(undone));
    } else if (g.topology || move.changed) {
        // Cancelled (or set where it began; an extrusion that was not dragged away is taken back, even by a
        // click): the touched surfaces come back as they were, no undo step.
        {
            std::lock_guard lock(s.surfacesMutex);
            g.putBackTouched(s.surfaces);
        }
        // The selected copies vanish with the restored surface, so the earlier selection returns.
        // A plain grab adds no vertices and its selection stays valid.
        if (g.topology) app_.viewSurfaces.selectedSurfacePoints = g.savedSelection;
        s.surfacesRevision.fetch_add(1);
    }
    // Comes last because `g` refers to this state and its snapshot and saved selection are read
    // above.
    surfaceGrab = SurfaceGrabState{};
    move = MoveSession{};
}

}  // namespace zelt
