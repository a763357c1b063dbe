#pragma once
// The pairwise registration pipeline: brings a moving cloud onto a reference cloud with no starting guess
// (arbitrary yaw, partial overlap). Point minimum, statistics and stray-point removal, visibility spheres, scale
// and coarse voxel, levelling planes, the coarse global alignment, a three-level point-to-plane refinement and a
// final evaluation that decides whether the pose is trusted. Every stage reports its lines through the log.
#include <vector>

#include "registration/pipeline_records.h"

namespace zelt {

// reference and moving: interleaved x, y, z in each cloud's own coordinates. The pose of the result maps the
// moving cloud's coordinates into the reference cloud's. Failures are reported in the result (ok false, the
// reason in the log); only running out of memory escapes.
PipelineResult registerPair(const std::vector<float>& reference, const std::vector<float>& moving,
                            const PipelineParams& params, const RegLog& log);

}  // namespace zelt
