/*
 * Adds up one newellTerm per edge, wrapping from the last corner to the first, and leaves the face
 * normal at its raw length. The vertex normals sum these raw vectors and are scaled only at the
 * end, which keeps the weighting by area.
 */
#include "model/mesh_polygon.h"

#include <glm/geometric.hpp>

namespace zelt {

glm::dvec3 faceNormal(const MeshGeom& mesh, const std::vector<std::int32_t>& face)
{
    glm::dvec3 n(0.0);
    for (std::size_t i = 0; i < face.size(); ++i) {
        const glm::dvec3& p = mesh.verts[std::size_t(face[i])];
        const glm::dvec3& q = mesh.verts[std::size_t(face[i + 1 == face.size() ? 0 : i + 1])];
        n += newellTerm(p, q);
    }
    return n;
}

std::vector<glm::dvec3> vertexNormals(const MeshGeom& mesh)
{
    std::vector<glm::dvec3> sums(mesh.verts.size(), glm::dvec3(0.0));
    for (const auto& face : mesh.faces) {
        const glm::dvec3 n = faceNormal(mesh, face);
        for (std::int32_t c : face) sums[std::size_t(c)] += n;
    }
    for (auto& s : sums) {
        const double length = glm::length(s);
        // Without the bound, a zero sum would be divided by zero and give NaN.
        s = length > 1e-18 ? s / length : glm::dvec3(0, 0, 1);
    }
    return sums;
}

}  // namespace zelt
