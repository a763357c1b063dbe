#pragma once
// The cleaned footprint grid as polygons: every boundary between marked and empty cells followed along the
// cell edges into a ring (counter-clockwise round a marked area, clockwise round a hole), and the building
// blocks: each outline big enough to be a building with the courtyards big enough to keep.
#include "analysis/buildings/grid_occupancy.h"
#include "analysis/buildings/ring_geometry.h"
#include "analysis/buildings/run_records.h"

#include <vector>

namespace zelt::buildings {

struct TracedRing {
    Ring points;  // corners only, in order of travel
    double area = 0;  // signed: positive counter-clockwise
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct BuildingBlock {
    Ring outer;                   // counter-clockwise
    std::vector<Ring> courtyards;  // each clockwise
    double minX = 0, minY = 0, maxX = 0, maxY = 0;  // of the outer ring
    double area = 0;              // of the outer ring, positive
};

// Marked areas are 4-connected: two cells touching only at a corner give two rings.
std::vector<TracedRing> traceRings(const OccupancyGrid& grid, double x0, double y0, double cell);
// Counts the grid's cells and the outlines smaller than bldMinArea into the statistics.
std::vector<BuildingBlock> traceBlocks(const OccupancyGrid& grid, double x0, double y0, const BuildingParams& params,
                                       BuildingStats& stats);

}  // namespace zelt::buildings
