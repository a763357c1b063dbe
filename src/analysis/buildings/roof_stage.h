#pragma once
// The roof stage of one block: its roof read as planar faces, the block split into houses where the roof steps,
// the houses' footprints and courtyards, their 3D roof models and the block's roof lines; a block whose roof
// cannot be read this way is emitted whole with a flat roof.
#include "analysis/buildings/outline_block.h"
#include "analysis/buildings/roof_records.h"
#include "analysis/buildings/run_records.h"
#include "analysis/buildings/trace_blocks.h"

#include <vector>

namespace zelt::buildings {

// Appends the block's footprints, roof lines and (when a list is given and bld3D is on) roof models to the
// run's lists; counts into the statistics. The points are the class-6 points round the block.
void analyseBlockRoof(const BuildingBlock& block, const std::vector<PointXYZ>& points, const BuildingParams& params,
                      BuildingStats& stats, std::vector<Footprint>& footprints, std::vector<RoofLine>& roofLines,
                      std::vector<RoofModel>* roofModels);

}  // namespace zelt::buildings
