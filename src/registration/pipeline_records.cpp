/*
 * Formats log lines in a stack buffer and maps a job's settings onto the pipeline's parameters.
 */
#include "registration/pipeline_records.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace zelt {

void regLogf(const RegLog& log, const char* format, ...)
{
    if (!log) return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    log(buffer);
}

PipelineParams pipelineParamsFrom(const RegParams& params, const std::atomic<std::uint8_t>* cancel)
{
    PipelineParams out;
    out.coarseVoxel = params.coarseVoxel;
    // A limit of 0 or below becomes 1.
    out.fineIterations = std::max(1, params.iterations);
    out.doCoarse = params.doCoarse;
    out.doFine = params.doFine;
    // With the coarse stage on, a distance of 0.5 still gives 0, the level's own gate.
    out.fineCaptureDistance = !params.doCoarse && params.fineOnlyDistance > 0 ? params.fineOnlyDistance : 0.0;
    out.useVisibility = params.freeSpaceCheck;
    out.useGravity = params.useGravity;
    // Only the pointer is kept, so the flag must outlive these parameters.
    out.cancel = cancel;
    out.lengths = params.lengths;
    return out;
}

}  // namespace zelt
