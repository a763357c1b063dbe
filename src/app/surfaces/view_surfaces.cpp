/*
 * Runs the 3D view's surface work between the shared scene and the background workers. Build
 * inputs are gathered from the scene under its locks, and a finished job lands only if the cloud
 * is still as the job read it. Resampling stops both workers before it edits the cloud's points in
 * place. Edits that move drawing points are turned into lists of old and new positions that the
 * surfaces follow. Point selection, by click or by shape, goes through one routine that keeps each
 * pair unique.
 */
#include "app/surfaces/view_surfaces.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/command_service.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "cad/cad_view.h"
#include "model/limit_line_loops.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "model/surface_lines.h"
#include "render/surface_pick.h"
#include "render/vr_point_dirty.h"
#include "scene/work_plane_edits.h"

namespace zelt {

ViewSurfaces::ViewSurfaces(App& app) : app_(app)
{
    app_.surfaceWork.bind(*this);
    // The hook captures this object, so it must not outlive it; the destructor clears it.
    app_.shared.surfacesFollowMoves = [this](const std::vector<glm::dvec3>& from, const std::vector<glm::dvec3>& to) {
        return surfacesFollowPoints(app_.shared, from, to, std::max(settings.spacing, 0.01f));
    };
}

ViewSurfaces::~ViewSurfaces()
{
    app_.shared.surfacesFollowMoves = nullptr;
    // The workers use job and preview, which are members here, so both have to stop before those
    // are destroyed.
    stopWorkers();
    app_.surfaceWork.unbind(*this);
}

ResParams ViewSurfaces::resampleParams() const
{
    ResParams p = settings;
    p.worldAxes = false;
    return p;
}

ResampleFrame ViewSurfaces::workPlaneFrame() const
{
    ResampleFrame f;
    VrShared& shared = app_.shared;
    // With the work plane off, the default frame is returned and the mutex is not taken.
    if (!shared.workPlaneOn.load()) return f;
    std::lock_guard lock(shared.workPlaneMutex);
    const glm::dvec3 origin(shared.workPlaneOrigin[0], shared.workPlaneOrigin[1], shared.workPlaneOrigin[2]);
    const glm::dvec3 normal(shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]);
    // The sixteen numbers hold the axes in groups of four: u starts at 0, v at 4 and the normal at
    // 8. The fourth number of each group is skipped. The axes are normalised again after the cut
    // to float.
    const std::array<double, 16> m = planeFrameFromNormal(origin, normal, shared.workPlaneRoll);
    f.o = glm::vec3(origin);
    f.u = glm::normalize(glm::vec3(float(m[0]), float(m[1]), float(m[2])));
    f.v = glm::normalize(glm::vec3(float(m[4]), float(m[5]), float(m[6])));
    f.n = glm::normalize(glm::vec3(float(m[8]), float(m[9]), float(m[10])));
    return f;
}

SurfaceBuildInputs ViewSurfaces::buildInputs(const ResParams& params) const
{
    VrShared& shared = app_.shared;
    SurfaceBuildInputs in;
    in.frame = params.worldAxes ? ResampleFrame{} : workPlaneFrame();
    in.spacing = std::max(params.spacing, 0.01f);
    in.placeAt = params.placeAt;
    const LoadedOctree* cloud = app_.cloudList.current.get();
    // Without a cloud the origin keeps its default value and the lines are still gathered.
    if (cloud) in.cloudOrigin = glm::dvec3(cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]);
    {
        // Two mutexes are held at once, editMutex for the selection and stateMutex for the lines.
        // Code that needs both should take them in this order, or two threads could wait for each
        // other.
        std::lock_guard edit(shared.editMutex);
        std::lock_guard state(shared.stateMutex);
        for (std::int32_t i : shared.selectedLines)
            if (i >= 0 && std::size_t(i) < shared.lines.size()) {
                const LineRecord& l = shared.lines[std::size_t(i)];
                // The subtraction is done in double and only the small result is cut to float. A
                // point at 500000.25 with the origin at 500000 keeps its 0.25, which a float of
                // the full coordinate would lose in part.
                in.lines.push_back({glm::vec3(l.a - in.cloudOrigin), glm::vec3(l.b - in.cloudOrigin)});
            }
    }
    // Outside Edges (robust) the lines bound the surface; only closed ones can, since an open line would count
    // all of one side of it as inside and stretch the surface out to it. Every line is still sampled.
    if (in.placeAt != kPlaceEdgesRobust) in.linesLeftOut = in.lines.size() - closedLoopLines(in.lines).size();
    {
        std::lock_guard lock(shared.layersMutex);
        if (!shared.layers.empty()) {
            in.hasLayer = true;
            // A stale active layer falls back to the last one: 7 with three layers gives 2. The
            // test for an empty list above is needed, as the upper bound would otherwise be -1,
            // below the lower one.
            in.layer = std::clamp<std::int32_t>(shared.activeLayer.load(), 0, std::int32_t(shared.layers.size()) - 1);
            const Layer& l = shared.layers[std::size_t(in.layer)];
            in.layerColour = {l.r, l.g, l.b};
        }
    }
    if (shared.workPlaneOn.load()) {
        std::lock_guard lock(shared.workPlaneMutex);
        in.planeLocked = true;
        in.planeNormal = glm::dvec3(shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]);
        // The shared plane origin is relative to the cloud, so the cloud's origin is added to give
        // a world point. workPlaneFrame leaves it relative.
        in.planePoint = glm::dvec3(shared.workPlaneOrigin[0], shared.workPlaneOrigin[1], shared.workPlaneOrigin[2]) +
                        in.cloudOrigin;
    }
    return in;
}

bool ViewSurfaces::jobCloudAsRead() const
{
    // A job whose cloud sat in a slot is checked through its reading. The cases below serve jobs
    // without such a record.
    if (jobReading.cloud) return cloudStillAsRead(app_, jobReading);
    // A job that read no cloud (lines only) has nothing to have changed.
    if (!jobCloud) return true;
    // A cloud no slot holds: still the current one, its points unedited.
    return app_.cloudList.current.get() == jobCloud &&
           app_.shared.pointsGeneration.load() == jobReading.pointsGeneration;
}

void ViewSurfaces::finishSurfaceJob()
{
    // The worker meshed the points as they were at its start; on a cloud edited, moved or closed since, the
    // surface would stand where those points no longer are.
    if (job.done.load() && !job.pendingIsPreview && !jobCloudAsRead()) {
        // done is already set, so the join is short. The flags and the pending surface are reset
        // here because this path returns before the usual landing would do it.
        if (job.thread.joinable()) job.thread.join();
        job.running.store(false);
        job.done.store(false);
        job.ok.store(false);
        job.pending = Surface3d();
        job.message = "Transform: " + std::string(kCloudChangedText);
        app_.shared.setStatus(job.message);
        return;
    }
    // Written only once done is set, since until then the worker may still be filling the pending
    // surface.
    if (job.done.load()) job.pending.sourceCloud = jobReading.slotId;
    zelt::finishSurfaceJob(job, app_.shared, app_.document.history);
}

void ViewSurfaces::discardPreviewSurface()
{
    if (zelt::discardPreviewSurface(app_.shared)) app_.document.surfaceSelection.clear();
}

void ViewSurfaces::stopWorkers()
{
    job.stop();
    preview.stop();
}

std::size_t ViewSurfaces::applyResample()
{
    // Holding the shared pointer keeps the cloud alive to the end of the call, even if the list
    // changes its current one.
    const std::shared_ptr<LoadedOctree> cloud = app_.cloudList.current;
    if (!cloud) return 0;
    stopWorkers();
    VrShared& shared = app_.shared;
    ResampleSource source;
    source.points = &cloud->points;
    source.flags = &shared.pointSelectionMask;
    source.flagsMutex = &shared.pointSelectionMutex;
    source.frame = workPlaneFrame();
    std::vector<ResPoint> samples;
    resampleSelection(source, resampleParams(), nullptr, samples);
    // An empty result leaves the points and the selection as they were.
    if (samples.empty()) return 0;
    std::size_t changed = 0;
    {
        // The mask and the points change together, so both locks are held during the replacement.
        std::lock_guard lock(shared.pointSelectionMutex);
        const auto points = lockPointsForEdit(shared);
        changed = replaceSelectedPoints(cloud->points, shared.pointSelectionMask, samples, resampleHistory);
    }
    shared.selectedPointCount = 0;
    ++shared.selectionGeneration;
    if (!changed) return 0;
    PointEditHistory& edits = app_.document.pointEdits.current;
    edits.pointsEdited = true;
    edits.resampled = true;
    // The history grows with each run and this run's indices are the last ones. With 1000 entries
    // and 200 changed, the span starts at entry 800.
    const std::span<const std::uint32_t> touched(resampleHistory.indices.data() + (resampleHistory.indices.size() - changed), changed);
    app_.document.changed(cloud, touched);
    markPointsDirty(shared, cloud->points.size(), touched, false);
    return changed;
}

void ViewSurfaces::selectSurfaceLines(bool boundary, bool add)
{
    std::string message;
    const std::size_t n = zelt::selectSurfaceLines(app_.shared, app_.document.surfaceSelection, boundary, add, &message);
    if (n) {
        app_.shared.setStatus("Selected " + std::to_string(n) + (boundary ? " boundary line(s) of the surface" : " break line(s) of the surface"));
    } else {
        app_.shared.setStatus((boundary ? "Surface boundary: " : "Surface break lines: ") + message);
    }
}

std::optional<SurfaceSnapshot> ViewSurfaces::followPoints(const std::vector<glm::dvec3>& from,
                                                          const std::vector<glm::dvec3>& to)
{
    // The snapshot has to come before the call that may change the surfaces. It is thrown away
    // when none of them followed.
    SurfaceSnapshot before = snapshotSurfaces(app_.shared);
    if (!surfacesFollowPoints(app_.shared, from, to, std::max(settings.spacing, 0.01f))) return std::nullopt;
    return before;
}

std::optional<SurfaceSnapshot> ViewSurfaces::followDrawingEdit(const draw::Drawing& before)
{
    std::vector<glm::dvec3> from, to;
    {
        std::lock_guard lock(app_.shared.stateMutex);
        // Points are matched by id. One added since has no old position and is skipped, and one
        // deleted since is never reached.
        for (const draw::DrawPoint& p : app_.shared.drawing.points)
            if (const draw::DrawPoint* old = before.findPoint(p.id); old && old->p != p.p) {
                from.push_back(old->p);
                to.push_back(p.p);
            }
    }
    return followPoints(from, to);
}

void ViewSurfaces::selectSurfacePoint(int surface, int vertex, int mode)
{
    std::vector<SurfacePointRef>& points = selectedSurfacePoints;
    if (mode == 0) points.clear();
    const SurfacePointRef ref{surface, vertex};
    // Looked up after the clear for mode 0, so that mode always ends with exactly this one point.
    const auto it = std::find(points.begin(), points.end(), ref);
    if (mode == 2) {
        if (it != points.end()) points.erase(it);
    } else if (it == points.end()) {
        points.push_back(ref);
    }
}

int ViewSurfaces::selectSurfacePointsInShape(const std::vector<glm::vec2>& polygon, int mode)
{
    const std::vector<int> surfaces = app_.document.surfaceSelection;
    CadView& view = *app_.commandService->commandView();
    if (polygon.size() < 3 || surfaces.empty() || !view.hasCamera()) return 0;
    std::vector<glm::dvec2> shape;
    for (const glm::vec2& p : polygon) shape.emplace_back(p.x, p.y);
    const SurfaceViewFilter filter = app_.commandService->surfaceViewFilter();
    std::vector<SurfacePointRef> inside;
    {
        // Hits are only collected while the surfaces are locked; the selection changes after the
        // lock is released.
        std::lock_guard lock(app_.shared.surfacesMutex);
        forEachSurfaceVertexInShape(app_.shared.surfaces, surfaces, shape,
                                    [&](const glm::dvec3& w, glm::dvec3& out) { return view.worldToScreenDepth(w, out); },
                                    filter, [&](int surface, int vertex) { inside.push_back({surface, vertex}); });
    }
    if (mode == 0) selectedSurfacePoints.clear();
    // Mode 0 has already cleared the selection and is passed on as 1. Passed on as 0, each point
    // would clear the one before it and only the last would remain.
    for (const SurfacePointRef& p : inside) selectSurfacePoint(p.surface, p.vertex, mode == 2 ? 2 : 1);
    return int(inside.size());
}

}  // namespace zelt
