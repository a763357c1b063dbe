#pragma once
// What a reload of an already loaded cloud hands the load job, so that the node list and the class counts are
// not read again when the octree was not rebuilt in between.
#include "cloud/loaded_octree.h"

namespace zelt {

// Nodes and the reuse key of the cloud's source (empty when it has none), and the whole cloud's class counts
// corrected by the class changes made to the points in memory since the load (left empty when the counts do
// not fit together). The journal is left empty: the load reads the stored one.
LoadReuse reuseForReload(const LoadedOctree& cloud);

}  // namespace zelt
