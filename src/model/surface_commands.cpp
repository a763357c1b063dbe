/*
 * Edits the shared surface list and the user's selections together, with undo. Each command copies
 * the list, changes it and copies it again under one hold of surfacesMutex, then raises
 * surfacesRevision and pushes both copies as a single step after the lock is released. The copies
 * go through withoutPreview. Selections refer to surfaces by list index, so the commands that
 * erase surfaces also clear or renumber them.
 */
#include "model/surface_commands.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include <glm/geometric.hpp>

#include "render/face_geometry_surface.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// A normal too short to divide by falls back to straight up, so callers get a unit vector instead
// of NaN.
glm::dvec3 unitNormal(const glm::dvec3& n)
{
    const double len = glm::length(n);
    return len < 1e-12 ? glm::dvec3(0, 0, 1) : n / len;
}

void pushSurfacesStep(UndoHistory& history, std::vector<Surface3d> before, std::vector<Surface3d> after)
{
    UndoStep step;
    step.kind = UndoSurfaces;
    step.surfacesBefore = std::move(before);
    step.surfacesAfter = std::move(after);
    history.pushUndo(std::move(step));
}

bool valid(const std::vector<Surface3d>& list, int index) { return index >= 0 && std::size_t(index) < list.size(); }

}  // namespace

int deleteSurfacePoints(VrShared& shared, UndoHistory& history, std::vector<SurfacePointRef>& selection, double spacing)
{
    if (selection.empty()) return 0;
    // Grouping hands each surface its vertices in one call. Removing them one at a time would
    // leave the remaining indices pointing into a list that has already been re-meshed.
    std::map<std::int32_t, std::vector<std::int32_t>> bySurface;
    for (const SurfacePointRef& p : selection) bySurface[p.surface].push_back(p.vertex);
    int removed = 0;
    std::vector<Surface3d> before, after;
    {
        std::lock_guard lock(shared.surfacesMutex);
        before = withoutPreview(shared.surfaces);
        for (auto& [surface, vertices] : bySurface)
            if (valid(shared.surfaces, surface) && !shared.surfaces[std::size_t(surface)].preview)
                removed += int(shared.surfaces[std::size_t(surface)].removeVertices(vertices, spacing));
        if (removed > 0) after = withoutPreview(shared.surfaces);
    }
    // Points that are out of range or on a preview surface remove nothing; the command then leaves
    // no undo step and keeps the selection.
    if (removed <= 0) return 0;
    shared.surfacesRevision.fetch_add(1);
    pushSurfacesStep(history, std::move(before), std::move(after));
    selection.clear();
    return removed;
}

int propagateSurfaceHeight(VrShared& shared, UndoHistory& history, const std::vector<SurfacePointRef>& selection,
                           int surface, int vertex)
{
    if (selection.empty()) return 0;
    int moved = 0;
    std::vector<Surface3d> before, after;
    {
        std::lock_guard lock(shared.surfacesMutex);
        std::vector<Surface3d>& list = shared.surfaces;
        if (!valid(list, surface) || vertex < 0 || std::size_t(vertex) >= list[std::size_t(surface)].vertices.size()) return 0;
        const Surface3d& clicked = list[std::size_t(surface)];
        if (clicked.baseVertices.empty() || std::size_t(vertex) >= clicked.baseVertices.size()) return 0;
        // The height is measured on baseVertices, the same list the loop below moves, and not on
        // the smoothed vertices.
        const double height = glm::dot(unitNormal(clicked.planeNormal), clicked.baseVertices[std::size_t(vertex)]);
        before = withoutPreview(list);
        std::vector<int> touched;
        // Edge marks are worked out once per locked surface and reused for its other selected
        // points.
        std::map<int, std::vector<std::uint8_t>> pinned;
        for (const SurfacePointRef& p : selection) {
            if (!valid(list, p.surface)) continue;
            Surface3d& s = list[std::size_t(p.surface)];
            if (s.baseVertices.empty()) s.baseVertices = s.vertices;
            if (p.vertex < 0 || std::size_t(p.vertex) >= s.baseVertices.size()) continue;
            if (s.boundaryLocked) {
                auto it = pinned.find(p.surface);
                if (it == pinned.end()) it = pinned.emplace(p.surface, markEdgeVertices(s)).first;
                if (std::size_t(p.vertex) < it->second.size() && it->second[std::size_t(p.vertex)]) continue;
            }
            const glm::dvec3 m = unitNormal(s.planeNormal);
            glm::dvec3& q = s.baseVertices[std::size_t(p.vertex)];
            // Shifts q along m until dot(m, q) equals height. With m=(0,0,1) and a clicked vertex
            // at z 7, a point (1,2,5) moves by 2 to (1,2,7); on a tilted surface x and y change as
            // well.
            q += m * (height - glm::dot(m, q));
            ++moved;
            if (std::find(touched.begin(), touched.end(), p.surface) == touched.end()) touched.push_back(p.surface);
        }
        // Smoothing waits until all the points have moved, so it runs once per touched surface and
        // sees the final base positions.
        for (int t : touched) list[std::size_t(t)].smooth();
        if (moved > 0) after = withoutPreview(list);
    }
    if (moved <= 0) return 0;
    shared.surfacesRevision.fetch_add(1);
    pushSurfacesStep(history, std::move(before), std::move(after));
    return moved;
}

std::size_t deleteSelectedSurfaces(VrShared& shared, UndoHistory& history, std::vector<int>& surfaces,
                                   std::vector<SurfacePointRef>& points)
{
    if (surfaces.empty()) return 0;
    std::vector<int> order = surfaces;
    // Erasing from the highest index down keeps the lower ones valid: for {1,3}, erasing 1 first
    // would turn 3 into 2. Duplicates are removed because a second erase at the same index would
    // take the neighbour that slid into its place.
    std::sort(order.begin(), order.end(), std::greater<>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    std::vector<Surface3d> before, after;
    {
        std::lock_guard lock(shared.surfacesMutex);
        before = withoutPreview(shared.surfaces);
        for (int i : order)
            if (valid(shared.surfaces, i)) shared.surfaces.erase(shared.surfaces.begin() + i);
        after = withoutPreview(shared.surfaces);
    }
    shared.surfacesRevision.fetch_add(1);
    pushSurfacesStep(history, std::move(before), std::move(after));
    const std::size_t n = surfaces.size();
    surfaces.clear();
    points.clear();
    return n;
}

bool deleteSurfaceAt(VrShared& shared, UndoHistory& history, int index, std::vector<int>& surfaces,
                     std::vector<SurfacePointRef>& points)
{
    std::vector<Surface3d> before, after;
    {
        std::lock_guard lock(shared.surfacesMutex);
        if (!valid(shared.surfaces, index)) return false;
        before = withoutPreview(shared.surfaces);
        shared.surfaces.erase(shared.surfaces.begin() + index);
        after = withoutPreview(shared.surfaces);
    }
    shared.surfacesRevision.fetch_add(1);
    pushSurfacesStep(history, std::move(before), std::move(after));
    // The deleted index must go before the rest are renumbered. Deleting 2 from {2,3} leaves {3},
    // which becomes {2}; the other order would turn 3 into 2 and then erase it too.
    std::erase(surfaces, index);
    for (int& s : surfaces)
        if (s > index) --s;
    std::erase_if(points, [index](const SurfacePointRef& p) { return p.surface == index; });
    for (SurfacePointRef& p : points)
        if (p.surface > index) --p.surface;
    return true;
}

}  // namespace zelt
