/*
 * Finds the closing segments by peeling: segment ends are joined into nodes, and a segment at a
 * node that no other kept segment touches is removed, which may expose the next one. This goes on
 * until no node has exactly one kept segment. The work grows with the number of segments, as each
 * is removed at most once.
 */
#include "model/limit_line_loops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include <glm/geometric.hpp>

namespace zelt {

namespace {

// Ends within the tolerance become one node: each end takes the first node within reach, looked up in the
// cells around its own on a grid of the tolerance's size.
class EndNodes {
public:
    // The tolerance must be above zero, since cellOf divides by it.
    explicit EndNodes(double tolerance) : tolerance_(tolerance) {}

    std::size_t nodeOf(const glm::dvec3& p)
    {
        const auto c = cellOf(p);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    // Different cells may share a key; the distance test below keeps their nodes
                    // apart.
                    auto it = cells_.find(key(c[0] + dx, c[1] + dy, c[2] + dz));
                    if (it == cells_.end()) continue;
                    for (std::size_t n : it->second)
                        if (glm::distance(positions_[n], p) <= tolerance_) return n;
                }
        positions_.push_back(p);
        cells_[key(c[0], c[1], c[2])].push_back(positions_.size() - 1);
        return positions_.size() - 1;
    }
    std::size_t count() const { return positions_.size(); }

private:
    std::array<std::int64_t, 3> cellOf(const glm::dvec3& p) const
    {
        return {std::int64_t(std::floor(p.x / tolerance_)), std::int64_t(std::floor(p.y / tolerance_)),
                std::int64_t(std::floor(p.z / tolerance_))};
    }
    static std::uint64_t key(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        return (std::uint64_t(x) * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(y) * 0xC2B2AE3D27D4EB4Full) ^
               (std::uint64_t(z) * 0x165667B19E3779F9ull);
    }

    double tolerance_;
    std::vector<glm::dvec3> positions_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

}  // namespace

std::vector<LimitSegment> closedLoopLines(const std::vector<LimitSegment>& segments)
{
    if (segments.empty()) return {};
    double total = 0;
    for (const auto& s : segments) total += glm::distance(glm::dvec3(s.a), glm::dvec3(s.b));
    // Four segments of 20 in total have a mean of 5 and so a tolerance of 0.05.
    EndNodes nodes(std::max(0.01 * total / double(segments.size()), 0.001));
    std::vector<std::array<std::size_t, 2>> ends;
    ends.reserve(segments.size());
    for (const auto& s : segments) ends.push_back({nodes.nodeOf(glm::dvec3(s.a)), nodes.nodeOf(glm::dvec3(s.b))});

    std::vector<char> kept(segments.size(), 0);
    // Sized only now, when every end has its node.
    std::vector<std::size_t> degree(nodes.count(), 0);
    std::vector<std::vector<std::size_t>> touching(nodes.count());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Such a segment would add 2 to its node's degree and make an open end look closed.
        if (ends[i][0] == ends[i][1]) continue;
        kept[i] = 1;
        for (std::size_t n : ends[i]) ++degree[n], touching[n].push_back(i);
    }
    std::vector<std::size_t> openEnds;
    for (std::size_t n = 0; n < degree.size(); ++n)
        if (degree[n] == 1) openEnds.push_back(n);
    while (!openEnds.empty()) {
        const std::size_t n = openEnds.back();
        openEnds.pop_back();
        // A lone segment queues both its ends; removing it from one leaves the other at degree 0.
        if (degree[n] != 1) continue;
        for (std::size_t i : touching[n]) {
            if (!kept[i]) continue;
            kept[i] = 0;
            // In an open chain A-B-C, removing A-B takes B from 2 to 1 and queues it, while A
            // drops to 0 and is not queued again.
            for (std::size_t e : ends[i])
                if (--degree[e] == 1) openEnds.push_back(e);
        }
    }
    std::vector<LimitSegment> closed;
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (kept[i]) closed.push_back(segments[i]);
    return closed;
}

}  // namespace zelt
