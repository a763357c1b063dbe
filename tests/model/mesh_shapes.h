#pragma once
// Small meshes and whole-mesh measures shared by the mesh kernel tests.
#include <map>
#include <utility>

#include <glm/geometric.hpp>

#include "model/mesh_geom.h"
#include "model/primitives.h"

namespace zelt::test {

// A primitive of the kind (as makePrimitive numbers them) centred at `at`; segments above 0 set its segments and
// half as many rings.
inline MeshGeom placedPrimitive(int kind, glm::dvec3 at, double size, int segments)
{
    PrimitiveSpec spec = primitiveDefaults(kind);
    spec.size = size;
    if (segments > 0) spec.segments = segments, spec.rings = segments / 2;
    PrimitivePlacement placement;
    placement.location[0] = at.x, placement.location[1] = at.y, placement.location[2] = at.z;
    return makePrimitive(spec, placement);
}

inline MeshGeom unitQuad()
{
    return {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, {}};
}

// The volume by the divergence theorem over the faces, each fanned from its first corner.
inline double enclosedVolume(const MeshGeom& mesh)
{
    double six = 0;
    for (const auto& f : mesh.faces)
        for (std::size_t i = 1; i + 1 < f.size(); ++i)
            six += glm::dot(mesh.verts[std::size_t(f[0])],
                            glm::cross(mesh.verts[std::size_t(f[i])], mesh.verts[std::size_t(f[i + 1])]));
    return six / 6.0;
}

// True when every directed face edge is met exactly once and its reverse exactly once: closed, manifold at the
// edges and consistently wound.
inline bool closedAndConsistent(const MeshGeom& mesh)
{
    std::map<std::pair<int, int>, int> directed;
    for (const auto& f : mesh.faces)
        for (std::size_t i = 0; i < f.size(); ++i) ++directed[{f[i], f[(i + 1) % f.size()]}];
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        if (count != 1 || back == directed.end() || back->second != 1) return false;
    }
    return !directed.empty();
}

}  // namespace zelt::test
