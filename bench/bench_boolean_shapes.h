#pragma once
// What the boolean and the clean-up benchmarks share: the shapes they cut, and the clean-up's two steps timed
// apart.
#include <chrono>

#include <glm/vec3.hpp>

#include "model/mesh_cleanup.h"
#include "model/mesh_geom.h"
#include "model/primitives.h"

namespace zelt::bench {

// kind 0 a UV sphere (segments x segments/2), 1 a torus (segments x segments/4), 2 a cylinder (segments-sided caps).
inline MeshGeom booleanShape(int kind, glm::dvec3 at, double size, int segments)
{
    const int primitive[] = {3, 6, 4};
    PrimitiveSpec spec = primitiveDefaults(primitive[kind]);
    spec.size = size, spec.segments = segments, spec.rings = kind == 1 ? segments / 4 : segments / 2;
    PrimitivePlacement placement;
    placement.location[0] = at.x, placement.location[1] = at.y, placement.location[2] = at.z;
    return makePrimitive(spec, placement);
}

// The boolean's clean-up of a welded polygon soup in place, each step's milliseconds added to its total.
inline void timedCleanup(MeshGeom& mesh, double& tJunctionMs, double& mergeMs)
{
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    insertTJunctionVertices(mesh, 1e-6);
    const auto t1 = Clock::now();
    mergeCoplanarFaces(mesh);
    const auto t2 = Clock::now();
    tJunctionMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    mergeMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
}

}  // namespace zelt::bench
