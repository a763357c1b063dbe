// Bridge: two edge loops (or open chains) of as many vertices joined by a band of quads, paired so that the
// total distance between paired vertices is smallest.
#include <algorithm>

#include <glm/geometric.hpp>

#include "model/mesh_ops.h"
#include "model/mesh_op_lists.h"

namespace zelt::mesh {

// Pairs the points by index and stops at the shortest of count and the two lists. The step from
// last to first is not a pair of its own.
double chainDistance(std::size_t count, const draw::Drawing& drawing, const std::vector<std::uint32_t>& a,
                     const std::vector<std::uint32_t>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < count && i < a.size() && i < b.size(); ++i)
        sum += glm::distance(pointPosition(drawing, a[i]), pointPosition(drawing, b[i]));
    return sum;
}

namespace {

// The connected groups of the selected edges, in the order found.
std::vector<std::vector<std::uint64_t>> edgeGroups(const std::vector<std::uint64_t>& edges)
{
    // Edges filed under both their end points, so that the search below can step from an edge to
    // those that share a point with it. Edges 1-2, 2-3 and 7-8 give two groups, the first holding
    // two edges.
    std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> byPoint;
    for (std::uint64_t key : edges) {
        byPoint[keyHigh(key)].push_back(key);
        byPoint[keyLow(key)].push_back(key);
    }
    OrderedSet<std::uint64_t> remaining;
    for (std::uint64_t key : edges) remaining.add(key);
    std::unordered_set<std::uint64_t> taken;
    std::vector<std::vector<std::uint64_t>> groups;
    for (std::uint64_t seed : remaining.ids) {
        if (taken.count(seed)) continue;
        std::vector<std::uint64_t>& group = groups.emplace_back();
        std::vector<std::uint64_t> stack{seed};
        while (!stack.empty()) {
            const std::uint64_t key = stack.back();
            stack.pop_back();
            // An edge can be stacked more than once before its turn comes, from either end or from
            // several neighbours; only the first turn counts.
            if (!taken.insert(key).second) continue;
            group.push_back(key);
            for (std::uint32_t end : {keyHigh(key), keyLow(key)})
                for (std::uint64_t next : byPoint[end])
                    if (!taken.count(next)) stack.push_back(next);
        }
    }
    return groups;
}

// The rotation or reversal of q that lies closest to p (the first found keeps a tie).
std::vector<std::uint32_t> alignLoop(const draw::Drawing& drawing, const std::vector<std::uint32_t>& p,
                                     const std::vector<std::uint32_t>& q)
{
    // Tries n rotations in each direction, 8 candidates for a loop of four, each costing n
    // distances. Both loops must have n points, as the index into q wraps at n.
    const std::size_t n = p.size();
    std::vector<std::uint32_t> best = q;
    double bestCost = chainDistance(n, drawing, p, q);
    const std::vector<std::uint32_t> reversed(q.rbegin(), q.rend());
    for (const std::vector<std::uint32_t>* source : {&q, &reversed})
        for (std::size_t j = 0; j < n; ++j) {
            std::vector<std::uint32_t> candidate(n);
            // With n = 4 and j = 1 the candidate is q1, q2, q3, q0.
            for (std::size_t k = 0; k < n; ++k) candidate[k] = (*source)[(j + k) % n];
            const double cost = chainDistance(n, drawing, p, candidate);
            if (cost < bestCost) {
                bestCost = cost;
                best = std::move(candidate);
            }
        }
    return best;
}

}  // namespace

// Checks the selection in full before it touches the drawing: exactly two connected groups, each
// orderable into a chain, equal in length and both open or both closed. The chains are then paired
// index by index and each step along them becomes one quad.
void bridgeLoops(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                 const std::vector<std::uint64_t>& edges)
{
    result = Result{};
    const std::vector<std::vector<std::uint64_t>> groups = edgeGroups(edges);
    if (groups.size() != 2) {
        result.message = "Bridge: select two edge loops (or two chains)";
        return;
    }
    std::vector<std::uint32_t> p, q;
    bool closedP = false, closedQ = false;
    if (!orderChain(groups[0], p, closedP) || !orderChain(groups[1], q, closedQ) || closedP != closedQ ||
        p.size() != q.size()) {
        result.message = "Bridge: the two loops need as many vertices, both closed or both open";
        return;
    }
    std::unordered_set<std::uint32_t> touched(p.begin(), p.end());
    touched.insert(q.begin(), q.end());
    // Comes before the context, whose index of Lines is filled when it is made.
    explodeTouchingPolylines(drawing, objectId, touched);
    OpContext ctx(drawing, faces, objectId);
    const std::size_t n = p.size();
    std::size_t count = 0;
    if (closedP) {
        q = alignLoop(drawing, p, q);
        count = n;
    } else {
        std::vector<std::uint32_t> reversed(q.rbegin(), q.rend());
        // An open chain has fixed ends, so only its two directions are compared; a tie keeps the
        // order as it is.
        if (chainDistance(n, drawing, p, reversed) < chainDistance(n, drawing, p, q)) q = std::move(reversed);
        // Four points make four quads when closed and three when open, where no quad may join the
        // last pair to the first.
        count = n - 1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = (i + 1) % n;
        // The line at j is met again as the line at i in the next step; addEdge then returns the
        // one that exists.
        ctx.addEdge(p[i], q[i]);
        ctx.addEdge(p[j], q[j]);
        // Runs forward along p and back along q. The -1 names no face to copy a style from, so the
        // context's layer and the default face colour apply.
        ctx.appendFace({p[i], p[j], q[j], q[i]}, -1, result);
    }
    result.ok = count > 0;
}

}  // namespace zelt::mesh
