// The boolean of closed primitives against CGAL's corefinement: the volume of each result, by the divergence
// sum over its faces, equals the volume of CGAL's union, difference or intersection within 1e-6 relative, and
// the result is closed and consistently wound (every directed edge met once, its reverse once).
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
#include <gtest/gtest.h>

#include "model/mesh_shapes.h"
#include "model/mesh_boolean.h"
#include "model/primitives.h"

namespace zelt {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Surface = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// The primitives' faces are convex: fanned into triangles for the corefinement.
Surface triangulated(const MeshGeom& mesh)
{
    Surface surface;
    std::vector<Surface::Vertex_index> index;
    for (const auto& v : mesh.verts) index.push_back(surface.add_vertex(Kernel::Point_3(v.x, v.y, v.z)));
    for (const auto& f : mesh.faces)
        for (std::size_t i = 1; i + 1 < f.size(); ++i)
            EXPECT_NE(surface.add_face(index[std::size_t(f[0])], index[std::size_t(f[i])], index[std::size_t(f[i + 1])]),
                      Surface::null_face());
    return surface;
}

double cgalVolume(const MeshGeom& a, const MeshGeom& b, int op)
{
    Surface sa = triangulated(a), sb = triangulated(b), out;
    bool done = false;
    if (op == 0) done = PMP::corefine_and_compute_union(sa, sb, out);
    else if (op == 1) done = PMP::corefine_and_compute_difference(sa, sb, out);
    else done = PMP::corefine_and_compute_intersection(sa, sb, out);
    EXPECT_TRUE(done);
    return out.is_empty() ? 0.0 : PMP::volume(out);
}

MeshGeom primitive(int kind, glm::dvec3 at, double size, int segments, int rings)
{
    PrimitiveSpec spec = primitiveDefaults(kind);
    spec.size = size, spec.segments = segments, spec.rings = rings;
    PrimitivePlacement placement;
    placement.location[0] = at.x, placement.location[1] = at.y, placement.location[2] = at.z;
    return makePrimitive(spec, placement);
}

TEST(BooleanPeer, VolumesOfClosedPrimitivesMatchCgalsCorefinement)
{
    struct Case {
        const char* name;
        MeshGeom a, b;
    } cases[] = {
        {"cube and sphere", primitive(1, {0, 0, 0}, 2, 0, 0), primitive(3, {0.7, 0.4, 0.3}, 1.6, 12, 7)},
        {"sphere and torus", primitive(3, {0.1, 0, 0.05}, 1.5, 10, 6), primitive(6, {0, 0.2, 0}, 2, 12, 6)},
        {"cube and cube", primitive(1, {0, 0, 0}, 1, 0, 0), primitive(1, {0.5, 0.25, 0.125}, 1, 0, 0)},
        // The boolean bench's pairs, small: the second smaller and off every axis.
        {"two spheres", primitive(3, {0, 0, 0}, 2, 16, 8), primitive(3, {0.3, 0.2, 0.15}, 1.6, 16, 8)},
        {"two tori", primitive(6, {0, 0, 0}, 2, 24, 6), primitive(6, {0.3, 0.2, 0.15}, 1.6, 24, 6)},
    };
    for (const auto& c : cases)
        for (int op : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(op));
            const MeshGeom result = booleanMesh(c.a, c.b, op);
            const double peer = cgalVolume(c.a, c.b, op);
            EXPECT_GT(peer, 0);
            EXPECT_NEAR(test::enclosedVolume(result), peer, 1e-6 * peer);
            EXPECT_TRUE(test::closedAndConsistent(result));
        }
}

}  // namespace
}  // namespace zelt
