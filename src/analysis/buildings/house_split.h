#pragma once
// The houses of a block: where its roof faces meet, which boundaries are steps, the faces grouped into houses
// (a step between two faces parts two houses), and the houses' footprints and courtyards cut out of the block's
// outline by their dividing walls (or outlined from the houses' own cells when that cut fails).
#include "analysis/buildings/outline_block.h"
#include "analysis/buildings/roof_faces.h"
#include "analysis/buildings/run_records.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace zelt::buildings {

// Where two roof faces touch on the roof grid; local coordinates of the grid.
struct FaceBoundary {
    std::uint64_t count = 0;                     // cell edges between the two faces
    std::vector<double> heightDifferences;       // |plane of one - plane of the other| at each edge's middle
    std::vector<Point2> midpoints;
    std::vector<std::array<double, 4>> segments;  // x1, y1, x2, y2
    bool step = false;
};

// Keyed by (lower face label, higher face label).
using FaceBoundaries = std::map<std::pair<std::int32_t, std::int32_t>, FaceBoundary>;

struct BlockHouses {
    FaceBoundaries boundaries;
    std::vector<Footprint> footprints;  // owners are positions in this list
    bool cut = false;                   // the footprints were cut out of the block's outline
};

// Counts the blocks split and the footprints made.
BlockHouses houseFootprints(const RoofGrid& grid, const RoofFaces& faces, const BuildingBlock& block,
                            const BuildingParams& params, BuildingStats& stats);

// The point a quarter of d to the left of the middle of the ring's first edge.
Point2 probeBesideEdge(const Ring& ring, double d);

}  // namespace zelt::buildings
