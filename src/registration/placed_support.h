#pragma once
// Which placed scans the solved block can vouch for: a scan's pose comes from the pairs that join it to the
// rest, so it is only as sure as the scans those pairs lead to. A scan joined to the fixed one only through
// scans found wrong may lie wrong with them (look-alike rooms laid wrong together agree with each other) although
// it breaks nobody's free space.
#include <cstdint>
#include <utility>
#include <vector>

namespace zelt {

// Per scan: 1 when a path of edges leads from it to a reference scan through scans none of which is blamed
// (a reference scan is reached by itself). A blamed scan is never reached. Edges name scans by index; edges
// naming a scan outside the lists are ignored.
std::vector<std::uint8_t> reachedThroughUnblamedScans(const std::vector<std::pair<std::int32_t, std::int32_t>>& edges,
                                                      const std::vector<std::uint8_t>& reference,
                                                      const std::vector<std::uint8_t>& blamed);

}  // namespace zelt
