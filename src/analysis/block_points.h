#pragma once
// The points of one block ready for meshing: in plan order, and welded to one per weld cell.
#include <array>
#include <cstdint>
#include <vector>

#include "cloud/octree_format.h"

namespace zelt::hgrid {

// Sorts by x, then y, then z as 32-bit float comparisons order them (points equal in all three in any order),
// after dropping the points whose x or z is not a number, which no mesh uses.
void sortPointsByPlan(std::vector<OctPoint>& points);

// The indices of the points, sorted by sortPointsByPlan, that are the first of their weld cell: the cell is
// (llround(x / weld), llround(y / weld)), each kept as its low 32 bits.
std::vector<std::uint32_t> firstOfEachWeldCell(const std::vector<OctPoint>& sorted, double weld);

// When the points, in any order, are the nodes of one complete grid (every column holding the same rows), each
// node once and in a weld cell of its own, writes them as (x, y, z) in the order sortPointsByPlan and
// firstOfEachWeldCell would leave them and returns true; otherwise returns false and leaves vertices as they were.
// A grid read this way is neither sorted nor welded.
bool gridNodesInPlanOrder(const std::vector<OctPoint>& points, double weld,
                          std::vector<std::array<double, 3>>& vertices);

}  // namespace zelt::hgrid
