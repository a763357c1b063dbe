#pragma once
// The roof lines of a block: along a step, the boundary between the two faces chained and simplified at the
// height of the higher face; where two sloping faces meet, the line where their planes cross over the stretch
// the boundary covers (a ridge or hip where the other face rises above, else a valley).
#include "analysis/buildings/house_split.h"
#include "analysis/buildings/roof_faces.h"
#include "analysis/buildings/run_records.h"

#include <vector>

namespace zelt::buildings {

// Appends the lines in the run's frame and counts them as ridges, valleys or steps.
void roofLinesOfBlock(const RoofGrid& grid, const RoofFaces& faces, const FaceBoundaries& boundaries,
                      BuildingStats& stats, std::vector<RoofLine>& lines);

}  // namespace zelt::buildings
