#include "model/surface_jobs.h"
#include "cloud/features/kd_tree.h"
#include "core/plural.h"
#include "core/text_case.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <new>

namespace zelt {

void SurfaceJob::stop()
{
    progress.cancel.store(true);
    if (thread.joinable()) thread.join();
    running.store(false);
    done.store(false);
}

void ResamplePreviewJob::stop()
{
    progress.cancel.store(true);
    if (thread.joinable()) thread.join();
    running.store(false);
}

namespace {

void publish(SurfaceJob& job, bool made, Surface3d& surface)
{
    if (job.progress.cancelled()) return;
    if (made) job.pending = std::move(surface);
    job.ok.exchange(made);
    job.done.store(true);
}

// Runs a job's work; an exception it throws ends the job as failed, with its reason as the job's progress
// text, which the landing adds to its failure sentence.
template <class Work>
void runGuarded(SurfaceJob& job, Work&& work)
{
    std::string reason;
    try {
        work();
        return;
    } catch (const std::bad_alloc&) {
        reason = "There was not enough memory for it.";
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
    }
    if (reason.empty()) reason = "The surface worker stopped on an error.";
    {
        std::lock_guard lock(job.progress.textMutex);
        job.progress.text = reason;
    }
    Surface3d none;
    publish(job, false, none);
}

// The grid's spacing against the selected points' typical spacing, the reason a selection that meshes nothing
// most often has: with cells finer than the points, neighbouring cells seldom both hold one. Empty below 32 points.
std::string spacingReason(const ResampleSource& source, float gridSpacing, const LengthText& lengths)
{
    if (!source.points || !source.flags) return {};
    std::vector<float> xyz;
    {
        std::unique_lock<std::mutex> lock;
        if (source.flagsMutex) lock = std::unique_lock(*source.flagsMutex);
        const std::vector<OctPoint>& cloud = *source.points;
        const std::vector<std::uint8_t>& flags = *source.flags;
        for (std::size_t k = 0, n = std::min(cloud.size(), flags.size()); k < n; ++k)
            if (flags[k] && !std::isnan(cloud[k].x)) xyz.insert(xyz.end(), {cloud[k].x, cloud[k].y, cloud[k].z});
    }
    const std::size_t count = xyz.size() / 3;
    if (count < 32 || count > std::size_t(std::numeric_limits<int>::max())) return {};
    KdTree tree;
    tree.build(xyz.data(), int(count));
    const double typical = pointSpacing(xyz, tree);
    if (gridSpacing < typical)
        return lengths.format("The grid spacing of %.3g m is finer than the points' typical spacing of %.3g m, so "
                              "neighbouring cells seldom both hold a point: try a grid spacing of at least %.3g m.",
                              double(gridSpacing), typical, typical);
    return lengths.format("The grid spacing is %.3g m; the points' typical spacing is %.3g m.", double(gridSpacing),
                          typical);
}

}  // namespace

void runSurfaceJob(SurfaceJob& job, const ResampleSource& source, const ResParams& params,
                   const SurfaceBuildInputs& build)
{
    runGuarded(job, [&] {
        job.progress.base = 0.0f;
        job.progress.span = 0.7f;
        std::vector<ResPoint> points;
        resampleSelection(source, params, &job.progress, points);
        job.progress.base = 0.0f;
        job.progress.span = 1.0f;
        if (job.progress.cancelled()) return;
        job.progress.set(0.7f);
        Surface3d surface;
        const bool made = buildSurface(build, points, &job.progress, surface);
        if (!made && !job.progress.cancelled()) {
            // The landing adds the worker's reason to its failure sentence: without one, the spacings say why.
            std::lock_guard lock(job.progress.textMutex);
            if (job.progress.text.empty()) job.progress.text = spacingReason(source, params.spacing, job.lengths);
        }
        publish(job, made, surface);
    });
}

void runMeshOnlyJob(SurfaceJob& job, const std::vector<ResPoint>& points, const SurfaceBuildInputs& build)
{
    runGuarded(job, [&] {
        Surface3d surface;
        const bool made = buildSurface(build, points, &job.progress, surface);
        publish(job, made, surface);
    });
}

void runResamplePreview(ResamplePreviewJob& job, const ResampleSource& source, const ResParams& params)
{
    std::vector<ResPoint> points;
    try {
        resampleSelection(source, params, &job.progress, points);
    } catch (const std::exception& e) {
        std::lock_guard lock(job.progress.textMutex);
        job.progress.text = e.what();
        points.clear();
    }
    if (job.progress.cancelled()) return;
    job.points.swap(points);
    job.progress.progress.exchange(1.0f);
    job.ready.exchange(true);
}

namespace {

std::string linesLeftOutSentence(std::size_t count)
{
    if (count == 0) return {};
    return " " + std::to_string(count) +
           plural(count, " selected line was left out of the boundary: it closes",
                  " selected lines were left out of the boundary: they close") +
           " no loop, and only closed lines bound a surface.";
}

}  // namespace

bool finishSurfaceJob(SurfaceJob& job, VrShared& shared, UndoHistory& history)
{
    if (!job.done.load()) return false;
    if (job.thread.joinable()) job.thread.join();
    job.running.store(false);
    job.done.store(false);
    const bool preview = job.pendingIsPreview;
    job.pendingIsPreview = false;
    if (!job.ok.load()) {
        if (!preview) {
            // The worker's reason follows when it left one (what stopped it, or the engine's message), as a
            // sentence of its own.
            job.message = "Transform: nothing could be meshed from the selection.";
            std::lock_guard lock(job.progress.textMutex);
            if (!job.progress.text.empty()) job.message += " " + upperFirstAscii(job.progress.text);
            job.message += linesLeftOutSentence(job.linesLeftOut);
        }
        return false;
    }
    Surface3d surface = std::move(job.pending);
    job.pending = Surface3d();
    if (preview) {
        surface.preview = true;
        std::lock_guard lock(shared.surfacesMutex);
        auto it = std::find_if(shared.surfaces.begin(), shared.surfaces.end(), [](const Surface3d& s) { return s.preview; });
        if (it == shared.surfaces.end()) shared.surfaces.push_back(std::move(surface));
        else *it = std::move(surface);
        shared.surfacesRevision.fetch_add(1);
        return true;
    }
    surface.boundaryLines = job.lineEnds;
    const std::size_t n = surface.vertices.size(), m = surface.triangles.size();
    std::vector<char> used(n, 0);
    for (const auto& t : surface.triangles)
        for (std::uint32_t v : t)
            if (v < n) used[v] = 1;
    const auto unused = std::size_t(std::count(used.begin(), used.end(), char(0)));
    // One hold of the surfaces mutex for the before copy, the append and the after copy, so that an edit of the
    // VR session cannot fall between them and be lost on undo.
    UndoStep step;
    step.kind = UndoSurfaces;
    step.label = "Transform to 3D surface";
    {
        std::lock_guard lock(shared.surfacesMutex);
        step.surfacesBefore = withoutPreview(shared.surfaces);
        auto firstPreview = std::find_if(shared.surfaces.begin(), shared.surfaces.end(), [](const Surface3d& s) { return s.preview; });
        shared.surfaces.insert(firstPreview, std::move(surface));
        step.surfacesAfter = withoutPreview(shared.surfaces);
        shared.surfacesRevision.fetch_add(1);
    }
    history.pushUndo(std::move(step));
    job.message = "3D surface created: " + std::to_string(n) + " points, " + std::to_string(m) + " triangles.";
    // The mesh joins only whole 2 x 2 blocks of cells and keeps inside its own outline (or the selected boundary
    // lines), so samples of a ragged edge or a lone cell stay in no triangle: said, since the surface then stops
    // short of them.
    if (unused > 0)
        job.message += " " + std::to_string(unused) + " of the points lie in no triangle: the mesh " +
                       (job.lineEnds.empty() ? "joins only whole 2 x 2 blocks of cells, so it stops short of ragged "
                                               "edges and lone cells"
                                             : "keeps inside the selected boundary lines") +
                       "; exports leave those points out.";
    job.message += linesLeftOutSentence(job.linesLeftOut);
    shared.setStatus(job.message);
    return true;
}

bool discardPreviewSurface(VrShared& shared)
{
    std::lock_guard lock(shared.surfacesMutex);
    const auto before = shared.surfaces.size();
    shared.surfaces.erase(std::remove_if(shared.surfaces.begin(), shared.surfaces.end(), [](const Surface3d& s) { return s.preview; }),
                          shared.surfaces.end());
    if (shared.surfaces.size() == before) return false;
    shared.surfacesRevision.fetch_add(1);
    return true;
}

std::size_t replaceSelectedPoints(std::vector<OctPoint>& points, std::vector<std::uint8_t>& flags,
                                  const std::vector<ResPoint>& samples, ResampleHistory& history)
{
    const std::size_t count = std::min(points.size(), flags.size());
    std::size_t changed = 0, next = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (!flags[k] || std::isnan(points[k].x)) continue;
        OctPoint& p = points[k];
        history.indices.push_back(std::uint32_t(k));
        history.oldXyz.push_back({p.x, p.y, p.z});
        history.oldRgba.push_back({p.r, p.g, p.b, p.a});
        if (next < samples.size()) {
            const ResPoint& r = samples[next++];
            p.x = r.x, p.y = r.y, p.z = r.z, p.r = r.r, p.g = r.g, p.b = r.b, p.a = r.a;
        } else {
            p.x = p.y = p.z = std::numeric_limits<float>::quiet_NaN();
        }
        ++changed;
    }
    std::fill(flags.begin(), flags.end(), std::uint8_t(0));
    if (changed) history.batches.push_back(changed);
    return changed;
}

}  // namespace zelt
