#pragma once
// The Shrinkwrap modifier's kernel: every vertex onto the cloud, to its nearest point or along its normal.
#include "model/cloud_sample.h"
#include "model/mesh_geom.h"

namespace zelt {

// Mode 0: to the nearest cloud point within reach; any other mode: along the vertex normal to the nearer of
// the first points met forwards and backwards (forwards on a tie). Then off along the normal. A vertex with no
// cloud point in reach stays. Only positions change.
void shrinkwrapMesh(MeshGeom& mesh, const gen::CloudSample& sample, int mode, double reach, double off);

}  // namespace zelt
