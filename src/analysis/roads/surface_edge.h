#pragma once
// Where a kerbless road ends at a change of surface on level ground (asphalt meeting a gravel verge or grass as
// flat as itself): the asphalt's side lies somewhere between the last sample like the road's surface and the
// first unlike it, on average at the boundary between the two, not at the middle of the last asphalt sample.
#include <cstdint>
#include <vector>

namespace zelt::roads {

// One station's side: change is the first sample unlike the road's surface, from the first sample of the look
// outward (past a raised strip); byHeights[k] is whether sample k is road by its heights alone (no rise, at the
// road's level, nothing standing on it), cost[k] its verdict (0 road), f the filled heights over the road's plane.
// True where the surface alone ends the road there: change - 1 is road, change is road by its heights, and the
// ground beyond stays within edgeRise of its lowest point inward (over riseWindow cells) for a metre, so that
// no shoulder or bank beyond is what tells the edge.
bool surfaceEndsOnLevelGround(const std::vector<double>& f, const std::vector<std::uint8_t>& byHeights,
                              const std::vector<double>& cost, int change, int from, double edgeRise, int riseWindow,
                              double cellSize);

}  // namespace zelt::roads
