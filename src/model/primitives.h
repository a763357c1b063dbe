#pragma once
// The Add menu's primitive meshes, built in world coordinates in a placement's frame.
#include "model/mesh_geom.h"
#include "scene/last_operation.h"

namespace zelt {

// Segments and rings above this are read as it, so no record can ask for an unbounded mesh.
inline constexpr int kPrimitiveMaxSegments = 4096;

// The sizes a primitive of the kind starts with (the kind stored unchanged).
PrimitiveSpec primitiveDefaults(int kind);

// The primitive in the placement's frame: a local (a, b, c) lands at location + a X + b Y + c Z. A kind outside
// 0..8 gives an empty mesh. Non-finite sizes read as the kind's defaults.
MeshGeom makePrimitive(const PrimitiveSpec& spec, const PrimitivePlacement& placement);

}  // namespace zelt
