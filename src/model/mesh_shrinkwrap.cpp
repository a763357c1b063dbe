#include "model/mesh_shrinkwrap.h"

#include <algorithm>

#include "model/mesh_polygon.h"

namespace zelt {

bool shrinkwrapMesh(MeshGeom& mesh, const gen::CloudSample& sample, int mode, double reach, double off,
                    double cellBudget)
{
    reach = std::max(reach, 0.001);
    const std::vector<glm::dvec3> normals = vertexNormals(mesh);  // before anything moves
    const double rayRadius = std::max(0.05 * reach, 0.02);
    gen::CellBudget budget;
    budget.left = cellBudget >= 0 ? cellBudget
                                  : kShrinkwrapCellBudget + kShrinkwrapCellsPerVertex * double(mesh.verts.size());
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

}  // namespace zelt
