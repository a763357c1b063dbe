#pragma once
// The surface work that runs whether or not the 3D view or the Surfaces panel is shown: the landing of a
// finished surface job and the live preview's pump once a frame, and the status overlay's rows for them.
#include <vector>

namespace zelt {

class App;
struct JobProgressEntry;

// The resample preview's phase by its progress, for the panel and the status overlay's row.
const char* resamplePreviewPhase(float progress);

// Once a frame, shown or not: lands a finished surface job and runs the live preview's pump (a shown 3D view
// has done both before it drew; a second pass in one frame finds nothing new).
void pumpSurfaceJobs(App& app);

// "Resampling" while the preview's worker runs (its phase as the detail) and "Building surface" while the
// surface worker runs.
void listSurfaceProgress(App& app, std::vector<JobProgressEntry>& rows);

}  // namespace zelt
