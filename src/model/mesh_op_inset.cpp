// Inset: each selected face gets an inner ring of its own joined to its outline by quads; the face moves onto
// the ring. Zero width: the slides carry each corner's inward direction, scaled so that a width x puts every
// inner side at distance x from its outer side.
#include <algorithm>

#include <glm/geometric.hpp>

#include "model/mesh_ops.h"
#include "model/mesh_op_lists.h"

namespace zelt::mesh {

namespace {

glm::dvec3 unitOrSame(const glm::dvec3& v)
{
    const double length = glm::length(v);
    return length > 1e-12 ? v / length : v;
}

// Slide of a corner at p between the previous and the next corner, in a face of unit normal m.
Slide insetSlide(std::uint32_t vertex, const glm::dvec3& previous, const glm::dvec3& p, const glm::dvec3& next,
                 const glm::dvec3& m, double limit)
{
    const glm::dvec3 in1 = glm::cross(m, unitOrSame(p - previous));
    const glm::dvec3 in2 = glm::cross(m, unitOrSame(next - p));
    const glm::dvec3 sum = in1 + in2;
    const glm::dvec3 d = glm::length(sum) > 1e-12 ? sum / glm::length(sum) : in1;
    const double k = 1.0 / std::max(glm::dot(in1, d), 0.25);
    return {vertex, p, d * k, limit / k};
}

}  // namespace

void insetFaces(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                const std::vector<int>& faceIndices)
{
    result = Result{};
    const std::vector<std::uint32_t> corners = facePointIds(faces, faceIndices);
    explodeTouchingPolylines(drawing, objectId, {corners.begin(), corners.end()});
    const Topo topo = buildTopo(drawing, faces, objectId);
    OpContext ctx(drawing, faces, objectId);
    for (int g : distinctInOrder(faceIndices)) {
        if (!topo.hasFace(g)) continue;
        refreshFace(drawing, faces[std::size_t(g)]);
        const draw::PointIds c = faces[std::size_t(g)].cornerPointIds;
        const std::size_t n = c.size();
        std::vector<glm::dvec3> p(n);
        for (std::size_t j = 0; j < n; ++j) p[j] = topo.position(c[j]);
        const glm::dvec3 normal = faces[std::size_t(g)].normal;
        const glm::dvec3 m = glm::length(normal) > 0.0 ? normal / glm::length(normal) : normal;
        double shortest = glm::distance(p[0], p[1 % n]);
        for (std::size_t j = 0; j < n; ++j) shortest = std::min(shortest, glm::distance(p[j], p[(j + 1) % n]));
        const double limit = 0.49 * shortest;
        std::vector<std::uint32_t> ring(n);
        for (std::size_t j = 0; j < n; ++j) {
            ring[j] = ctx.newPointLike(p[j], c[j]);
            result.slides.push_back(insetSlide(ring[j], p[(j + n - 1) % n], p[j], p[(j + 1) % n], m, limit));
        }
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t k = (j + 1) % n;
            const std::uint32_t side = ctx.addEdge(c[j], c[k]);
            ctx.addEdge(ring[j], ring[k], side);
            ctx.addEdge(c[j], ring[j], side);
            ctx.faceList.push_back(ctx.makeFace({c[j], c[k], ring[k], ring[j]}, g));
        }
        Face& face = faces[std::size_t(g)];
        face.cornerPointIds = ring;
        refreshFace(drawing, face);
        result.faces.push_back(ring);
        for (std::size_t j = 0; j < n; ++j) {
            result.newVertices.push_back(ring[j]);
            result.edges.push_back(edgeKey(ring[j], ring[(j + 1) % n]));
        }
    }
    result.ok = !result.slides.empty();
    if (!result.ok) result.message = "Inset: select faces";
}

}  // namespace zelt::mesh
