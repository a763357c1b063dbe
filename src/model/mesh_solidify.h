#pragma once
// Thickness and subdivision: two modifier kernels that change a mesh in place.
#include "model/mesh_geom.h"

namespace zelt {

// Pushes the surface along its vertex normals by t (off + 1) / 2 and adds a reversed inner copy at
// t (off - 1) / 2; with rim, open borders are closed by quads. A mesh without faces is left as it is; loose
// edges are dropped.
void solidifyMesh(MeshGeom& mesh, double t, double off, bool rim);

// One to four levels (levels clamped to 0..4) of quad subdivision around edge and face points, smoothed by
// Catmull-Clark when smooth is on (borders kept as curves of their own). Loose edges are split in two.
void subdivideMesh(MeshGeom& mesh, int levels, bool smooth);

}  // namespace zelt
