/*
 * Floods outward from the unblamed reference scans over an undirected graph of the edges, stopping
 * at blamed scans, and returns the marks.
 */
#include "registration/placed_support.h"

#include <algorithm>

namespace zelt {

std::vector<std::uint8_t> reachedThroughUnblamedScans(const std::vector<std::pair<std::int32_t, std::int32_t>>& edges,
                                                      const std::vector<std::uint8_t>& reference,
                                                      const std::vector<std::uint8_t>& blamed)
{
    // The result has this length, so it can be shorter than the longer list.
    const std::size_t n = std::min(reference.size(), blamed.size());
    std::vector<std::vector<std::int32_t>> next(n);
    for (const auto& [a, b] : edges) {
        if (a < 0 || b < 0 || std::size_t(a) >= n || std::size_t(b) >= n || a == b) continue;
        next[std::size_t(a)].push_back(b);
        next[std::size_t(b)].push_back(a);
    }
    std::vector<std::uint8_t> reached(n, 0);
    std::vector<std::int32_t> open;
    // A blamed reference starts nothing.
    for (std::size_t i = 0; i < n; ++i)
        if (reference[i] && !blamed[i]) reached[i] = 1, open.push_back(std::int32_t(i));
    while (!open.empty()) {
        const std::int32_t s = open.back();
        open.pop_back();
        // Marking on push keeps cycles and duplicate edges from queueing a scan twice. With edges
        // 0-1, 1-2, reference 0 and 1 blamed, 2 stays 0.
        for (const std::int32_t t : next[std::size_t(s)])
            if (!reached[std::size_t(t)] && !blamed[std::size_t(t)]) reached[std::size_t(t)] = 1, open.push_back(t);
    }
    return reached;
}

}  // namespace zelt
