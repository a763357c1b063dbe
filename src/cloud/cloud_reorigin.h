#pragma once
// Re-expressing a loaded cloud's float coordinates about another double-precision origin, so that several
// clouds share one float frame.
#include "cloud/loaded_octree.h"

namespace zelt {

// Moves the points, the loaded nodes' cubes and the bounds so that they are relative to newOrigin, and makes
// newOrigin the cloud's origin. Returns the distance between the old and the new origin. Large clouds are
// split over worker threads (joined before return).
double reoriginCloudPoints(LoadedOctree& cloud, const double newOrigin[3]);

// Brings a copy of a cloud that shares another cloud's frame back about its own origin (ownOrigin, in the
// frame's coordinates), with the precision its octree files hold: a point still where the re-expression put it
// takes its position from the files again; one moved since (or any point, when the files cannot be read) is
// carried over from its 32-bit position. Returns how many points came back from the files.
std::uint64_t returnToOwnOrigin(LoadedOctree& copy, const double ownOrigin[3]);

}  // namespace zelt
