#include "model/mesh_shrinkwrap.h"

#include <algorithm>

#include "model/mesh_polygon.h"

namespace zelt {

namespace {

// The radius about a vertex's normal within which a cloud point counts as met.
double rayRadiusOf(double reach) { return std::max(0.05 * reach, 0.02); }

}  // namespace

bool shrinkwrapMesh(MeshGeom& mesh, const gen::CloudSample& sample, int mode, double reach, double off,
                    double cellBudget)
{
    reach = std::max(reach, 0.001);
    const std::vector<glm::dvec3> normals = vertexNormals(mesh);  // before anything moves
    const double rayRadius = rayRadiusOf(reach);
    gen::CellBudget budget;
    budget.left = cellBudget >= 0 ? cellBudget : shrinkwrapCellBudget(mesh.verts.size());
    std::vector<glm::dvec3> moved = mesh.verts;  // the mesh changes only once every vertex has been placed
    for (std::size_t i = 0; i < moved.size(); ++i) {
        glm::dvec3& p = moved[i];
        const glm::dvec3 n = normals[i];
        if (mode == 0) {
            glm::dvec3 q;
            if (sample.nearest(p, reach, q, &budget)) p = q + n * off;
        } else {
            double forward = 0, backward = 0;
            const bool hitForward = sample.rayHit(p, n, 0.0, reach, rayRadius, forward, &budget);
            const bool hitBackward = sample.rayHit(p, -n, 0.0, reach, rayRadius, backward, &budget);
            if (hitForward && (!hitBackward || backward >= forward))
                p = p + n * (forward + off);
            else if (hitBackward)
                p = p + n * (off - backward);
        }
        if (budget.spent) return false;
    }
    mesh.verts = std::move(moved);
    return true;
}

double shrinkwrapLeastCells(const MeshGeom& mesh, const gen::CloudSampleOutline& outline, int mode, double reach)
{
    if (mode == 0) return 0.0;
    const double rayRadius = rayRadiusOf(std::max(reach, 0.001));
    double cells = 0;
    // Both rays of a vertex start with the same cube.
    for (const glm::dvec3& v : mesh.verts) cells += 2.0 * gen::firstRayStepCells(outline, v, rayRadius);
    return cells;
}

}  // namespace zelt
