#pragma once
// A road keeps nearly the same width along its length. Where its side is only a low rise, the survey shows that
// rise at some stations and not at others, and a station that misses it sees flat ground running on to the next
// change far out (a field as flat and bright as a lane). Such a station takes the edge line that the stations
// round it found. Where a lane's side is level with the field beside it, the change of tone from its worn surface
// to the field's is its side.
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

// An unsealed lane's worn surface is even in tone, and a field level with it differs by less than the contrast
// that tells asphalt from its verges: no rise or change of surface the verdicts know ends the lane there. One
// station's samples from start outward: the ground's intensity (NaN unknown) against the road's surface there,
// and the verdicts (0 road). The first sample where the tone leaves an even surface (every sample inward seen as
// road and within a few levels of the road's) for brighter ground over a metre that the verdicts take for road,
// with nothing as bright as a painted line or a kerb within two metres; -1 where there is none.
int laneSurfaceEnd(const std::vector<double>& intensity, double surface, const std::vector<double>& costs, int start,
                   const Params& params);

// One side's verdicts before the covered samples are bridged (so that the road is not carried under a crown past
// the end the stations beside it see), each station's laneSurfaceEnd, and the stations where a painted edge line
// was found. The lane ends there: the samples from it over a riseWindow outward are not road, as beyond a side.
// Where a quarter of the stations within the smoothing's median window found the line, the road is sealed, and the
// tones of its patches and worn strips are no side (laneEnd becomes -1); a line read here and there is not one.
void endLanesAtTheirSurface(std::vector<std::vector<double>>& costs, std::vector<int>& laneEnd,
                            const std::vector<std::uint8_t>& painted, const Params& params);

}  // namespace zelt::roads
