#include "model/mesh_face_metrics.h"

#include <glm/geometric.hpp>

namespace zelt::mesh {

FaceMetrics faceMetrics(const Face& face)
{
    FaceMetrics m;
    const std::vector<glm::dvec3>& p = face.vertices;
    m.cornerCount = int(p.size());
    glm::dvec3 cross(0.0), newell(0.0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const glm::dvec3& a = p[i];
        const glm::dvec3& b = p[(i + 1) % p.size()];
        cross += glm::cross(a, b);
        newell += glm::dvec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    m.area = 0.5 * glm::length(cross);
    const double len = glm::length(newell);
    m.normal = len > 1e-12 ? newell / len : newell;
    return m;
}

}  // namespace zelt::mesh
