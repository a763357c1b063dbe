#pragma once
// Flat roof models: the whole footprint (outline less courtyards) as one level face, for a building whose roof
// gives no usable face or whose faces cannot be made consistent.
#include "analysis/buildings/outline_block.h"
#include "analysis/buildings/roof_records.h"
#include "analysis/buildings/run_records.h"

#include <vector>

namespace zelt::buildings {

// The ring less the origin, without points within 1e-6 m of the point kept before them or (at the end) of the
// first point.
Ring localRing(const Ring& ring, Point2 origin);

// One face at the height over the rings (local to the origin, the outline first, oriented): corners every ring
// point in ring order, holes the courtyards.
void flatRoofModel(const std::vector<Ring>& rings, Point2 origin, double height, RoofModel& model);

// The flat model of the rings checked against their net area, else of the outline alone against its area; on
// success it becomes the output and is counted as a flat roof. False (output untouched) when both fail.
bool flatRoofFallback(const std::vector<Ring>& rings, Point2 origin, double netArea, double height,
                      BuildingStats& stats, RoofModel& out);

}  // namespace zelt::buildings
