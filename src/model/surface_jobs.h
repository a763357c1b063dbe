#pragma once
// The surface worker (resample then build, or build from given points) and the resample preview worker, their
// thread bodies, and the UI thread's landing of a finished surface in the shared list with one undo step.
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/length_text.h"
#include "model/resample.h"
#include "model/surface_build.h"
#include "scene/undo_stack.h"

namespace zelt {

struct SurfaceJob {
    std::thread thread;
    JobProgress progress;
    std::atomic<bool> running{false}, done{false}, ok{false};
    Surface3d pending;            // the worker's result, valid once done and ok are set
    bool pendingIsPreview = false;  // the result is the temporary "Preview mesh" surface
    std::vector<std::array<glm::dvec3, 2>> lineEnds;  // the selected lines at the start, world
    std::size_t linesLeftOut = 0;  // selected lines that closed no loop, so bound nothing
    std::string message;          // shown under "Transform to 3D surface"
    LengthText lengths;           // the unit its texts name, set before the run

    // Cancel and join; back to idle.
    void stop();
    ~SurfaceJob() { stop(); }
};

struct ResamplePreviewJob {
    std::thread thread;
    JobProgress progress;
    std::atomic<bool> running{false}, ready{false};
    std::vector<ResPoint> points;  // the worker's result, handed over once ready

    void stop();
    ~ResamplePreviewJob() { stop(); }
};

// Thread bodies. Each publishes its result (the record, then ok, then done) unless cancelled.
void runSurfaceJob(SurfaceJob& job, const ResampleSource& source, const ResParams& params,
                   const SurfaceBuildInputs& build);
void runMeshOnlyJob(SurfaceJob& job, const std::vector<ResPoint>& points, const SurfaceBuildInputs& build);
void runResamplePreview(ResamplePreviewJob& job, const ResampleSource& source, const ResParams& params);

// UI thread, once a frame: joins a finished job and lands its surface. An ordinary job appends it with one
// undo step and "3D surface created: N points, M triangles." on the status line; a preview job replaces the
// preview surface (found by its mark) without one. True when the shared list changed.
bool finishSurfaceJob(SurfaceJob& job, VrShared& shared, UndoHistory& history);
// Takes the preview surface out of the list; true when there was one (the caller clears its surface selections).
bool discardPreviewSurface(VrShared& shared);

// "Resample selected": the history of replaced points, batch by batch.
struct ResampleHistory {
    std::vector<std::uint32_t> indices;
    std::vector<std::array<float, 3>> oldXyz;
    std::vector<std::array<std::uint8_t, 4>> oldRgba;
    std::vector<std::uint64_t> batches;
};
// Every selected point (index order, x a number, below both sizes) is recorded, then takes the next sample or
// is deleted (NaN) when none is left; the flags are cleared. Returns the points changed (one batch when > 0).
// The caller holds the selection mutex and has stopped the workers that read the points.
std::size_t replaceSelectedPoints(std::vector<OctPoint>& points, std::vector<std::uint8_t>& flags,
                                  const std::vector<ResPoint>& samples, ResampleHistory& history);

}  // namespace zelt
