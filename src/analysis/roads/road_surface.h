#pragma once
// The road-point classification's engine: the area the edge lines on ROADS close round the centre lines on
// ROADS_INPUT (cut across the free ends of the centre lines; where the edges leave an opening the area runs out
// to the search width, and the place is reported as a hole), and which points lie on that area's ground.
#include "analysis/roads/road_grid.h"
#include "cloud/octree/octree_format.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace zelt::roads {

constexpr std::uint8_t kInnerCell = 1;  // between the edge lines
constexpr std::uint8_t kEdgeCell = 2;   // under an edge line, beside the inner cells

struct RoadArea {
    double cell = 0.25;  // set by the caller; not above 0 means 0.25
    ByteTileGrid cells;  // kInnerCell or kEdgeCell: a cell of the area; only tiles holding one are kept
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;  // of the kept tiles
    std::uint64_t count = 0;
    // The lines the area was closed with (edges, caps, joins), and for each cell they were drawn through the
    // lines crossing it: a point in a cell under a line is judged against the line itself.
    std::vector<std::array<double, 4>> walls;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> wallsInCell;
};

// False with "no centre lines" or "the centre lines lie on the edge lines"; holes (when given) one point per
// 20 m square where the area runs out to the search width.
bool roadAreaFromLines(const std::vector<Segment>& centre, const std::vector<Segment>& edges, double searchWidth,
                       double gapJoin, double junctionReach, RoadArea& area, std::vector<std::array<double, 2>>* holes,
                       std::string* error);
// flags[i] = 1 for each point on the road's ground: in an area cell, within below .. above of its surface; in an
// edge cell also on the road's side of the line and no more than a kerb's rise above the inner cells' ground
// beside it.
void roadSurfaceMask(const RoadArea& area, const OctPoint* points, std::size_t count, float above, float below,
                     std::vector<std::uint8_t>& flags);

}  // namespace zelt::roads
