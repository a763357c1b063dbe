#include "model/mesh_shrinkwrap.h"

#include <algorithm>

#include "model/mesh_polygon.h"

namespace zelt {

void shrinkwrapMesh(MeshGeom& mesh, const gen::CloudSample& sample, int mode, double reach, double off)
{
    reach = std::max(reach, 0.001);
    const std::vector<glm::dvec3> normals = vertexNormals(mesh);  // before anything moves
    const double rayRadius = std::max(0.05 * reach, 0.02);
    for (std::size_t i = 0; i < mesh.verts.size(); ++i) {
        glm::dvec3& p = mesh.verts[i];
        const glm::dvec3 n = normals[i];
        if (mode == 0) {
            glm::dvec3 q;
            if (sample.nearest(p, reach, q)) p = q + n * off;
            continue;
        }
        double forward = 0, backward = 0;
        const bool hitForward = sample.rayHit(p, n, 0.0, reach, rayRadius, forward);
        const bool hitBackward = sample.rayHit(p, -n, 0.0, reach, rayRadius, backward);
        if (hitForward && (!hitBackward || backward >= forward))
            p = p + n * (forward + off);
        else if (hitBackward)
            p = p + n * (off - backward);
    }
}

}  // namespace zelt
