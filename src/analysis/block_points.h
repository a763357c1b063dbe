#pragma once
// The points of one block ready for meshing: in plan order, and welded to one per weld cell.
#include <array>
#include <cstdint>
#include <vector>

#include "cloud/octree/octree_format.h"

namespace zelt::hgrid {

// Sorts by x, then y, then z as 32-bit float comparisons order them (points equal in all three in any order),
// after dropping the points whose x or z is not a number, which no mesh uses.
void sortPointsByPlan(std::vector<OctPoint>& points);

// The indices of the points, sorted by sortPointsByPlan, that are the first of their weld cell: the cell is
// (llround(x / weld), llround(y / weld)), each kept as its low 32 bits.
std::vector<std::uint32_t> firstOfEachWeldCell(const std::vector<OctPoint>& sorted, double weld);

// The nodes of a complete grid (every column holding the same rows) in plan order: the ascending column and
// row values, and for column c and row r the index of its point at point[c * ys.size() + r].
struct GridNodes {
    std::vector<float> xs, ys;
    std::vector<std::uint32_t> point;
};

// When the points, in any order, are the nodes of one complete grid, each node once and in a weld cell of its
// own, fills nodes and returns true: the nodes in that order are the vertices sortPointsByPlan and
// firstOfEachWeldCell would leave. Otherwise returns false. A grid read this way is neither sorted nor welded.
bool gridNodesInPlanOrder(const std::vector<OctPoint>& points, double weld, GridNodes& nodes);

}  // namespace zelt::hgrid
