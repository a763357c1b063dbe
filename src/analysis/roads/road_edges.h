#pragma once
// Road detection's edges: for each chain, the road's height at every station, then on each side a verdict road
// or not road for every sample across the road, the edge chosen for all stations at once (dynamic programming
// with a cost for moving sideways), smoothed and held to 0.5 m .. maxHalfWidth.
#include "analysis/roads/ground_grid.h"

#include <vector>

namespace zelt::roads {

struct ChainEdges {
    std::vector<double> left, right;  // one half-width per station; empty when the chain got none
};

// One entry per chain of the network, in its order; true with result.cancelled set when the cancel was met.
bool findEdges(const CentreNetwork& network, const HeightGrid& grid, const Params& params, std::vector<ChainEdges>& edges,
               Result& result, Progress* progress);

}  // namespace zelt::roads
