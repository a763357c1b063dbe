/*
 * Walks the cell edges where two labels differ and turns them into chains and loops.
 * buildRoofGraph finds the junction nodes first, traces chains from them, traces what is left as
 * closed chains, and then walks the loops, which look up the chain recorded per edge.
 * pairOutlineLoops works on that result. The graph holds the grid by pointer, so the grid must
 * outlive it, and the grid's region table must match its labels because face loops read it.
 */
#include "analysis/buildings/roof_graph.h"

#include <algorithm>

namespace zelt::buildings {

namespace {

// Directions run counter-clockwise: 0 is +x, 1 is +y, 2 is -x, 3 is -y, so adding 1 turns left and
// adding 2 turns back.
constexpr std::int32_t kDx[4] = {1, 0, -1, 0};
constexpr std::int32_t kDy[4] = {0, 1, 0, -1};

}  // namespace

Point2 RoofGraph::nodePosition(std::int32_t node) const
{
    const std::int32_t x = node % (grid->columns + 1), y = node / (grid->columns + 1);
    return {(grid->i0 + x) * grid->c, (grid->j0 + y) * grid->c};
}

// The label left of the edge that leaves node (x, y) in direction d: heading +x from (3, 2) that
// is cell (3, 2), heading -x it is cell (2, 1).
std::int32_t RoofGraph::leftCell(std::int32_t x, std::int32_t y, int d) const
{
    static constexpr std::int32_t ox[4] = {0, -1, -1, 0}, oy[4] = {0, 0, -1, -1};
    const std::int32_t i = x + ox[d], j = y + oy[d];
    if (i < 0 || j < 0 || i >= grid->columns || j >= grid->rows) return -1;
    // Labels below -1 are folded to -1, the value for cells beyond the grid, so no boundary runs
    // between two kinds of outside.
    return std::max(grid->label[grid->index(i, j)], -1);
}

std::int32_t RoofGraph::rightCell(std::int32_t x, std::int32_t y, int d) const
{
    static constexpr std::int32_t ox[4] = {0, 0, -1, -1}, oy[4] = {-1, 0, 0, -1};
    const std::int32_t i = x + ox[d], j = y + oy[d];
    if (i < 0 || j < 0 || i >= grid->columns || j >= grid->rows) return -1;
    return std::max(grid->label[grid->index(i, j)], -1);
}

// Numbers an edge the same from both of its ends: the W * (H + 1) horizontal edges first, then the
// vertical ones. With W = 3 and H = 2, going up from (1, 0) gives 9 + 0 + 1 = 10, and going down
// from (1, 1) gives 10 too.
std::int32_t RoofGraph::edgeId(std::int32_t x, std::int32_t y, int d) const
{
    const std::int32_t W = grid->columns, H = grid->rows;
    const std::int32_t tx = x + kDx[d], ty = y + kDy[d];
    if (x < 0 || y < 0 || x > W || y > H || tx < 0 || ty < 0 || tx > W || ty > H) return -1;
    switch (d) {
    case 0: return y * W + x;
    case 1: return W * (H + 1) + y * (W + 1) + x;
    case 2: return y * W + x - 1;
    default: return W * (H + 1) + (y - 1) * (W + 1) + x;
    }
}

bool RoofGraph::boundary(std::int32_t x, std::int32_t y, int d) const
{
    return edgeId(x, y, d) >= 0 && leftCell(x, y, d) != rightCell(x, y, d);
}

// Follows the boundary until it reaches a junction or returns to its start, and records chain and
// position per edge for traceLoop. A node with exactly two boundary edges leaves the labels on
// both sides unchanged, so the pair read at the first edge holds for the whole chain.
void RoofGraph::traceChain(std::int32_t x, std::int32_t y, int d)
{
    const auto index = std::int32_t(chains.size());
    RoofChain chain;
    chain.left = leftCell(x, y, d);
    chain.right = rightCell(x, y, d);
    const std::int32_t startNode = nodeId(x, y);
    chain.nodes.push_back(startNode);
    for (;;) {
        const std::int32_t e = edgeId(x, y, d);
        edgeChain[e] = index;
        // The position of the node from which the chain enters this edge; traceLoop compares it
        // with its own node to tell the direction.
        edgePosition[e] = std::int32_t(chain.nodes.size()) - 1;
        const std::int32_t back = (d + 2) % 4;
        x += kDx[d];
        y += kDy[d];
        chain.nodes.push_back(nodeId(x, y));
        if (nodeId(x, y) == startNode) break;
        int count = 0, next = -1;
        for (int k = 0; k < 4; ++k) {
            if (!boundary(x, y, k)) continue;
            ++count;
            if (k != back && next < 0) next = k;
        }
        if (count != 2 || next < 0) break;
        d = next;
    }
    const auto vertexAt = [&](std::int32_t node) {
        const auto it = nodeVertex.find(node);
        return it == nodeVertex.end() ? -1 : it->second;
    };
    chain.start = vertexAt(chain.nodes.front());
    chain.end = vertexAt(chain.nodes.back());
    // A chain that leaves a vertex and comes back to it has start equal to end and does not count
    // as closed.
    chain.closed = chain.start < 0;
    chains.push_back(std::move(chain));
}

bool RoofGraph::traceLoop(std::int32_t x, std::int32_t y, int d, bool outlineMode, std::vector<std::uint8_t>& visited,
                          RoofLoop& loop) const
{
    loop = {};
    const std::int32_t L = leftCell(x, y, d);
    const std::int32_t sx = x, sy = y;
    const int sd = d;
    for (std::uint64_t steps = 0; steps < 100000000; ++steps) {
        const std::int32_t e = edgeId(x, y, d);
        // Two flags per edge, one per direction, because an edge between two faces is walked once
        // for each of them.
        visited[2 * std::size_t(e) + (d >= 2 ? 1 : 0)] = 1;
        const std::int32_t chain = edgeChain[e];
        if (chain >= 0) {
            const bool forward = chains[chain].nodes[edgePosition[e]] == nodeId(x, y);
            if (loop.entries.empty() || loop.entries.back() != std::make_pair(chain, forward))
                loop.entries.push_back({chain, forward});
        }
        const std::int32_t fx = x + kDx[d], fy = y + kDy[d];
        // Shoelace term: one cell walked counter-clockwise sums to 2, while an outline loop round
        // a hole comes out negative.
        loop.area2 += double(x) * fy - double(fx) * y;
        x = fx;
        y = fy;
        int next = -1;
        // Left is tried before straight on and right, so where two cells of one label touch only
        // at a corner the walk stays with its own cell, which agrees with the 4-connected regions.
        for (int turn : {1, 0, 3}) {
            const int k = (d + turn) % 4;
            if (edgeId(x, y, k) < 0) continue;
            const std::int32_t l = leftCell(x, y, k), r = rightCell(x, y, k);
            if (outlineMode ? (l >= 0 && r < 0) : (l == L && r != L)) {
                next = k;
                break;
            }
        }
        if (next < 0) return false;
        d = next;
        if (x == sx && y == sy && d == sd) {
            // The walk may have started in the middle of a chain, which then stands both first and
            // last.
            if (loop.entries.size() > 1 && loop.entries.back() == loop.entries.front()) loop.entries.pop_back();
            return true;
        }
    }
    return false;
}

bool buildRoofGraph(const ModelGrid& grid, RoofGraph& g)
{
    g = {};
    g.grid = &grid;
    const std::int32_t W = grid.columns, H = grid.rows;
    const std::size_t edges = std::size_t(W) * (H + 1) + std::size_t(H) * (W + 1);
    g.edgeChain.assign(edges, -1);
    g.edgePosition.assign(edges, -1);
    for (std::int32_t y = 0; y <= H; ++y)
        for (std::int32_t x = 0; x <= W; ++x) {
            int count = 0;
            for (int d = 0; d < 4; ++d) count += g.boundary(x, y, d);
            if (count < 3) continue;
            g.nodeVertex[g.nodeId(x, y)] = std::int32_t(g.vertices.size());
            RoofVertex v;
            v.nodeX = x;
            v.nodeY = y;
            g.vertices.push_back(v);
        }
    for (const RoofVertex& v : std::vector<RoofVertex>(g.vertices))
        for (int d = 0; d < 4; ++d)
            if (g.boundary(v.nodeX, v.nodeY, d) && g.edgeChain[g.edgeId(v.nodeX, v.nodeY, d)] < 0)
                g.traceChain(v.nodeX, v.nodeY, d);
    // Boundary edges still without a chain lie on rings that touch no vertex; directions 0 and 1
    // already reach each edge once.
    for (std::int32_t y = 0; y <= H; ++y)
        for (std::int32_t x = 0; x <= W; ++x)
            for (int d = 0; d < 2; ++d)
                if (g.boundary(x, y, d) && g.edgeChain[g.edgeId(x, y, d)] < 0) g.traceChain(x, y, d);
    for (std::int32_t c = 0; c < std::int32_t(g.chains.size()); ++c) {
        const RoofChain& chain = g.chains[c];
        const bool outline = chain.left < 0 || chain.right < 0;
        for (std::int32_t v : {chain.start, chain.end}) {
            if (v < 0) continue;
            auto& list = g.vertices[v].chains;
            if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
            if (outline) g.vertices[v].onOutline = true;
        }
    }
    std::vector<std::uint8_t> faceVisited(2 * edges, 0), outlineVisited(2 * edges, 0);
    for (std::int32_t y = 0; y <= H; ++y)
        for (std::int32_t x = 0; x <= W; ++x)
            for (int d = 0; d < 4; ++d) {
                if (!g.boundary(x, y, d) || g.leftCell(x, y, d) < 0) continue;
                const std::size_t side = 2 * std::size_t(g.edgeId(x, y, d)) + (d >= 2 ? 1 : 0);
                if (!faceVisited[side]) {
                    RoofLoop loop;
                    if (!g.traceLoop(x, y, d, false, faceVisited, loop)) return false;
                    static constexpr std::int32_t ox[4] = {0, -1, -1, 0}, oy[4] = {0, 0, -1, -1};
                    loop.region = grid.region[grid.index(x + ox[d], y + oy[d])];
                    g.faceLoops.push_back(std::move(loop));
                }
                // An edge against the outside belongs to a face loop and to an outline loop, hence
                // the two visited tables.
                if (g.rightCell(x, y, d) < 0 && !outlineVisited[side]) {
                    RoofLoop loop;
                    if (!g.traceLoop(x, y, d, true, outlineVisited, loop)) return false;
                    g.outlineLoops.push_back(std::move(loop));
                }
            }
    return true;
}

// The one loop with positive area goes to ring 0, and each other loop to the ring with the
// smallest mean distance from its sampled nodes. Two loops that pick the same ring make the
// pairing fail; there is no second choice.
bool pairOutlineLoops(RoofGraph& g, const std::vector<Ring>& rings)
{
    std::int32_t outer = -1, outers = 0;
    for (std::size_t k = 0; k < g.outlineLoops.size(); ++k)
        if (g.outlineLoops[k].area2 > 0) {
            ++outers;
            outer = std::int32_t(k);
        }
    if (outers != 1 || g.outlineLoops.size() != rings.size()) return false;
    g.outlineRing.assign(g.outlineLoops.size(), -1);
    std::vector<bool> taken(rings.size(), false);
    g.outlineRing[outer] = 0;
    taken[0] = true;
    for (std::size_t k = 0; k < g.outlineLoops.size(); ++k) {
        if (std::int32_t(k) == outer) continue;
        std::vector<Point2> samples;
        for (const auto& [chain, forward] : g.outlineLoops[k].entries) {
            const auto& nodes = g.chains[chain].nodes;
            for (std::size_t p = 0; p < nodes.size(); p += 3) samples.push_back(g.nodePosition(nodes[p]));
        }
        std::int32_t best = -1;
        double bestMean = 0;
        if (!samples.empty())
            for (std::size_t r = 1; r < rings.size(); ++r) {
                double sum = 0;
                for (const Point2& p : samples) sum += distanceToRing(rings[r], p);
                const double mean = sum / double(samples.size());
                if (best < 0 || mean < bestMean) {
                    best = std::int32_t(r);
                    bestMean = mean;
                }
            }
        if (best < 0 || taken[best]) return false;
        taken[best] = true;
        g.outlineRing[k] = best;
    }
    for (std::size_t k = 0; k < g.outlineLoops.size(); ++k)
        for (const auto& [chain, forward] : g.outlineLoops[k].entries)
            for (std::int32_t v : {g.chains[chain].start, g.chains[chain].end})
                if (v >= 0 && g.vertices[v].ring < 0) g.vertices[v].ring = g.outlineRing[k];
    return true;
}

}  // namespace zelt::buildings
