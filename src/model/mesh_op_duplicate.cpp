// Duplicate: unconnected copies of the selected vertices, the edges between them and the faces they hold.
#include <unordered_map>

#include "model/mesh_ops.h"

namespace zelt::mesh {

void duplicate(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
               const std::vector<std::uint32_t>& vertices)
{
    result = Result{};
    explodeTouchingPolylines(drawing, objectId, {vertices.begin(), vertices.end()});
    // A snapshot of the mesh before copying: the loops below read the originals from it while the
    // drawing and the Face list grow.
    const Topo topo = buildTopo(drawing, faces, objectId);
    OpContext ctx(drawing, faces, objectId);

    std::unordered_map<std::uint32_t, std::uint32_t> copyOf;
    for (std::uint32_t id : vertices) {
        // Skips ids that are no vertex of this mesh and ids listed twice, so each vertex gets one
        // copy at most.
        if (topo.indexOf(id) < 0 || copyOf.count(id)) continue;
        // A point that could not be made (0) stays out of copyOf, and so the edges and faces
        // through it are not copied either.
        if (const std::uint32_t copy = ctx.newPointLike(topo.position(id), id)) {
            copyOf.emplace(id, copy);
            result.vertices.push_back(copy);
        }
    }
    for (const Topo::Edge& edge : topo.edges) {
        auto a = copyOf.find(edge.a), b = copyOf.find(edge.b);
        if (a == copyOf.end() || b == copyOf.end()) continue;
        ctx.addEdge(a->second, b->second, edge.lineId);
        result.edges.push_back(edgeKey(a->second, b->second));
    }
    // Fixed before the loop because appendFace lengthens the same list.
    const std::size_t faceCount = faces.size();
    for (std::size_t fi = 0; fi < faceCount; ++fi) {
        if (!topo.hasFace(int(fi))) continue;
        std::vector<std::uint32_t> corners;
        for (std::uint32_t id : faces[fi].cornerPointIds) {
            auto it = copyOf.find(id);
            if (it == copyOf.end()) break;
            corners.push_back(it->second);
        }
        // The corner loop stopped at a corner without a copy: a quad with three of its four
        // corners selected is not duplicated.
        if (corners.size() != faces[fi].cornerPointIds.size()) continue;
        ctx.appendFace(corners, int(fi), result);
    }
    result.newVertices = result.vertices;
    result.ok = !result.vertices.empty();
    if (!result.ok) result.message = "Duplicate: select vertices, edges or faces of the mesh";
}

}  // namespace zelt::mesh
