// The live resample preview's per-frame pump and its points over the view, the start of "Transform to 3D
// surface", and "Resample selected" with its undo on the cloud it was made on.
#include "app/surfaces/part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "app/clouds/cloud_reading.h"
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/object_tool_service.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "app/surfaces/view_surfaces.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/common/view_maths.h"
#include "core/thread_start.h"
#include "render/view_camera.h"
#include "render/highlight_buffers.h"

#include <glm/mat4x4.hpp>
#include "render/vr_point_dirty.h"

namespace zelt {
namespace {

// The selected points of the cloud as they are now, each with its flag set: a worker resamples its own copy,
// so that no edit, region move or reload of the live array meanwhile can hand it other points under the
// selection's indices.
struct SelectedPoints {
    // Shared pointers let the struct be captured by a worker without copying the arrays again, and
    // keep both arrays alive for as long as the worker holds raw pointers into them.
    std::shared_ptr<std::vector<OctPoint>> points = std::make_shared<std::vector<OctPoint>>();
    std::shared_ptr<std::vector<std::uint8_t>> flags = std::make_shared<std::vector<std::uint8_t>>();
};

// Takes the selection lock first and the shared point lock second, so the mask and the points are
// read as one state. The result is packed: position 0 is the first selected point, not cloud index
// 0, so positions in the copy can't be used as indices into the cloud.
SelectedPoints selectedPointsCopy(VrShared& shared, const LoadedOctree& cloud)
{
    SelectedPoints copy;
    std::lock_guard lock(shared.pointSelectionMutex);
    std::shared_lock points(shared.cloudPointsMutex);
    const std::vector<std::uint8_t>& mask = shared.pointSelectionMask;
    // The mask and the point array can differ in length. With 5 mask entries and 8 points, the
    // last three points count as unselected; a longer mask is cut at the point count.
    const std::size_t n = std::min(mask.size(), cloud.points.size());
    // A point whose x is NaN counts as absent and is left out even when its mask entry is set.
    for (std::size_t i = 0; i < n; ++i)
        if (mask[i] && !std::isnan(cloud.points[i].x)) copy.points->push_back(cloud.points[i]);
    copy.flags->assign(copy.points->size(), std::uint8_t(1));
    return copy;
}

// The line ends are relative to the build's cloudOrigin, which startSurfaceJob adds back where it
// needs world positions.
std::vector<LimitSegment> selectedLinesLocal(const SurfaceBuildInputs& in)
{
    return in.lines;
}

}  // namespace

SurfacesPanel::SurfacesPanel(App& owner) : app(owner) {}

const std::vector<int>& SurfacesPanel::selectedSurfaces() const { return app.document.surfaceSelection; }

std::vector<int> SurfacesPanel::selectedFaceIndices() const
{
    const std::vector<std::int32_t>& faces = app.objectToolService->faceSelection();
    return std::vector<int>(faces.begin(), faces.end());
}

// Returns true once a worker has been launched, which says nothing yet about a finished surface.
// On false the caller must keep the selection, and job.message holds the reason.
bool SurfacesPanel::startSurfaceJob(const std::shared_ptr<LoadedOctree>& cloud, bool temporary)
{
    SurfaceJob& job = app.viewSurfaces.job;
    // A press that cannot start says why, under the button and on the status line.
    auto refuse = [&](const char* why) {
        job.message = std::string("Transform: ") + why;
        app.shared.setStatus(job.message);
        return false;
    };
    if (job.running.load())
        return refuse(job.pendingIsPreview ? "the preview mesh is still being built -- press again once it shows."
                                           : "a surface is still being built -- press again once it is done.");
    if (!cloud || cloud->points.empty()) return refuse("there is no cloud to mesh -- open one and select its points.");
    // No run is active at this point, but a finished one may have left its thread and state
    // behind. That is cleared before the fields are reset and job.thread is assigned again.
    job.stop();
    job.progress.reset();
    job.message.clear();
    job.pendingIsPreview = temporary;
    // The flags are set before the thread starts because the worker clears running itself. Setting
    // running after the launch could overwrite that clear and leave a short, cancelled run looking
    // active.
    job.ok.store(false);
    job.done.store(false);
    job.running.store(true);
    // Read once, so the build inputs and the worker get the same settings even if a field on the
    // card changes during the run.
    const ResParams params = app.viewSurfaces.resampleParams();
    const SurfaceBuildInputs build = app.viewSurfaces.buildInputs(params);
    job.lineEnds.clear();
    job.linesLeftOut = build.linesLeftOut;
    job.lengths = app.shared.lengthText();
    // Both ends are turned into doubles before the origin is added. At an origin of 500000 a float
    // moves in steps of about 0.03, so an offset of 0.01 would be lost.
    for (const LimitSegment& l : build.lines)
        job.lineEnds.push_back({glm::dvec3(l.a) + build.cloudOrigin, glm::dvec3(l.b) + build.cloudOrigin});
    const SelectedPoints selected = selectedPointsCopy(app.shared, *cloud);
    app.viewSurfaces.jobCloud = cloud.get();
    app.viewSurfaces.jobReading = cloudReading(app, cloud.get(), false);
    // The work plane frame and the limits come from app state, so they are filled in on the
    // calling thread. The worker adds just the two pointers into its own copy of the points.
    ResampleSource source;
    source.frame = app.viewSurfaces.workPlaneFrame();
    source.limits = selectedLinesLocal(build);
    try {
        // Capturing selected by value is what keeps source.points and source.flags valid through
        // the run. The job itself is captured by reference and has to outlive the thread.
        job.thread = startThread([&job, selected, source, params, build]() mutable {
            source.points = selected.points.get();
            source.flags = selected.flags.get();
            runSurfaceJob(job, source, params, build);
            // When done is set, running stays true here, so startSurfaceJob goes on refusing while
            // that result waits.
            if (!job.done.load()) job.running.store(false);  // cancelled: nothing to land
        });
    } catch (const std::exception& e) {
        // Nothing ran: the selection stays for the next press.
        job.running.store(false);
        job.pendingIsPreview = false;
        job.message = std::string("Transform: nothing could be meshed from the selection. The surface worker could "
                                  "not start: ") + e.what() + ".";
        return false;
    }
    return true;
}

// Meshes points the live preview has already resampled, so no second resample is needed. An early
// refusal leaves the caller's array alone; past that the points are taken, even if the thread then
// fails to start.
bool SurfacesPanel::startPreviewMesh(const std::shared_ptr<LoadedOctree>& cloud, std::vector<ResPoint>& points)
{
    SurfaceJob& job = app.viewSurfaces.job;
    // Three points are the fewest that can form a triangle.
    if (job.running.load() || !cloud || points.size() < 3) return false;
    job.stop();
    job.progress.reset();
    job.message.clear();
    job.pendingIsPreview = true;
    job.ok.store(false);
    job.done.store(false);
    job.running.store(true);
    // Uses the settings stored with the preview's key, which are the ones these points were made
    // with, not what the card may show by now.
    const SurfaceBuildInputs build = app.viewSurfaces.buildInputs(previewKey_.params);
    auto taken = std::make_shared<std::vector<ResPoint>>(std::move(points));
    // A moved-from vector has an unspecified content; this makes the caller's array definitely
    // empty.
    points = {};
    try {
        // The body doesn't use cloud, but capturing the shared pointer keeps the cloud alive until
        // the mesh is finished.
        job.thread = startThread([&job, cloud, taken, build] {
            runMeshOnlyJob(job, *taken, build);
            if (!job.done.load()) job.running.store(false);
        });
    } catch (const std::exception& e) {
        job.running.store(false);
        job.pendingIsPreview = false;
        previewStatus = std::string("The preview mesh could not start: ") + e.what() + ".";
        return false;
    }
    return true;
}

// Zeroes the mask without changing its length. The new generation makes the pump's key differ, so
// a live preview restarts on the now empty selection.
void SurfacesPanel::clearPointSelection()
{
    VrShared& shared = app.shared;
    std::lock_guard lock(shared.pointSelectionMutex);
    std::fill(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), std::uint8_t(0));
    shared.selectedPointCount = 0;
    ++shared.selectionGeneration;
}

void SurfacesPanel::stopResamplePreview() { app.viewSurfaces.preview.stop(); }

// previewTotal keeps the full count while previewVertices holds a set thinned by the stride. The
// new revision is what makes handPreviewPointsToView pass the points on.
void SurfacesPanel::uploadPreview(const std::vector<ResPoint>& points)
{
    previewTotal = std::uint32_t(points.size());
    previewStrideShown = previewStride(points.size());
    buildPreviewVertices(points, previewStrideShown, previewVertices);
    ++previewPointsRevision;
}

// Works in a fixed order: land a finished result, drop an unwanted temporary surface, then start a
// new run if its inputs changed or clear up if the preview is off. Landing comes first because
// starting a run clears ready.
void SurfacesPanel::resamplePreviewPump()
{
    VrShared& shared = app.shared;
    ResamplePreviewJob& preview = app.viewSurfaces.preview;
    SurfaceJob& job = app.viewSurfaces.job;
    const std::shared_ptr<LoadedOctree> cloud = app.cloudList.current;
    if (preview.ready.load()) {
        // Joining before preview.points is read ensures the worker can no longer be writing to it.
        if (preview.thread.joinable()) preview.thread.join();
        preview.running.store(false);
        preview.ready.store(false);
        {
            std::lock_guard lock(preview.progress.textMutex);
            previewStatus = preview.progress.text;
        }
        const JobProgress& p = preview.progress;
        // The Resample card reads these by position, 0 for recovered cells up to 6 for samples
        // pulled to an edge, so a change of order here must be made there too.
        previewCounters = {p.recoveredCells, p.interpolatedPoints, p.waterPoints, p.waterBodies,
                           p.rimCells,       p.topEdgeSamples,     p.pulledToEdge};
        // Has to come before startPreviewMesh, which moves the points out of the array.
        uploadPreview(preview.points);
        if (livePreview && previewMesh && !job.running.load()) startPreviewMesh(cloud, preview.points);
        // The swap releases the memory, where clear() would keep the capacity until the next run.
        std::vector<ResPoint>().swap(preview.points);
    }
    // The temporary surface goes as soon as either switch is off (no undo step: it never had one).
    if (!(livePreview && previewMesh) && !(job.running.load() && job.pendingIsPreview)) {
        // The surface selection is a list of indices, which could point at a different surface
        // once one has been removed.
        if (discardPreviewSurface(shared)) app.document.surfaceSelection.clear();
    }
    if (livePreview && cloud && !cloud->points.empty()) {
        // The key gathers what a preview depends on: selection, edits, work plane and settings.
        // While it is unchanged the pump returns early, leaving a running worker or a shown result
        // undisturbed.
        PreviewKey key;
        {
            std::lock_guard lock(shared.pointSelectionMutex);
            key.selection = std::int64_t(shared.selectionGeneration);
        }
        key.edits = shared.editCounter.load();
        {
            // One lock around the whole plane keeps its origin, normal and roll from being read
            // halfway through a change.
            std::lock_guard lock(shared.workPlaneMutex);
            key.workPlane = workPlaneValue(shared.workPlaneOn.load() != 0, shared.workPlaneOrigin, shared.workPlaneNormal,
                                           shared.workPlaneRoll);
        }
        key.params = app.viewSurfaces.resampleParams();
        if (key == previewKey_) return;
        // The old worker writes into the same preview object, so it is stopped before progress and
        // flags are reset for the next one.
        preview.stop();
        previewKey_ = key;
        preview.progress.reset();
        preview.running.store(true);
        preview.ready.store(false);
        const SelectedPoints selected = selectedPointsCopy(shared, *cloud);
        ResampleSource source;
        source.frame = app.viewSurfaces.workPlaneFrame();
        source.limits = selectedLinesLocal(app.viewSurfaces.buildInputs(key.params));
        const ResParams params = key.params;
        try {
            preview.thread = startThread([&preview, selected, source, params]() mutable {
                source.points = selected.points.get();
                source.flags = selected.flags.get();
                runResamplePreview(preview, source, params);
                // With a result ready, running stays true until the pump lands it, so the card
                // goes on showing progress up to that frame.
                if (!preview.ready.load()) preview.running.store(false);
            });
        } catch (const std::exception& e) {
            // The key stays taken, so the next change of the selection or a setting tries again, not every frame.
            preview.running.store(false);
            previewStatus = std::string("The preview could not start: ") + e.what() + ".";
        }
        return;
    }
    if (preview.running.load() || preview.thread.joinable()) preview.stop();
    preview.ready.store(false);
    // Tested before the clear, so the revision moves once when points disappear and not on each
    // frame with the preview off.
    if (!previewVertices.empty()) ++previewPointsRevision;
    previewVertices.clear();
    previewTotal = 0;
    // Marks the key as stale, so switching the preview back on starts a run even if selection,
    // plane and settings are as before.
    previewKey_.selection = -1;
}

void SurfacesPanel::handPreviewPointsToView()
{
    // The revision and the two switches: any change hands the points over again.
    const std::uint64_t key = (previewPointsRevision << 2) | (livePreview ? 1u : 0u) | (faceToSurfaceActive ? 2u : 0u);
    // Revision 5 with just the live preview on gives 5 * 4 + 1 = 21; opening the face tool as well
    // gives 23, so the points are handed over again without a new revision.
    if (key == previewPointsHanded_) return;
    previewPointsHanded_ = key;
    PointPreview& out = app.document.picture.surfacePreview();
    out.points.clear();
    auto take = [&](const std::vector<PreviewVertex>& points) {
        for (const PreviewVertex& v : points) {
            OctPoint p;
            p.x = v.x, p.y = v.y, p.z = v.z;
            p.r = v.rgba[0], p.g = v.rgba[1], p.b = v.rgba[2], p.a = v.rgba[3];
            out.points.push_back(p);
        }
    };
    if (livePreview) take(previewVertices);
    if (faceToSurfaceActive) take(faceToSurfacePreview);
    // Raised even when no points were added, so that an emptied preview also counts as a change.
    ++out.revision;
}

void SurfacesPanel::drawPreviewOverlay(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize)
{
    // The points themselves are the view's: drawn from its buffer in the next frame.
    handPreviewPointsToView();
    if (!app.cloudList.current || !faceToSurfaceActive) return;
    const ImU32 outline = IM_COL32(0x3c, 0xff, 0x8c, 0xeb);
    for (std::vector<ImVec2>& polygon : faceToSurfaceOutlines(imageSize)) {
        // The outlines are relative to the image corner. With the image at (100, 50), a point at
        // (20, 30) is drawn at (120, 80).
        for (ImVec2& p : polygon) p = ImVec2(imageMin.x + p.x, imageMin.y + p.y);
        if (polygon.size() >= 2) list->AddPolyline(polygon.data(), int(polygon.size()), outline, ImDrawFlags_Closed, 2.0f);
    }
    const std::string banner = faceToSurfaceBanner();
    list->AddText(ImVec2(imageMin.x + 12.0f, imageMin.y + 40.0f), outline, banner.c_str());
}

// Returns one polygon per face index still in range. Vertices that don't project are dropped and
// their neighbours joined directly, so a polygon can come back short or empty and the caller
// checks its size.
std::vector<std::vector<ImVec2>> SurfacesPanel::faceToSurfaceOutlines(const ImVec2& imageSize) const
{
    std::vector<std::vector<ImVec2>> out;
    if (!faceToSurfaceActive || !app.cloudList.current) return out;
    const CameraFrame& frame = app.document.picture.frame();
    std::lock_guard lock(app.shared.facesMutex);
    for (std::int32_t i : faceToSurfaceFaces) {
        if (i < 0 || std::size_t(i) >= app.shared.faces.size()) continue;
        std::vector<ImVec2> polygon;
        for (const glm::dvec3& v : app.shared.faces[std::size_t(i)].vertices) {
            float x = 0, y = 0;
            if (renderToScreen(frame, int(imageSize.x), int(imageSize.y), worldToRender(frame, app.cloudList.current.get(), v), x, y))
                polygon.emplace_back(x, y);
        }
        out.push_back(std::move(polygon));
    }
    return out;
}

std::string SurfacesPanel::faceToSurfaceBanner() const
{
    char line[160];
    // The string from lengthText() is itself the format, so it must keep one floating and one
    // unsigned conversion in this order. Text beyond 159 characters is cut.
    std::snprintf(line, sizeof line,
                  app.shared.lengthText()("FACE -> SURFACE  %.2f m grid  %u pts   Enter: accept   Esc: cancel").c_str(),
                  double(faceToSurfaceSpacing), faceToSurfacePreviewCount);
    return line;
}

// Gives 0 when the history belongs to another cloud or to one that is gone, which keeps the card's
// undo button disabled.
std::size_t SurfacesPanel::resamplesRecorded() const
{
    const std::shared_ptr<LoadedOctree> owner = historyCloud_.lock();
    if (!owner || owner != app.cloudList.current) return 0;
    return app.viewSurfaces.resampleHistory.batches.size();
}

std::size_t SurfacesPanel::resampleSelected()
{
    // The history holds raw point indices: it belongs to the cloud it was made on and no other.
    if (historyCloud_.lock() != app.cloudList.current) app.viewSurfaces.resampleHistory = ResampleHistory();
    historyCloud_ = app.cloudList.current;
    // Resampling changes the points, so the preview's key is made stale and the next pump computes
    // it again.
    previewKey_.selection = -1;
    return app.viewSurfaces.applyResample();
}

// Takes back the newest batch, which is the tail of the parallel arrays indices, oldXyz and
// oldRgba. If the history was made on another cloud it is dropped without touching any point.
void SurfacesPanel::undoResample()
{
    const std::shared_ptr<LoadedOctree> cloud = app.cloudList.current;
    ResampleHistory& h = app.viewSurfaces.resampleHistory;
    if (!cloud || historyCloud_.lock() != cloud) {
        h = ResampleHistory();
        return;
    }
    if (h.batches.empty()) return;
    app.viewSurfaces.stopWorkers();  // they read the points
    const std::size_t n = h.indices.size();
    // With 500 recorded points and a last batch of 120, b is 380 and entries 380 to 499 are put
    // back. The min stops the unsigned subtraction from wrapping.
    const std::size_t b = n - std::min<std::size_t>(n, h.batches.back());
    VrShared& shared = app.shared;
    std::vector<std::uint32_t> restored;
    {
        const auto points = lockPointsForEdit(shared);  // a headset session may be reading them
        for (std::size_t k = b; k < n; ++k) {
            const std::uint32_t i = h.indices[k];
            // Skipping indices past the end keeps restored within range, which is why the mask
            // loop below needs no check.
            if (i >= cloud->points.size()) continue;
            OctPoint& p = cloud->points[i];
            p.x = h.oldXyz[k][0], p.y = h.oldXyz[k][1], p.z = h.oldXyz[k][2];
            p.r = h.oldRgba[k][0], p.g = h.oldRgba[k][1], p.b = h.oldRgba[k][2], p.a = h.oldRgba[k][3];
            restored.push_back(i);
        }
    }
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        // The restored points replace whatever was selected, so they can be resampled again at
        // once with other settings.
        shared.pointSelectionMask.assign(cloud->points.size(), 0);
        for (std::uint32_t i : restored) shared.pointSelectionMask[i] = 1;
        // Counted from the mask and not from restored, so an index recorded twice counts once.
        shared.selectedPointCount = std::int32_t(std::count(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), 1));
        ++shared.selectionGeneration;
    }
    app.document.changed(cloud, restored);
    markPointsDirty(shared, cloud->points.size(), restored, false);
    // The three arrays are cut to the same length and the batch is removed with them. If they got
    // out of step, the next undo would start at the wrong entry.
    h.indices.resize(b);
    h.oldXyz.resize(b);
    h.oldRgba.resize(b);
    h.batches.pop_back();
    app.shared.setStatus("Resample undone: " + std::to_string(restored.size()) + " point(s) put back");
}

}  // namespace zelt
