// Edge loops, edge rings, linked vertices, shortest paths and face keys over a mesh adjacency.
#include "model/mesh_select.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>

#include <glm/geometric.hpp>

namespace zelt::mesh {

namespace {

bool shareFace(const Topo::Edge& a, const Topo::Edge& b)
{
    return std::any_of(a.faces.begin(), a.faces.end(),
                       [&](int f) { return std::find(b.faces.begin(), b.faces.end(), f) != b.faces.end(); });
}

// Expects one of the edge's own ends; for any other id it returns a.
std::uint32_t otherEnd(const Topo::Edge& edge, std::uint32_t end) { return edge.a == end ? edge.b : edge.a; }

// The next edge of a loop at x after arriving over edge e, or -1.
int nextLoopEdge(const Topo& topo, std::uint32_t x, int e)
{
    const int v = topo.indexOf(x);
    if (v < 0) return -1;
    const std::vector<int>& around = topo.vertexEdges[std::size_t(v)];
    const Topo::Edge& arrived = topo.edges[std::size_t(e)];
    const std::size_t faces = arrived.faces.size();
    // The arriving edge decides the rule. With two faces, the loop goes on only through a vertex
    // of exactly four edges; with one face, it follows the border at any edge count; with none or
    // more than two, it needs a vertex where just two edges meet.
    if ((faces == 2 && around.size() != 4) || (faces != 1 && faces != 2 && around.size() != 2)) return -1;
    int candidate = -1;
    int count = 0;
    for (int other : around) {
        if (other == e) continue;
        const Topo::Edge& next = topo.edges[std::size_t(other)];
        // At a regular vertex of four quads, the two side edges each share a face with the
        // arriving edge, so only the one straight ahead fits.
        const bool fits = faces == 2 ? !shareFace(arrived, next) : faces == 1 ? next.faces.size() == 1 : true;
        if (fits) {
            candidate = other;
            ++count;
        }
    }
    // Two or more fitting edges make the way ambiguous, and the loop ends there.
    return count == 1 ? candidate : -1;
}

}  // namespace

std::vector<std::uint64_t> edgeLoop(const Topo& topo, int edgeIndex)
{
    if (edgeIndex < 0 || std::size_t(edgeIndex) >= topo.edges.size()) return {};
    const Topo::Edge& start = topo.edges[std::size_t(edgeIndex)];
    // The picked edge comes first, then those found beyond b, then those beyond a, so an open loop
    // is not listed from end to end.
    std::vector<std::uint64_t> loop{edgeKey(start.a, start.b)};
    // Shared by both directions: when the loop closes, the first walk stops at the starting edge,
    // and the second finds its first step already taken.
    std::unordered_set<int> visited{edgeIndex};
    for (std::uint32_t from : {start.b, start.a}) {
        std::uint32_t x = from;
        int e = edgeIndex;
        for (int step = 0; step < kWalkStepLimit; ++step) {
            const int next = nextLoopEdge(topo, x, e);
            if (next < 0 || !visited.insert(next).second) break;
            const Topo::Edge& edge = topo.edges[std::size_t(next)];
            loop.push_back(edgeKey(edge.a, edge.b));
            x = otherEnd(edge, x);
            e = next;
        }
    }
    return loop;
}

namespace {

// The starting edge is not in edges. An open walk has as many faces as edges, a closed one has one
// face more, the one that leads back to the start.
struct RingWalk {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    std::vector<int> faces;
    bool closed = false;
};

// Crosses quad after quad from edge x-y to the edge opposite. The first end of each stored pair is
// joined to the first end of the pair before it, so all pairs point the same way.
RingWalk walkRing(const Topo& topo, const std::vector<Face>& faceList, std::uint32_t a, std::uint32_t b, int firstFace,
                  std::unordered_set<std::uint64_t>& visited)
{
    RingWalk walk;
    const std::uint64_t startKey = edgeKey(a, b);
    std::uint32_t x = a, y = b;
    int face = firstFace, avoid = -1;
    for (int step = 0; step < kWalkStepLimit; ++step) {
        // The first step uses the given face; later steps take a face beside the current edge
        // other than the one just crossed, and the walk ends at a border.
        if (step > 0) {
            const int e = topo.edgeBetween(x, y);
            if (e < 0) break;
            const std::vector<int>& beside = topo.edges[std::size_t(e)].faces;
            auto it = std::find_if(beside.begin(), beside.end(), [&](int f) { return f != avoid; });
            if (it == beside.end()) break;
            face = *it;
        }
        if (face < 0 || std::size_t(face) >= faceList.size()) break;
        const draw::PointIds& q = faceList[std::size_t(face)].cornerPointIds;
        if (q.size() != 4) break;
        const auto at = std::find(q.begin(), q.end(), x);
        if (at == q.end()) break;
        const std::size_t h = std::size_t(at - q.begin());
        // For the quad 1, 2, 3, 4 and the edge x = 1, y = 2, h is 0 and the opposite edge is 4, 3,
        // as 4 adjoins 1. With x = 2, y = 1 it is 3, 4.
        std::pair<std::uint32_t, std::uint32_t> opposite;
        if (q[(h + 1) % 4] == y)
            opposite = {q[(h + 3) % 4], q[(h + 2) % 4]};
        else if (q[(h + 3) % 4] == y)
            opposite = {q[(h + 1) % 4], q[(h + 2) % 4]};
        else
            break;
        walk.faces.push_back(face);
        const std::uint64_t key = edgeKey(opposite.first, opposite.second);
        // Must come before the visited test: the caller has put the starting edge into visited, so
        // a closing ring would otherwise count as a repeat and lose its last face.
        if (key == startKey) {
            walk.closed = true;
            break;
        }
        if (!visited.insert(key).second) {
            walk.faces.pop_back();
            break;
        }
        walk.edges.push_back(opposite);
        x = opposite.first;
        y = opposite.second;
        avoid = face;
    }
    return walk;
}

}  // namespace

EdgeRing edgeRing(const Topo& topo, const std::vector<Face>& faces, int edgeIndex)
{
    EdgeRing ring;
    if (edgeIndex < 0 || std::size_t(edgeIndex) >= topo.edges.size()) return ring;
    const Topo::Edge& start = topo.edges[std::size_t(edgeIndex)];
    std::unordered_set<std::uint64_t> visited{edgeKey(start.a, start.b)};
    RingWalk forward, backward;
    if (!start.faces.empty()) forward = walkRing(topo, faces, start.a, start.b, start.faces.front(), visited);
    // A closed forward walk has already covered the whole ring, so the other side is walked only
    // for an open one.
    if (!forward.closed) {
        auto other = std::find_if(start.faces.begin(), start.faces.end(), [&](int f) { return f != start.faces.front(); });
        if (other != start.faces.end()) backward = walkRing(topo, faces, start.a, start.b, *other, visited);
    }
    // Reversing the backward walk puts the ring in one running order, with face i between edges i
    // and i + 1. An open ring has one edge more than faces, a closed one equal numbers; loopCut
    // pairs them by this rule.
    ring.edges.assign(backward.edges.rbegin(), backward.edges.rend());
    ring.edges.emplace_back(start.a, start.b);
    ring.edges.insert(ring.edges.end(), forward.edges.begin(), forward.edges.end());
    ring.faces.assign(backward.faces.rbegin(), backward.faces.rend());
    ring.faces.insert(ring.faces.end(), forward.faces.begin(), forward.faces.end());
    ring.closed = forward.closed;
    return ring;
}

// Seeds the topology does not know are returned as well, but lead nowhere.
std::vector<std::uint32_t> linkedVertices(const Topo& topo, const std::vector<std::uint32_t>& seeds)
{
    std::vector<std::uint32_t> stack = seeds, linked;
    std::unordered_set<std::uint32_t> visited;
    while (!stack.empty()) {
        const std::uint32_t id = stack.back();
        stack.pop_back();
        if (!visited.insert(id).second) continue;
        linked.push_back(id);
        const int v = topo.indexOf(id);
        if (v < 0) continue;
        for (int e : topo.vertexEdges[std::size_t(v)]) stack.push_back(otherEnd(topo.edges[std::size_t(e)], id));
    }
    return linked;
}

// Dijkstra's search with the edge lengths as weights. Start equal to goal gives a path of that one
// vertex.
std::vector<std::uint32_t> shortestPath(const Topo& topo, std::uint32_t start, std::uint32_t goal)
{
    using Entry = std::pair<double, std::uint32_t>;  // smallest distance first, then the smaller id
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    std::unordered_map<std::uint32_t, double> best{{start, 0.0}};
    std::unordered_map<std::uint32_t, std::uint32_t> previous;
    queue.push({0.0, start});
    while (!queue.empty()) {
        const auto [distance, id] = queue.top();
        queue.pop();
        // The queue hands out the smallest distance first, so the goal's distance is final once it
        // is popped.
        if (id == goal) break;
        // An improved vertex is pushed again and its older entry stays in the queue; this skips
        // the outdated one.
        if (distance > best[id]) continue;
        const int v = topo.indexOf(id);
        if (v < 0) continue;
        for (int e : topo.vertexEdges[std::size_t(v)]) {
            const std::uint32_t other = otherEnd(topo.edges[std::size_t(e)], id);
            const double candidate = distance + glm::distance(topo.position(id), topo.position(other));
            auto known = best.find(other);
            // Only a strictly shorter way replaces the known one, so among equal ways the first
            // found stays.
            if (known != best.end() && !(candidate < known->second)) continue;
            best[other] = candidate;
            previous[other] = id;
            queue.push({candidate, other});
        }
    }
    // The goal was never reached, so there is no path.
    if (!best.count(goal)) return {};
    std::vector<std::uint32_t> path{goal};
    for (std::uint32_t id = goal; id != start;) {
        auto it = previous.find(id);
        if (it == previous.end()) break;
        id = it->second;
        path.push_back(id);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Sorting a copy makes the key independent of starting corner and direction: 3, 1, 2 and 1, 2, 3
// give the same one. It is a hash, so equal keys do not prove equal corners. The unsigned product
// wraps, which is well defined.
std::uint64_t faceKey(const draw::PointIds& pointIds)
{
    draw::PointIds ids = pointIds;
    std::sort(ids.begin(), ids.end());
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (std::uint32_t id : ids) h = (h ^ std::uint64_t(id)) * 0x100000001b3ull;
    return h ^ std::uint64_t(ids.size());
}

}  // namespace zelt::mesh
