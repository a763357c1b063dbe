#pragma once
// Walks over the network of drawing lines whose ends meet (within 1 mm): the connected chain through a line and
// the closed loop through it. An index of the line ends keeps each step local, so large drawings stay quick.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/line_record.h"

namespace zelt {

class LineEndIndex {
public:
    explicit LineEndIndex(const std::vector<LineRecord>& lines);
    // The lines (ascending, each once) with an end within 1 mm of p.
    std::vector<std::int32_t> linesAt(const glm::dvec3& p) const;

private:
    const std::vector<LineRecord>& lines_;
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> cells_;
};

// Every line reachable from line i over coinciding ends, ascending; empty for an index outside the list.
std::vector<std::int32_t> connectedLineChain(const std::vector<LineRecord>& lines, std::int32_t i);
// The lines of the closed loop through line i in walking order; empty when the walk dead-ends, meets a junction
// or comes back on itself elsewhere, and for a line whose two ends coincide.
std::vector<std::int32_t> closedLoopThrough(const std::vector<LineRecord>& lines, std::int32_t i);

}  // namespace zelt
