#pragma once
// Re-expressing a loaded cloud's float coordinates about another double-precision origin, so that several
// clouds share one float frame.
#include "cloud/loaded_octree.h"

namespace zelt {

// Moves the points, the loaded nodes' cubes and the bounds so that they are relative to newOrigin, and makes
// newOrigin the cloud's origin. Returns the distance between the old and the new origin. Large clouds are
// split over worker threads (joined before return).
double reoriginCloudPoints(LoadedOctree& cloud, const double newOrigin[3]);

}  // namespace zelt
