/*
 * Drives the surface workers' results from the main loop and turns their running flags and
 * progress values into overlay rows. Pump and rows read the same two jobs in app.viewSurfaces, and
 * the rows only look, so a job shows no row once its running flag is down.
 */
#include "app/surfaces/jobs_pump.h"

#include "app/app.h"
#include "app/common/job_progress.h"
#include "app/surfaces/part.h"
#include "app/surfaces/view_surfaces.h"

namespace zelt {

// Each bound belongs to the next phase: 0.84 still resamples, 0.85 already reads as fitting, and
// 0.98 upward is the last phase.
const char* resamplePreviewPhase(float p)
{
    if (p < 0.85f) return "Resampling the selection...";
    if (p < 0.95f) return "Fitting planes / edges...";
    if (p < 0.98f) return "Interpolating empty cells...";
    return "Finishing / uploading...";
}

void pumpSurfaceJobs(App& app)
{
    app.viewSurfaces.finishSurfaceJob();
    app.surfacesPanel.resamplePreviewPump();
}

void listSurfaceProgress(App& app, std::vector<JobProgressEntry>& rows)
{
    const ResamplePreviewJob& preview = app.viewSurfaces.preview;
    if (preview.running.load()) {
        // Loaded once, so the bar and its phase text agree even while the worker moves on.
        const float f = preview.progress.progress.load();
        rows.push_back({"Resampling", f, resamplePreviewPhase(f)});
    }
    const SurfaceJob& job = app.viewSurfaces.job;
    if (job.running.load()) rows.push_back({"Building surface", job.progress.progress.load(), {}});
}

}  // namespace zelt
