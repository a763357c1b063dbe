// Extrude: selected faces as one region, selected edges as strips, selected vertices as spikes.
#include <glm/geometric.hpp>

#include "model/mesh_ops.h"
#include "model/mesh_op_lists.h"

namespace zelt::mesh {

namespace {

// State shared by the region, strip and spike steps. Because they use one copyOf, a vertex that
// belongs to both a selected face and a separately selected edge gets a single copy, and the
// extruded parts stay joined there. It refers to the caller's topo and context and must not
// outlive them.
struct Extrusion {
    const Topo& topo;
    OpContext& ctx;
    std::unordered_map<std::uint32_t, std::uint32_t> copyOf;
    OrderedIds moving;

    // Makes the copy on the first request and returns the same id afterwards. The position comes
    // from the topology taken before the extrusion. When no point could be made, the 0 is
    // remembered and returned again.
    std::uint32_t copy(std::uint32_t id)
    {
        auto [it, fresh] = copyOf.try_emplace(id, 0);
        if (fresh) it->second = ctx.newPointLike(topo.position(id), id);
        return it->second;
    }
    bool hasCopy(std::uint32_t id) const { return copyOf.count(id) != 0; }
};

// Returns the keys of the region's edges (those of every selected face).
std::unordered_set<std::uint64_t> extrudeRegion(Extrusion& x, const std::vector<int>& regionFaces, Result& result)
{
    OpContext& ctx = x.ctx;
    // How often the region's faces use an edge, with the corner order and index of the last face
    // that did. The order and owner are read only when count is 1, where that face is the only
    // one.
    struct Use {
        int count = 0;
        std::uint32_t c = 0, d = 0;
        int owner = -1;
    };
    std::unordered_map<std::uint64_t, Use> uses;
    std::vector<std::uint64_t> keysInOrder;
    OrderedIds corners;
    glm::dvec3 normalSum(0.0);
    for (int fi : regionFaces) {
        const Face& face = ctx.faceList[std::size_t(fi)];
        const draw::PointIds& ids = face.cornerPointIds;
        for (std::size_t j = 0; j < ids.size(); ++j) {
            const std::uint32_t c = ids[j], d = ids[(j + 1) % ids.size()];
            corners.add(c);
            // A corner repeated in a row spans no edge.
            if (c == d) continue;
            const std::uint64_t key = edgeKey(c, d);
            auto [it, fresh] = uses.try_emplace(key);
            if (fresh) keysInOrder.push_back(key);
            ++it->second.count;
            it->second.c = c;
            it->second.d = d;
            it->second.owner = fi;
        }
        normalSum += face.normal;
    }
    std::unordered_set<std::uint32_t> boundary;
    // An edge used once is on the region's outline. Four quads around one vertex have 12 edges: 8
    // on the outline, used once, and 4 inside, used twice. The 8 outline corners are copied, the
    // middle vertex is not.
    for (std::uint64_t key : keysInOrder)
        if (uses[key].count == 1) {
            boundary.insert(keyHigh(key));
            boundary.insert(keyLow(key));
            x.copy(uses[key].c);
            x.copy(uses[key].d);
        }
    // Interior Lines move with the region: their boundary ends go over to the copies.
    for (std::uint64_t key : keysInOrder) {
        if (uses[key].count < 2) continue;
        const std::uint32_t line = ctx.lineBetween(keyHigh(key), keyLow(key));
        if (!line) continue;
        // An end inside the region keeps its id, because that point itself moves. In the example
        // of four quads, each of the 4 inner Lines has just its outer end changed.
        for (std::uint32_t end : {keyHigh(key), keyLow(key)})
            if (boundary.count(end)) ctx.repointLine(line, end, x.copy(end));
    }
    for (std::uint64_t key : keysInOrder) {
        const Use& use = uses[key];
        if (use.count != 1) continue;
        // The old outline stays as the foot of the new sides. Its Line, made here if missing,
        // lends its look to the top edge and the two uprights; an upright already made by the
        // neighbouring side is found again.
        const std::uint32_t base = ctx.addEdge(use.c, use.d);
        const std::uint32_t cc = x.copy(use.c), cd = x.copy(use.d);
        ctx.addEdge(cc, cd, base);
        ctx.addEdge(use.c, cc, base);
        ctx.addEdge(use.d, cd, base);
        // The side runs c to d as the region face did, and back from cd to cc. The raised face
        // will run cc to cd, so both faces use their common edge in opposite directions and their
        // windings agree.
        ctx.faceList.push_back(ctx.makeFace({use.c, use.d, cd, cc}, use.owner));
        result.edges.push_back(edgeKey(cd, cc));
    }
    for (int fi : regionFaces) {
        // The reference is taken only now, after the sides were appended: growing the list can
        // move its faces in memory.
        Face& face = ctx.faceList[std::size_t(fi)];
        for (std::uint32_t& id : face.cornerPointIds)
            if (boundary.count(id)) id = x.copy(id);
        refreshFace(ctx.drawing, face);
        result.faces.emplace_back(face.cornerPointIds.begin(), face.cornerPointIds.end());
    }
    // The old outline points stay behind; their copies and the region's inner vertices move, 8
    // copies and 1 original in the example of four quads.
    for (std::uint32_t id : corners.ids) x.moving.add(boundary.count(id) ? x.copy(id) : id);
    const double length = glm::length(normalSum);
    // Normals that cancel each other leave the direction zero instead of dividing by almost
    // nothing.
    if (length > 1e-12) result.normal = normalSum / length;
    std::unordered_set<std::uint64_t> regionKeys;
    for (std::uint64_t key : keysInOrder) regionKeys.insert(key);
    return regionKeys;
}

}  // namespace

void extrude(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
             const std::vector<int>& faceIndices, const std::vector<std::uint64_t>& edges,
             const std::vector<std::uint32_t>& vertices)
{
    result = Result{};
    std::unordered_set<std::uint32_t> touched(vertices.begin(), vertices.end());
    for (std::uint32_t id : facePointIds(faces, faceIndices)) touched.insert(id);
    addEdgeEnds(touched, edges);
    explodeTouchingPolylines(drawing, objectId, touched);
    const Topo topo = buildTopo(drawing, faces, objectId);
    OpContext ctx(drawing, faces, objectId);
    Extrusion x{topo, ctx, {}, {}};

    std::vector<int> regionFaces;
    // Each face may count once only: listed twice, it would use its outline edges twice and they
    // would pass for inner ones.
    for (int fi : distinctInOrder(faceIndices))
        if (topo.hasFace(fi)) regionFaces.push_back(fi);
    std::unordered_set<std::uint64_t> regionKeys;
    if (!regionFaces.empty()) regionKeys = extrudeRegion(x, regionFaces, result);

    for (std::uint64_t key : distinctInOrder(edges)) {
        const int edge = topo.edgeBetween(keyHigh(key), keyLow(key));
        // The region has already dealt with its own edges, and a key that is no edge of the mesh
        // has nothing to extrude.
        if (regionKeys.count(key) || edge < 0) continue;
        const std::uint32_t a = keyHigh(key), b = keyLow(key);
        // Strips over the edges 4-5 and 5-6 share the copy of 5 and the upright from it, so they
        // form one connected band.
        const std::uint32_t ca = x.copy(a), cb = x.copy(b);
        const std::uint32_t style = ctx.lineBetween(a, b);
        ctx.addEdge(ca, cb, style);
        ctx.addEdge(a, ca, style);
        ctx.addEdge(b, cb, style);
        const std::vector<int>& beside = topo.edges[std::size_t(edge)].faces;
        // The strip takes the look of the first face beside the edge. Indices from topo still fit,
        // because faces have only been appended since.
        ctx.faceList.push_back(ctx.makeFace({a, b, cb, ca}, beside.empty() ? -1 : beside.front()));
        result.edges.push_back(edgeKey(ca, cb));
        x.moving.add(ca);
        x.moving.add(cb);
    }

    for (std::uint32_t id : vertices) {
        const int v = topo.indexOf(id);
        // A vertex that already rose with a face or an edge, or that is listed a second time, gets
        // no spike.
        if (x.hasCopy(id) || v < 0) continue;
        const std::uint32_t spike = x.copy(id);
        const std::vector<int>& around = topo.vertexEdges[std::size_t(v)];
        ctx.addEdge(id, spike, around.empty() ? 0 : topo.edges[std::size_t(around.front())].lineId);
        x.moving.add(spike);
    }

    result.vertices = x.moving.ids;
    result.newVertices = x.moving.ids;
    // Nothing copied, nothing extruded: faces that close all round have no edge to grow sides from, and moving
    // them whole would only be a grab.
    result.ok = !x.copyOf.empty();
    if (!result.ok)
        result.message = regionFaces.empty() ? "Extrude: select vertices, edges or faces of the mesh"
                                             : "Extrude: the selected faces close all round, no edge is open to extrude "
                                               "from -- leave a face out (G moves them whole)";
}

}  // namespace zelt::mesh
