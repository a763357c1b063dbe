/*
 * Selects octree nodes by box overlap and grows a region box while its point count fits a budget.
 * Nodes count whole, even when a box only clips them, so the sums tell how much would be loaded,
 * not how many points lie strictly inside. planRegionLoad first narrows the node array to
 * candidates, then recounts them for each trial box. Results depend only on the arguments, and no
 * state is kept between calls.
 */
#include "cloud/octree/region_nodes.h"

#include <algorithm>
#include <unordered_set>

namespace zelt {
namespace {

bool boxesTouch(const LoadRegion& a, const LoadRegion& b)
{
    // Half a unit of slack per axis bridges small gaps: a box ending at 10 touches one starting at
    // 10.4, but not one starting at 10.6.
    for (int k = 0; k < 3; ++k)
        if (a.min[k] > b.max[k] + 0.5f || b.min[k] > a.max[k] + 0.5f) return false;
    return true;
}

bool boxInside(const LoadRegion& inner, const LoadRegion& outer)
{
    for (int k = 0; k < 3; ++k)
        if (inner.min[k] < outer.min[k] || inner.max[k] > outer.max[k]) return false;
    return true;
}

LoadRegion unite(const LoadRegion& a, const LoadRegion& b)
{
    LoadRegion u = a;
    for (int k = 0; k < 3; ++k) {
        u.min[k] = std::min(a.min[k], b.min[k]);
        u.max[k] = std::max(a.max[k], b.max[k]);
    }
    return u;
}

}  // namespace

bool nodeMeetsBox(const OctNode& n, const LoadRegion& box)
{
    // A node is a cube given by its low corner and one edge length, so its upper face is min +
    // size.
    for (int a = 0; a < 3; ++a)
        if (n.min[a] > box.max[a] || box.min[a] > n.min[a] + n.size) return false;
    return true;
}

std::uint64_t pointsInBox(const std::vector<OctNode>& nodes, const LoadRegion& box, int levelLimit)
{
    std::uint64_t sum = 0;
    for (const OctNode& n : nodes)
        if (n.count != 0 && int(n.level) <= levelLimit && nodeMeetsBox(n, box)) sum += n.count;
    return sum;
}

std::vector<const OctNode*> regionNodes(const LoadedOctree& cloud, const LoadRegion& box, std::uint64_t* points)
{
    if (points) *points = 0;
    std::vector<const OctNode*> out;
    if (!cloud.nodes || !box.active) return out;
    // Clamped so that the loop below stays inside loadedNodes even if the stated overview count is
    // larger.
    const std::uint64_t overview = std::min<std::uint64_t>(cloud.overviewNodeCount, cloud.loadedNodes.size());
    std::unordered_set<std::uint64_t> held;
    held.reserve(2 * overview);
    for (std::uint64_t i = 0; i < overview; ++i) held.insert(cloud.loadedNodes[i].fileFirst);
    const int limit = std::min(cloud.maxLevel, 63);
    std::uint64_t total = 0;
    for (const OctNode& n : *cloud.nodes) {
        if (n.count == 0 || int(n.level) > limit || !nodeMeetsBox(n, box)) continue;
        // Both sides count in steps of 16 bytes: a node at byteOffset 160 is held if an overview
        // node has fileFirst 10.
        if (held.count(n.byteOffset / 16)) continue;
        // These pointers lead into cloud.nodes, so the caller must keep that array alive and
        // unchanged while using them.
        out.push_back(&n);
        total += n.count;
    }
    if (points) *points = total;
    return out;
}

LoadRegion planRegionLoad(const std::vector<OctNode>& nodes, int levelLimit, const std::vector<LoadRegion>& regions,
                          std::size_t s, std::uint64_t budget, std::uint64_t* regionCount, std::uint64_t* points)
{
    if (regionCount) *regionCount = 0;
    if (points) *points = 0;
    if (s >= regions.size()) return LoadRegion{};

    LoadRegion everything;
    // An inside-out box, so the first unite simply takes over the first region's bounds.
    for (int k = 0; k < 3; ++k) everything.min[k] = 1e30f, everything.max[k] = -1e30f;
    for (const LoadRegion& r : regions) everything = unite(everything, r);
    std::vector<const OctNode*> candidates;
    // Every trial box lies within the union of all regions, so nodes outside it can be dropped
    // once here instead of at each count.
    for (const OctNode& n : nodes)
        if (n.count != 0 && int(n.level) <= levelLimit && nodeMeetsBox(n, everything)) candidates.push_back(&n);
    auto count = [&](const LoadRegion& box) {
        std::uint64_t sum = 0;
        for (const OctNode* n : candidates)
            if (nodeMeetsBox(*n, box)) sum += n->count;
        return sum;
    };

    // The start region is taken whatever it costs; if it alone reaches the budget, the loop does
    // not run and the returned points may exceed it.
    LoadRegion current = regions[s];
    std::uint64_t p = count(current);
    const float cx = (regions[s].min[0] + regions[s].max[0]) * 0.5f;
    const float cy = (regions[s].min[1] + regions[s].max[1]) * 0.5f;
    enum Mark : char { untouched, taken, rejected };
    std::vector<char> mark(regions.size(), untouched);
    mark[s] = taken;
    std::vector<std::size_t> frontier{s};
    std::uint64_t n = 1;
    while (!frontier.empty() && p < budget) {
        std::vector<std::size_t> neighbours;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            // A rejected region needs no second try: the box only grows, so its count with that
            // region cannot fall.
            if (mark[i] != untouched) continue;
            for (std::size_t f : frontier)
                if (boxesTouch(regions[i], regions[f])) {
                    neighbours.push_back(i);
                    break;
                }
        }
        auto distance = [&](std::size_t i) {
            const float dx = (regions[i].min[0] + regions[i].max[0]) * 0.5f - cx;
            const float dy = (regions[i].min[1] + regions[i].max[1]) * 0.5f - cy;
            return dx * dx + dy * dy;
        };
        // Nearest first; at equal distance the earlier in the list, so the same list always plans the same box.
        std::stable_sort(neighbours.begin(), neighbours.end(),
                  [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
        std::vector<std::size_t> next;
        for (std::size_t i : neighbours) {
            // The whole united box is counted, including nodes between regions. With budget 100
            // and a count of 40, a neighbour giving 90 is taken; the next one is tried against
            // that larger box and rejected if it gives 110.
            const LoadRegion trial = unite(current, regions[i]);
            const std::uint64_t q = count(trial);
            if (q > budget) {
                mark[i] = rejected;
            } else {
                current = trial;
                p = q;
                mark[i] = taken;
                next.push_back(i);
                ++n;
            }
        }
        frontier = std::move(next);
    }
    // The box can also swallow regions that were not reached ring by ring; they are covered too,
    // so they join the count.
    for (std::size_t i = 0; i < regions.size(); ++i)
        if (mark[i] != taken && boxInside(regions[i], current)) ++n;
    if (regionCount) *regionCount = n;
    if (points) *points = p;
    LoadRegion result;
    result.active = regions[s].active;
    std::copy(current.min, current.min + 3, result.min);
    std::copy(current.max, current.max + 3, result.max);
    result.points = 0;
    return result;
}

LoadRegion regionAround(const float lo[3], const float hi[3], float q)
{
    LoadRegion r;
    r.active = true;
    for (int a = 0; a < 3; ++a) {
        const float e = hi[a] - lo[a];
        // The larger of the two pads applies, not their sum. With q 0.1, an extent of 0.4 gets 0.3
        // at each end and becomes 1 long; an extent of 10 gets 1 at each end and becomes 12.
        const float pad = std::max(e < 1.0f ? (1.0f - e) * 0.5f : 0.0f, e * q);
        r.min[a] = lo[a] - pad;
        r.max[a] = hi[a] + pad;
    }
    return r;
}

}  // namespace zelt
