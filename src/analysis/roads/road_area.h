#pragma once
// Road detection's road area: the band between the edges of every chain on the ground grid's cells, with small
// or thin islands filled, thick ones kept, the corners where roads meet rounded, and raised islands with road
// all round them cut out.
#include "analysis/roads/road_edges.h"

#include <functional>

namespace zelt::roads {

// Sets to 1 the cells whose centre lies in the triangle (edges included).
void rasteriseTriangle(ByteTileGrid& area, const HeightGrid& grid, double px, double py, double qx, double qy, double rx,
                       double ry);
// Makes the missing tiles of every tile's 3 x 3 block of tiles, all 0.
void padTiles(ByteTileGrid& area);
// Calls f with every 4-connected run of 0 cells that does not reach a missing tile.
void forEachEnclosedHole(ByteTileGrid& area, const std::function<void(const std::vector<std::array<std::int32_t, 2>>&)>& f);

// Fills the area (1 road) and islandsFilled, raisedKept, areaM2; true with result.cancelled when the cancel was met.
bool buildRoadArea(const CentreNetwork& network, const std::vector<ChainEdges>& edges, const HeightGrid& grid,
                   const Params& params, ByteTileGrid& area, Result& result, Progress* progress);

}  // namespace zelt::roads
