// The chain and loop walks over coinciding line ends, with the ends binned in 1 mm cells.
#include "app/view/tools/line_chains.h"
#include "scene/line_record.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace zelt {
namespace {

// Finds which lines touch by comparing their end points, then walks from line to line over those
// contacts. LineEndIndex bins both ends of the lines by cell, and linesAt turns a point into the
// lines ending there. connectedLineChain floods outward through that lookup, while
// closedLoopThrough follows a single path and gives up where the way on is not unique. Each walk
// builds its own index for the call, so the list must stay unchanged until it returns.
constexpr double kMatch2 = 1e-6;  // 1 mm, squared
// Must not be smaller than the match distance, or linesAt would have to search beyond the adjacent
// cells.
constexpr double kCell = 0.001;

bool meet(const glm::dvec3& p, const glm::dvec3& q) { return glm::dot(p - q, p - q) <= kMatch2; }

std::int64_t cellOf(double v) { return std::int64_t(std::floor(v / kCell)); }

std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    // The mask wraps every 2097152 cells, about 2097 m, so distant cells can share a key; the
    // distance test in linesAt drops such strangers.
    auto part = [](std::int64_t v) { return std::uint64_t(v) & 0x1FFFFFu; };  // 21 bits an axis
    return part(x) | part(y) << 21 | part(z) << 42;
}

}  // namespace

// Keeps a reference to the list, which must outlive the index.
LineEndIndex::LineEndIndex(const std::vector<LineRecord>& lines) : lines_(lines)
{
    cells_.reserve(lines.size() * 2);
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (const glm::dvec3& p : {lines[i].a, lines[i].b})
            if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                cells_[cellKey(cellOf(p.x), cellOf(p.y), cellOf(p.z))].push_back(std::int32_t(i));
}

std::vector<std::int32_t> LineEndIndex::linesAt(const glm::dvec3& p) const
{
    std::vector<std::int32_t> out;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return out;
    const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
    // Matching ends can straddle a cell border: x = 0.0009 falls in cell 0 and x = 0.0011 in cell
    // 1, though only 0.2 mm apart.
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const auto it = cells_.find(cellKey(cx + dx, cy + dy, cz + dz));
                if (it == cells_.end()) continue;
                for (std::int32_t i : it->second) {
                    const LineRecord& l = lines_[std::size_t(i)];
                    if (meet(l.a, p) || meet(l.b, p)) out.push_back(i);
                }
            }
    std::sort(out.begin(), out.end());
    // A line with both ends near p may be found twice.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::int32_t> connectedLineChain(const std::vector<LineRecord>& lines, std::int32_t i)
{
    if (i < 0 || std::size_t(i) >= lines.size()) return {};
    const LineEndIndex index(lines);
    std::vector<std::uint8_t> visited(lines.size(), 0);
    std::vector<std::int32_t> stack{i}, out{i};
    visited[std::size_t(i)] = 1;
    while (!stack.empty()) {
        const LineRecord& l = lines[std::size_t(stack.back())];
        stack.pop_back();
        std::vector<std::int32_t> near = index.linesAt(l.a);
        const std::vector<std::int32_t> atB = index.linesAt(l.b);
        near.insert(near.end(), atB.begin(), atB.end());
        std::sort(near.begin(), near.end());
        for (std::int32_t j : near)
            if (!visited[std::size_t(j)]) {
                // Marked when pushed, not when popped, so a line reached from several neighbours
                // is stacked once.
                visited[std::size_t(j)] = 1;
                stack.push_back(j);
                out.push_back(j);
            }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::int32_t> closedLoopThrough(const std::vector<LineRecord>& lines, std::int32_t i)
{
    if (i < 0 || std::size_t(i) >= lines.size() || meet(lines[std::size_t(i)].a, lines[std::size_t(i)].b)) return {};
    const LineEndIndex index(lines);
    const glm::dvec3 start = lines[std::size_t(i)].a;
    glm::dvec3 at = lines[std::size_t(i)].b;
    std::vector<std::uint8_t> visited(lines.size(), 0);
    visited[std::size_t(i)] = 1;
    std::vector<std::int32_t> loop{i};
    std::int32_t current = i;
    for (;;) {
        std::vector<std::int32_t> next = index.linesAt(at);
        // The current line also ends here; exactly one other must remain.
        next.erase(std::remove(next.begin(), next.end(), current), next.end());
        if (next.size() != 1) return {};  // a junction or a dead end
        const std::int32_t j = next.front();
        if (visited[std::size_t(j)]) return {};
        visited[std::size_t(j)] = 1;
        loop.push_back(j);
        const LineRecord& l = lines[std::size_t(j)];
        // Lines may be stored in either direction. With 0 = A-B, 1 = C-B, 2 = C-A, starting at 0
        // goes B, C, A and returns {0, 1, 2}.
        at = meet(l.a, at) ? l.b : l.a;
        if (loop.size() > lines.size()) return {};
        if (meet(at, start)) return loop;
        current = j;
    }
}

}  // namespace zelt
