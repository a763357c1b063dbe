/*
 * Orders the setups of a survey and answers connectivity questions about the pairs that join them.
 * Setup numbers come from sorting either times or file name endings, while hops and bridges come
 * from breadth-first searches over a plain edge list in which direction plays no part. The bridges
 * found can then be turned into one sentence for a report.
 */
#include "registration/batch_graph.h"

#include "core/plural.h"

#include <algorithm>
#include <deque>
#include <set>
#include <tuple>

namespace zelt {

bool surveySetupNumbers(const std::vector<SetupCloud>& clouds, CloudMap<std::int32_t>& numbers)
{
    numbers.clear();
    std::vector<std::pair<double, std::uint64_t>> times;
    bool everyTime = true;
    std::vector<std::tuple<std::string, std::size_t, unsigned long long, std::uint64_t>> names;
    for (const SetupCloud& c : clouds) {
        if (c.hasTime)
            times.push_back({c.time, c.id});
        else
            everyTime = false;
        // The digits are collected even for clouds with a time, because a later cloud without one
        // makes the whole list fall back to names.
        std::size_t d = c.stem.size();
        while (d > 0 && c.stem[d - 1] >= '0' && c.stem[d - 1] <= '9') --d;
        const std::size_t digits = c.stem.size() - d;
        if (digits == 0) continue;
        unsigned long long value = 0;
        for (std::size_t i = d; i < c.stem.size(); ++i) value = value * 10 + unsigned(c.stem[i] - '0');
        names.emplace_back(c.stem.substr(0, d), digits, value, c.id);
    }
    if (everyTime && !times.empty()) {
        // Equal times are ordered by cloud id, so the numbering is repeatable.
        std::sort(times.begin(), times.end());
        for (std::size_t i = 0; i < times.size(); ++i) numbers[times[i].second] = std::int32_t(i);
        return true;
    }
    // Comparing the number of digits before the value gives scan2, scan10, scan001 the numbers 0,
    // 1, 2.
    std::sort(names.begin(), names.end(), [](const auto& x, const auto& y) {
        return std::tie(std::get<0>(x), std::get<1>(x), std::get<2>(x)) < std::tie(std::get<0>(y), std::get<1>(y), std::get<2>(y));
    });
    for (std::size_t i = 0; i < names.size(); ++i) numbers[std::get<3>(names[i])] = std::int32_t(i);
    return false;
}

namespace {

// The clouds reachable from `from` along the edges, leaving out edge `skip`.
std::set<std::uint64_t> reachable(const std::vector<CloudEdge>& edges, std::uint64_t from, std::size_t skip)
{
    std::set<std::uint64_t> seen{from};
    std::deque<std::uint64_t> queue{from};
    while (!queue.empty()) {
        const std::uint64_t c = queue.front();
        queue.pop_front();
        for (std::size_t e = 0; e < edges.size(); ++e) {
            // The edge is left out by index, not by its ends, so a second edge between the same
            // two clouds still joins them.
            if (e == skip) continue;
            std::uint64_t other = 0;
            if (edges[e].first == c) other = edges[e].second;
            else if (edges[e].second == c) other = edges[e].first;
            else continue;
            if (seen.insert(other).second) queue.push_back(other);
        }
    }
    return seen;
}

}  // namespace

// Clouds are marked when queued and leave the queue in order of distance, so the first count
// stored for a cloud is its smallest. The result is 0 when a equals b, even without edges.
int pairHops(const std::vector<CloudEdge>& edges, std::uint64_t a, std::uint64_t b)
{
    CloudMap<int> hops{{a, 0}};
    std::deque<std::uint64_t> queue{a};
    while (!queue.empty()) {
        const std::uint64_t c = queue.front();
        queue.pop_front();
        if (c == b) return hops[c];
        for (const CloudEdge& e : edges) {
            // Setting other to c marks both an edge that does not touch c and one that joins c to
            // itself; the next line skips them.
            const std::uint64_t other = e.first == c ? e.second : e.second == c ? e.first : c;
            if (other == c || hops.count(other)) continue;
            hops[other] = hops[c] + 1;
            queue.push_back(other);
        }
    }
    return -1;
}

// Runs one search per edge with that edge left out; if its second end is no longer reached, the
// edge is a bridge. In the chain A-B, B-C, C-D, leaving out B-C reaches 2 of 4 clouds, so behind
// is 2, and leaving out A-B gives min(1, 3) = 1.
std::vector<BlockBridge> blockBridges(const std::vector<CloudEdge>& edges)
{
    std::set<std::uint64_t> nodes;
    for (const CloudEdge& e : edges) nodes.insert({e.first, e.second});
    std::vector<BlockBridge> out;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const std::set<std::uint64_t> side = reachable(edges, edges[e].first, e);
        if (side.count(edges[e].second)) continue;
        const int reached = int(side.size()), rest = int(nodes.size()) - reached;
        out.push_back({edges[e].first, edges[e].second, std::min(reached, rest)});
    }
    return out;
}

std::string bridgeSentence(const std::vector<BlockBridge>& bridges, const std::function<std::string(std::uint64_t)>& nameOf)
{
    if (bridges.empty()) return {};
    std::string list;
    // At most six bridges are named; the count in front covers them all, and from seven on the
    // list ends in dots.
    for (std::size_t i = 0; i < bridges.size() && i < 6; ++i) {
        const BlockBridge& b = bridges[i];
        if (i) list += ", ";
        list += nameOf(b.a) + " - " + nameOf(b.b) + " (" + std::to_string(b.behind) + " scan" +
                plural(b.behind) + " behind it)";
    }
    const std::size_t m = bridges.size();
    return "  " + std::to_string(m) + " pair" + plural(m) +
           " the block hangs on (no other pair joins its two sides -- check them first): " + list +
           (m >= 7 ? ", ..." : "") + ".";
}

}  // namespace zelt
