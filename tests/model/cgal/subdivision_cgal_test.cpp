// Catmull-Clark subdivision of closed primitives against CGAL's Subdivision_method_3: the same vertex
// positions, matched one to one, to 1e-12.
#include <vector>

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/subdivision_method_3.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "model/mesh_solidify.h"
#include "model/primitives.h"

namespace zelt {
namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Surface = CGAL::Surface_mesh<Kernel::Point_3>;

// Faces go in with all their corners rather than as triangles: Catmull-Clark makes a point for
// each face and each edge, so added diagonals would change the result. The positions come back in
// the surface's own vertex order.
std::vector<glm::dvec3> cgalCatmullClark(const MeshGeom& mesh, int levels)
{
    Surface surface;
    std::vector<Surface::Vertex_index> index;
    for (const auto& v : mesh.verts) index.push_back(surface.add_vertex(Kernel::Point_3(v.x, v.y, v.z)));
    for (const auto& f : mesh.faces) {
        std::vector<Surface::Vertex_index> corners;
        for (std::int32_t c : f) corners.push_back(index[std::size_t(c)]);
        EXPECT_NE(surface.add_face(corners), Surface::null_face());
    }
    CGAL::Subdivision_method_3::CatmullClark_subdivision(surface, CGAL::parameters::number_of_iterations(levels));
    std::vector<glm::dvec3> out;
    for (auto v : surface.vertices()) {
        const auto& p = surface.point(v);
        out.emplace_back(p.x(), p.y(), p.z());
    }
    return out;
}

// Every position of a has one in b within the tolerance and no position of b is taken twice.
void expectSamePositions(const std::vector<glm::dvec3>& a, const std::vector<glm::dvec3>& b, double tolerance)
{
    // Equal counts, with no position of b taken twice, make the match one to one in both
    // directions.
    ASSERT_EQ(a.size(), b.size());
    std::vector<bool> taken(b.size(), false);
    for (const auto& p : a) {
        std::size_t best = b.size();
        // Starting at the tolerance makes it the upper limit, itself included. If nothing lies
        // that near, best stays at b.size() and the assertion below stops the comparison.
        double bestDistance = tolerance;
        for (std::size_t i = 0; i < b.size(); ++i) {
            const double d = glm::distance(p, b[i]);
            // Greedy choice of the nearest free position, which is enough while distinct vertices
            // lie much further apart than the tolerance.
            if (!taken[i] && d <= bestDistance) best = i, bestDistance = d;
        }
        ASSERT_LT(best, b.size()) << "no peer vertex near (" << p.x << ", " << p.y << ", " << p.z << ")";
        taken[best] = true;
    }
}

TEST(SubdivisionPeer, ClosedPrimitivesMatchCgalsCatmullClark)
{
    struct Case {
        const char* name;
        int kind, segments, rings, levels;
    } cases[] = {
        {"cube", 1, 0, 0, 2}, {"sphere", 3, 8, 5, 1}, {"torus", 6, 12, 6, 2},
        {"cylinder", 4, 7, 0, 1}, {"cone", 5, 9, 0, 1}, {"stairs", 8, 3, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrimitiveSpec spec = primitiveDefaults(c.kind);
        // A zero in the table keeps the primitive's default, so the cube sets neither segments nor
        // rings.
        if (c.segments) spec.segments = c.segments;
        if (c.rings) spec.rings = c.rings;
        PrimitivePlacement at;
        // Off the origin, so the positions compared also carry the rounding of a translation.
        at.location[0] = 0.3, at.location[1] = -1.7, at.location[2] = 2.1;
        const MeshGeom mesh = makePrimitive(spec, at);
        // subdivideMesh works in place; the copy leaves the unsubdivided mesh for CGAL.
        MeshGeom ours = mesh;
        subdivideMesh(ours, c.levels, true);
        expectSamePositions(ours.verts, cgalCatmullClark(mesh, c.levels), 1e-12);
    }
}

}  // namespace
}  // namespace zelt
