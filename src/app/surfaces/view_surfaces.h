#pragma once
// The surface work of the 3D view, owned by the surfaces part: the surface and resample-preview workers and the
// landing of their results, the resample settings and "Resample selected" with its history, the surface-point
// selection, the drawing lines a surface keeps (selected from the context menu), and the surfaces that follow
// moved drawing points.
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/clouds/cloud_reading.h"
#include "app/common/work_services.h"
#include "model/surface_commands.h"
#include "model/surface_jobs.h"

namespace zelt {

class App;

struct ViewSurfaces final : SurfaceWork {
    // Binds the shared scene's point-move hook, so every drawing edit that moves points reaches the surfaces.
    explicit ViewSurfaces(App& app);
    ViewSurfaces(const ViewSurfaces&) = delete;
    ViewSurfaces& operator=(const ViewSurfaces&) = delete;
    ~ViewSurfaces();

    SurfaceJob job;
    // The cloud as "Transform to 3D surface" read it at its start: the surface lands only on the same.
    CloudReading jobReading;
    const LoadedOctree* jobCloud = nullptr;  // compared only
    ResamplePreviewJob preview;
    ResParams settings;  // the view's resample settings
    ResampleHistory resampleHistory;
    // The selected surface points, in selection order (each listed once).
    std::vector<SurfacePointRef> selectedSurfacePoints;
    // One surface point joins the selection (0 alone, 1 added) or leaves it (2); each pair is listed once.
    void selectSurfacePoint(int surface, int vertex, int mode);
    // Box and lasso over the selected surfaces: their points inside the screen polygon (view pixels) replace
    // (0), join (1) or leave (2) the surface-point selection. How many lay inside; 0, with nothing changed,
    // for fewer than 3 corners or no surface selected.
    int selectSurfacePointsInShape(const std::vector<glm::vec2>& polygon, int mode);

    // A snapshot of the settings for one run (worldAxes off).
    ResParams resampleParams() const;
    // The locked work plane's frame (cloud-local), else the world axes.
    ResampleFrame workPlaneFrame() const;
    // What the builder reads of the scene now: the selected lines, the work plane, the active layer.
    SurfaceBuildInputs buildInputs(const ResParams& params) const;

    // Once a frame of the 3D view: lands a finished surface job, or refuses it with a sentence when its cloud
    // changed while it ran.
    void finishSurfaceJob();
    // Takes the preview mesh out (the project save calls it) and clears the surface selection it invalidates.
    void discardPreviewSurface();
    // A surface or preview worker runs (the frame loop keeps busy).
    bool busy() const override { return job.running.load() || preview.running.load(); }
    void stopWorkers();

    // "Resample selected": the selected points become the resample's samples, the rest of them are deleted.
    // Both workers are stopped first, as they read the points. Returns the points changed.
    std::size_t applyResample();

    // The context menu's "Select surface boundary" / "Select surface break lines": the outcome on the status line.
    void selectSurfaceLines(bool boundary, bool add);
    // An edit that moved drawing points from `from` to `to` (or from where they were in `before`): the surfaces
    // follow. Returns the surface list as it was when a surface changed, for the edit's undo step.
    std::optional<SurfaceSnapshot> followPoints(const std::vector<glm::dvec3>& from, const std::vector<glm::dvec3>& to);
    std::optional<SurfaceSnapshot> followDrawingEdit(const draw::Drawing& before);

private:
    App& app_;
    bool jobCloudAsRead() const;
};

}  // namespace zelt
