// Loop cut: a new edge loop through the middles of the edges of the ring of quads across an edge.
#include <algorithm>

#include "model/mesh_ops.h"
#include "model/mesh_op_lists.h"
#include "model/mesh_select.h"

namespace zelt::mesh {

namespace {

// The corners of the outline from one index forward to another, both included.
std::vector<std::uint32_t> cornersFromTo(const draw::PointIds& ids, std::size_t from, std::size_t to)
{
    // The end test runs after the push, so equal indexes give a single corner, and the walk wraps
    // past the last one: with 6 corners, from 4 to 1 gives indexes 4, 5, 0, 1. The end index must
    // lie below ids.size(), or the loop would not stop.
    std::vector<std::uint32_t> out;
    for (std::size_t j = from;; j = (j + 1) % ids.size()) {
        out.push_back(ids[j]);
        if (j == to) break;
    }
    return out;
}

// The ring of quads across the edge (by key); false when the edge is none of the topology's.
bool ringAcross(const Topo& topo, const std::vector<Face>& faces, std::uint64_t edge, EdgeRing& ring)
{
    const int e = topo.edgeBetween(keyHigh(edge), keyLow(edge));
    if (e < 0) return false;
    ring = edgeRing(topo, faces, e);
    return true;
}

}  // namespace

void loopCut(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
             std::uint64_t edge)
{
    result = Result{};
    const char* noEdge = "Loop cut: point at an edge of the mesh";
    EdgeRing ring;
    if (!ringAcross(buildTopo(drawing, faces, objectId), faces, edge, ring)) {
        result.message = noEdge;
        return;
    }
    if (ring.faces.empty()) {
        result.message = "Loop cut: the edge has no four-sided face beside it";
        return;
    }
    // The Polylines touching any ring edge are exploded, not just those at the picked edge,
    // because each of these edges is split below.
    std::unordered_set<std::uint32_t> ends;
    for (const auto& [a, b] : ring.edges) {
        ends.insert(a);
        ends.insert(b);
    }
    explodeTouchingPolylines(drawing, objectId, ends);
    // The polylines exploded into Lines: the ring again over the new topology.
    const Topo topo = buildTopo(drawing, faces, objectId);
    if (!ringAcross(topo, faces, edge, ring)) {
        result.message = noEdge;
        return;
    }
    OpContext ctx(drawing, faces, objectId);

    std::unordered_map<std::uint64_t, std::uint32_t> middleOf;
    // The topology still describes the mesh before the cut, so a, b and their positions stay
    // readable while the Lines change. An existing Line is shortened to a-m and only m-b is added;
    // an edge without a Line gets both halves.
    for (const auto& [a, b] : ring.edges) {
        const glm::dvec3 pa = topo.position(a), pb = topo.position(b);
        const std::uint32_t m = ctx.newPointLike(pa + 0.5 * (pb - pa), a);
        middleOf[edgeKey(a, b)] = m;
        result.newVertices.push_back(m);
        result.slides.push_back({m, pa, pb - pa, 0.98});
        if (const std::uint32_t line = ctx.lineBetween(a, b)) {
            ctx.repointLine(line, b, m);
            ctx.addEdge(m, b, line);
        } else {
            ctx.addEdge(a, m);
            ctx.addEdge(m, b);
        }
    }
    // Includes the faces at the ends of an open ring that are not crossed: they share a split
    // edge, so they need its middle as a corner too.
    OrderedSet<int> beside;
    for (const auto& [a, b] : ring.edges)
        if (const int re = topo.edgeBetween(a, b); re >= 0)
            for (int f : topo.edges[std::size_t(re)].faces) beside.add(f);
    for (int f : beside.ids) {
        draw::PointIds& ids = faces[std::size_t(f)].cornerPointIds;
        // The middle goes between the two ends of its edge. With ring edges 1-2 and 3-4 and
        // middles 9 and 10, the quad 1, 2, 3, 4 becomes 1, 9, 2, 3, 10, 4.
        std::vector<std::uint32_t> outline;
        for (std::size_t j = 0; j < ids.size(); ++j) {
            outline.push_back(ids[j]);
            auto it = middleOf.find(edgeKey(ids[j], ids[(j + 1) % ids.size()]));
            if (it != middleOf.end() && ids[j] != ids[(j + 1) % ids.size()]) outline.push_back(it->second);
        }
        ids = std::move(outline);
    }
    const std::size_t n = ring.edges.size();
    for (std::size_t i = 0; i < ring.faces.size(); ++i) {
        const int f = ring.faces[i];
        const auto [a1, b1] = ring.edges[i];
        // Face i lies between ring edges i and i + 1. The remainder matters for a closed ring,
        // where the last face leads back to edge 0.
        const auto [a2, b2] = ring.edges[(i + 1) % n];
        const std::uint32_t m1 = middleOf[edgeKey(a1, b1)], m2 = middleOf[edgeKey(a2, b2)];
        // A copy, because the face's own list is overwritten and faces may reallocate below while
        // the iterators are in use.
        const draw::PointIds ids = faces[std::size_t(f)].cornerPointIds;
        const auto h1 = std::find(ids.begin(), ids.end(), m1), h2 = std::find(ids.begin(), ids.end(), m2);
        if (h1 == ids.end() || h2 == ids.end() || m1 == m2) continue;
        const std::size_t i1 = std::size_t(h1 - ids.begin()), i2 = std::size_t(h2 - ids.begin());
        // In the example, 9 and 10 stand at 1 and 4, which gives the pieces 9, 2, 3, 10 and 10, 4,
        // 1, 9.
        std::vector<std::uint32_t> a = cornersFromTo(ids, i1, i2), b = cornersFromTo(ids, i2, i1);
        if (a.size() < 3 || b.size() < 3) continue;
        // The first piece stays at index f and the second goes to the end of the list, so the
        // indexes in ring.faces and beside remain valid.
        faces[std::size_t(f)].cornerPointIds = a;
        refreshFace(drawing, faces[std::size_t(f)]);
        faces.push_back(ctx.makeFace(b, f));
        ctx.addEdge(m1, m2);
        result.edges.push_back(edgeKey(m1, m2));
    }
    for (int f : beside.ids) refreshFace(drawing, faces[std::size_t(f)]);
    result.ok = !result.slides.empty();
}

}  // namespace zelt::mesh
