#pragma once
// Road detection's edge lines: the road area's border traced along the cell edges, smoothed, cut open across
// the free ends of the centre lines, simplified and laid on the ground.
#include "analysis/roads/road_area.h"

namespace zelt::roads {

// Appends the lines to result.lines and their 2D length to result.edgeLength.
void traceRoadOutline(const CentreNetwork& network, const std::vector<ChainEdges>& edges, const HeightGrid& grid,
                      const ByteTileGrid& area, const Params& params, Result& result);

}  // namespace zelt::roads
