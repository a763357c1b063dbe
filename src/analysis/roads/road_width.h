#pragma once
// A road keeps nearly the same width along its length. Where its side is only a low rise, the survey shows that
// rise at some stations and not at others, and a station that misses it sees flat ground running on to the next
// change far out (a field as flat and bright as a lane). Such a station takes the edge line that the stations
// round it found.
#include "analysis/roads/road_records.h"

#include <cstdint>
#include <vector>

namespace zelt::roads {

// One side's verdicts, costs[station][sample] (0 road, 1 not road, missingCost without ground), and riseHeight, per
// station and sample how far the ground stands above its lowest point inward where that is more than edgeRise
// (NaN elsewhere). The edge line of a stretch is the innermost offset at which a low rise begins at a good share of
// the stations within the smoothing's median window; over a stretch where it shows too seldom, or only far out, the
// line runs on between the lines before and after it when they agree. A station that sees road from just inside
// that line to a riseWindow beyond it gets the line as its own: the samples from the line over riseWindow outward
// are not road. Stations within junctionReach of a junction (atJunction set) are left as they are.
void carryRoadWidth(std::vector<std::vector<double>>& costs, const std::vector<std::vector<double>>& riseHeight,
                    const std::vector<std::uint8_t>& atJunction, const Params& params);

}  // namespace zelt::roads
