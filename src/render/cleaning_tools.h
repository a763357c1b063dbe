#pragma once
// The state of the current cloud's noise filter and subsample as the view record keeps it between frames: the
// running job, its parameters and the last result's figures (render/desktop_view.h runs and lands them).
#include <memory>
#include <string>
#include <vector>

#include "render/noise_job.h"
#include "render/section_slab.h"
#include "render/subsample_job.h"

namespace zelt {

struct LoadedOctree;

struct NoiseTool {
    NoiseJob job;
    NoiseParams params;
    int algorithm = 0;
    bool livePreview = true;
    bool rerun = false;        // a parameter changed: run again (live preview)
    bool resultValid = false;  // the selection is the last landed result
    NoiseResult last;          // its figures, without the indices
    std::string text;
    std::vector<ClipSlab> slabs;  // the section slabs of the last run
    std::shared_ptr<const LoadedOctree> cloud;  // the cloud the running job reads
    const void* watched = nullptr;              // the current cloud's point array at the last frame
};

struct SubsampleTool {
    SubsampleJob job;
    SubsampleParams params;
    std::shared_ptr<const LoadedOctree> cloud;
    std::string text;
};

}  // namespace zelt
