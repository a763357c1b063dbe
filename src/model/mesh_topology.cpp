// Building the mesh adjacency of one object, and the chain and loop helpers of the operators.
#include "model/mesh_topology.h"

#include <algorithm>
#include <unordered_set>

namespace zelt::mesh {

glm::dvec3 pointPosition(const draw::Drawing& drawing, std::uint32_t pointId)
{
    const draw::DrawPoint* p = drawing.findPoint(pointId);
    return p ? p->p : glm::dvec3(0.0);
}

int Topo::addVertex(const draw::Drawing& drawing, std::uint32_t pointId)
{
    if (auto it = vertexIndex.find(pointId); it != vertexIndex.end()) return it->second;
    const draw::DrawPoint* p = drawing.findPoint(pointId);
    if (!p) return -1;
    const int index = int(vertices.size());
    // vertices, vertexEdges and vertexFaces grow together, so one index serves all three.
    vertices.push_back(pointId);
    vertexIndex.emplace(pointId, index);
    positions.emplace(pointId, p->p);
    vertexEdges.emplace_back();
    vertexFaces.emplace_back();
    return index;
}

int Topo::addEdge(const draw::Drawing& drawing, std::uint32_t a, std::uint32_t b)
{
    if (a == b) return -1;
    const std::uint64_t key = edgeKey(a, b);
    if (auto it = edgeIndex.find(key); it != edgeIndex.end()) return it->second;
    // Both points are checked before either is added, so a refused edge leaves no stray vertex,
    // and ia and ib cannot be -1.
    if (!drawing.findPoint(a) || !drawing.findPoint(b)) return -1;
    const int ia = addVertex(drawing, a);
    const int ib = addVertex(drawing, b);
    const int index = int(edges.size());
    Edge edge;
    edge.a = a;
    edge.b = b;
    edges.push_back(std::move(edge));
    edgeIndex.emplace(key, index);
    vertexEdges[std::size_t(ia)].push_back(index);
    vertexEdges[std::size_t(ib)].push_back(index);
    return index;
}

glm::dvec3 Topo::position(std::uint32_t pointId) const
{
    auto it = positions.find(pointId);
    return it != positions.end() ? it->second : glm::dvec3(0.0);
}

int Topo::edgeBetween(std::uint32_t a, std::uint32_t b) const
{
    auto it = edgeIndex.find(edgeKey(a, b));
    return it != edgeIndex.end() ? it->second : -1;
}

int Topo::indexOf(std::uint32_t pointId) const
{
    auto it = vertexIndex.find(pointId);
    return it != vertexIndex.end() ? it->second : -1;
}

// The binary search needs faces in ascending order, which buildTopo ensures by adding them in list
// order.
bool Topo::hasFace(int faceIndex) const { return std::binary_search(faces.begin(), faces.end(), faceIndex); }

namespace {

bool hidden(const draw::Drawing& drawing, std::uint32_t id)
{
    return !drawing.hiddenIds.empty() && drawing.hiddenIds.count(id) != 0;
}

bool faceInMesh(const draw::Drawing& drawing, const Face& face, std::uint32_t objectId)
{
    if (face.objectId != objectId || face.vertices.size() < 3 || face.cornerPointIds.size() != face.vertices.size())
        return false;
    return std::all_of(face.cornerPointIds.begin(), face.cornerPointIds.end(),
                       [&](std::uint32_t id) { return drawing.findPoint(id) != nullptr; });
}

}  // namespace

// Hidden ids hold back entities and standalone points but not faces: a face brings in its corners
// and sides even when the Line along a side is hidden. Entities come first, so their edges get the
// lowest indices.
Topo buildTopo(const draw::Drawing& drawing, const std::vector<Face>& faces, std::uint32_t objectId)
{
    Topo topo;
    for (const draw::Entity& e : drawing.entities) {
        if (e.ob != objectId || hidden(drawing, e.id)) continue;
        if (e.k == draw::KindLine && e.pts.size() == 2) {
            const int edge = topo.addEdge(drawing, e.pts[0], e.pts[1]);
            if (edge >= 0 && topo.edges[std::size_t(edge)].lineId == 0) topo.edges[std::size_t(edge)].lineId = e.id;
        } else if (e.k == draw::KindPolyline && e.pts.size() >= 2) {
            const std::size_t n = e.pts.size();
            // With four points, a closed Polyline has four segments, the last from point 3 back to
            // point 0; an open one has three.
            const std::size_t segments = (e.f & draw::kEntityClosed) ? n : n - 1;
            for (std::size_t i = 0; i < segments; ++i) {
                const std::uint32_t a = e.pts[i], b = e.pts[(i + 1) % n];
                if (a == b) continue;
                const int edge = topo.addEdge(drawing, a, b);
                if (edge < 0) continue;
                Topo::Edge& rec = topo.edges[std::size_t(edge)];
                // The first Polyline wins, and only where no Line has been met. A Line met later
                // still fills lineId, so both can be set.
                if (rec.lineId == 0 && rec.polylineId == 0) rec.polylineId = e.id;
            }
        }
    }
    for (const draw::DrawPoint& p : drawing.points)
        if (p.ob == objectId && (p.f & draw::kPointStandalone) && !hidden(drawing, p.id)) topo.addVertex(drawing, p.id);
    for (std::size_t fi = 0; fi < faces.size(); ++fi) {
        const Face& face = faces[fi];
        if (!faceInMesh(drawing, face, objectId)) continue;
        const int index = int(fi);
        topo.faces.push_back(index);
        const draw::PointIds& ids = face.cornerPointIds;
        for (std::size_t h = 0; h < ids.size(); ++h) {
            const std::uint32_t t = ids[h], o = ids[(h + 1) % ids.size()];
            if (t != o) {
                const int edge = topo.addEdge(drawing, t, o);
                // Added once per use, so a face that runs along an edge twice is listed twice
                // here, though once in vertexFaces.
                if (edge >= 0) topo.edges[std::size_t(edge)].faces.push_back(index);
            }
            const int v = topo.addVertex(drawing, t);
            std::vector<int>& usedBy = topo.vertexFaces[std::size_t(v)];
            if (std::find(usedBy.begin(), usedBy.end(), index) == usedBy.end()) usedBy.push_back(index);
        }
    }
    return topo;
}

// Collects each point's neighbours, then walks from an open end, or from the first point met when
// there is none. Edges 2-3 and 1-2 give the chain 3, 2, 1, because 3 is the first end met. A loop
// does not repeat its first point at the end. After a false result, chain and closed may describe
// a partial walk and must not be used.
bool orderChain(const std::vector<std::uint64_t>& edges, std::vector<std::uint32_t>& chain, bool& closed)
{
    chain.clear();
    closed = false;
    if (edges.empty()) return false;
    std::vector<std::uint32_t> order;  // points in the order first met
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> neighbours;
    auto link = [&](std::uint32_t from, std::uint32_t to) {
        auto [it, fresh] = neighbours.try_emplace(from);
        if (fresh) order.push_back(from);
        it->second.push_back(to);
    };
    for (std::uint64_t key : edges) {
        link(keyHigh(key), keyLow(key));
        link(keyLow(key), keyHigh(key));
    }
    std::uint32_t start = order.front();
    int ends = 0;
    for (std::uint32_t id : order) {
        const std::size_t count = neighbours[id].size();
        if (count >= 3) return false;
        if (count == 1) {
            if (ends == 0) start = id;
            ++ends;
        }
    }
    // Two open pieces have four ends and stop here; an open piece beside a loop has two and is
    // caught by the final size check.
    if (ends != 0 && ends != 2) return false;
    std::uint32_t current = start, previous = 0;
    // Tells the first step apart, when the 0 in previous is not yet a point id.
    bool hasPrevious = false;
    for (std::size_t step = 0; step < order.size(); ++step) {
        chain.push_back(current);
        const std::vector<std::uint32_t>& next = neighbours[current];
        // The same edge given twice looks like a loop of two points; stopping here leaves the
        // chain one point short, so the result is false.
        if (next.size() == 2 && next[0] == next[1]) break;
        std::uint32_t to = 0;
        bool found = false;
        for (std::uint32_t n : next)
            if (!hasPrevious || n != previous) {
                to = n;
                found = true;
                break;
            }
        // Either the far end of an open chain, or a loop that has come back to its start.
        if (!found || to == start) break;
        previous = current;
        hasPrevious = true;
        current = to;
    }
    closed = ends == 0;
    return chain.size() == order.size();
}

void tidyLoop(draw::PointIds& ids)
{
    // 5, 5, 7, 8, 5 becomes 5, 7, 8, 5 here and 5, 7, 8 below. Equal ids that are not neighbours
    // stay, and a list of one repeated id shrinks to a single entry.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    while (ids.size() >= 2 && ids.back() == ids.front()) ids.pop_back();
}

}  // namespace zelt::mesh
