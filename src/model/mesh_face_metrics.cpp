/*
 * Area and normal come from one pass over the corner pairs, the last corner pairing with the
 * first. The point test flattens corners and point into the same plane axes and counts edge
 * crossings.
 */
#include "model/mesh_face_metrics.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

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
        // For the unit square in the xy plane the four products sum to (0, 0, 2), which halves to
        // an area of 1.
        cross += glm::cross(a, b);
        newell += glm::dvec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    m.area = 0.5 * glm::length(cross);
    const double len = glm::length(newell);
    m.normal = len > 1e-12 ? newell / len : newell;
    return m;
}

bool pointInFace3d(const glm::dvec3& point, const std::vector<glm::dvec3>& corners, const glm::dvec3& normal)
{
    if (corners.size() < 2) return false;
    const glm::dvec3 edge = corners[1] - corners[0];
    if (glm::length(edge) < 1e-12) return false;
    const glm::dvec3 u = glm::normalize(edge), w = glm::cross(normal, u);
    auto at = [&](const glm::dvec3& p) { return glm::dvec2(glm::dot(u, p - corners[0]), glm::dot(w, p - corners[0])); };
    const glm::dvec2 q = at(point);
    bool in = false;
    for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const glm::dvec2 a = at(corners[i]), b = at(corners[j]);
        // The first test holds only when a.y and b.y differ, so the division never meets a zero.
        if ((q.y < a.y) != (q.y < b.y) && q.x < a.x + (b.x - a.x) * (q.y - a.y) / (b.y - a.y)) in = !in;
    }
    return in;
}

}  // namespace zelt::mesh
