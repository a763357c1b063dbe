#pragma once
// Stretches of road the survey saw no ground on: under a dense crown or in the shadow of a wall a cell's lowest
// point is the leaves or the wall, not the road. The road's height and width change little along it, so such
// places take what the road around them shows.
#include "analysis/roads/road_records.h"

#include <cstdint>
#include <vector>

namespace zelt::roads {

// Centre heights (NaN where none) of a chain's stations: a height standing well above the chain's run of heights
// round it (the centre profile read a crown over the road) becomes NaN, to be filled from its neighbours.
void dropCoveredCentreHeights(std::vector<double>& centre, const Params& params);

// One side's verdicts, costs[station][sample] (0 road, 1 not road, missingCost without ground), and which
// samples saw no ground at the road's level (covered). A covered sample with road at its offset both within
// reach before it and within reach after it along the road is road: the road carries on under the cover.
void bridgeCoveredSamples(std::vector<std::vector<double>>& costs, const std::vector<std::vector<std::uint8_t>>& covered,
                          const Params& params);

// One side's edge as the edge search chose it (a sample per station), its verdicts (as for bridgeCoveredSamples,
// bridged) and its covered samples. An edge is seen where ground that is not road, and not covered, lies within
// the outside window beyond it, and hidden where it is not seen and the sample just beyond it is covered. Along a
// stretch of hidden edges longer than the bridging spans (its reach before and after a sample), or at a chain's
// end longer than its reach, the road's samples only ran into cover and nothing tells where the road ends: the
// half-width is carried across from the seen edges on either side of the stretch (the median of the nearest, as
// many as half the smoothing's window holds), interpolated between before and after, held from one side towards a
// chain's end.
// Half-widths in metres, (sample + 0.5) cells; as chosen where nothing was seen to carry.
std::vector<double> carryCoveredEdges(const std::vector<int>& edge, const std::vector<std::vector<double>>& costs,
                                      const std::vector<std::vector<std::uint8_t>>& covered, const Params& params);

}  // namespace zelt::roads
