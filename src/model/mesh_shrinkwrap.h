#pragma once
// The Shrinkwrap modifier's kernel: every vertex onto the cloud, to its nearest point or along its normal.
#include "model/cloud_sample.h"
#include "model/mesh_geom.h"

namespace zelt {

// The grid cells one shrinkwrap may look at: this many, and this many more for each vertex. A wrap at the
// default reach looks at a few hundred a vertex; the search grows with the fourth power of the reach.
inline constexpr double kShrinkwrapCellBudget = 1e8;
inline constexpr double kShrinkwrapCellsPerVertex = 1e4;
inline double shrinkwrapCellBudget(std::size_t verts) { return kShrinkwrapCellBudget + kShrinkwrapCellsPerVertex * double(verts); }

// Mode 0: to the nearest cloud point within reach; any other mode: along the vertex normal to the nearer of
// the first points met forwards and backwards (forwards on a tie). Then off along the normal. A vertex with no
// cloud point in reach stays. Only positions change. False, with the mesh unchanged, when the search would look
// at more cells than the budget (kShrinkwrapCellBudget plus kShrinkwrapCellsPerVertex a vertex when none is
// given).
bool shrinkwrapMesh(MeshGeom& mesh, const gen::CloudSample& sample, int mode, double reach, double off,
                    double cellBudget = -1);

// The cells that shrinkwrapMesh takes from its budget whatever the points, on a sample of that outline: the
// first step of each ray (a nearest-point search may end at its first shell, so mode 0 counts none).
double shrinkwrapLeastCells(const MeshGeom& mesh, const gen::CloudSampleOutline& outline, int mode, double reach);

}  // namespace zelt
