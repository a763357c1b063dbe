#pragma once
// The ground height of each footprint: the upper median of the ground points (class 2) sampled in the band
// outside its walls (or, when none lies there, in a band twice, four times ... up to 32 times as wide); a
// footprint without ground near takes the height of the nearest footprint that has some, and without any such
// footprint the fallback height.
#include "analysis/buildings/outline_block.h"
#include "analysis/buildings/run_records.h"

#include <functional>
#include <string>
#include <vector>

namespace zelt::buildings {

// Fills the list with the ground points in [lo, hi) (x, y); false with the error text when it cannot read.
using GroundReader = std::function<bool(Point2 lo, Point2 hi, std::vector<PointXYZ>& points, std::string& error)>;

// True when every footprint has its height (or there is nothing to do); false when cancelled (may be empty) said
// stop or the reader failed, with no footprint changed.
bool groundHeights(std::vector<Footprint>& footprints, const GroundReader& reader, const BuildingParams& params,
                   BuildingStats& stats, const std::function<bool()>& cancelled, std::string& error,
                   double fallbackZ = 0);

}  // namespace zelt::buildings
