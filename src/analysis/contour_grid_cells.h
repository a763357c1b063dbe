#pragma once
// A block whose vertices form a complete grid (every column holding the same rows) is meshed cell by cell: each
// cell's two triangles along the diagonal the cocircular flips would keep, without triangulating and flipping.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/delaunay2d.h"

namespace zelt::hgrid {

struct GridShape {
    std::uint32_t columns = 0, rows = 0;
};

// The shape when the vertices, sorted by x then y, are columns of equal x that all hold the same y values (at
// least 2 x 2); otherwise 0 x 0. Vertex (c, r) is then vertices[c * rows + r].
GridShape completeGridShape(const std::vector<std::array<double, 3>>& vertices);

// The triangles of the cells that overlap the plan box [x0, x1) x [y0, y1), each with its indices ascending. The
// diagonal is the one whose two heights differ less; on an exact tie the one through the cell's first corner
// (smallest x, then y).
// The first and last of the ascending node values along one axis that bound the cells gridCellTriangles takes
// for the range [lo, hi]: the grid cut down to those nodes gives it the same cells.
std::pair<std::size_t, std::size_t> nodesOfCellsMeeting(const std::vector<float>& values, double lo, double hi);

// The shortest and longest cell sides of a complete grid along x and along y, and the largest coordinate's size:
// every cell triangle's legs lie within them, so its shape rules can be judged once for the whole grid.
struct GridCellSides {
    double shortestX = 0, longestX = 0, shortestY = 0, longestY = 0, largestCoordinate = 0;
};
GridCellSides gridCellSides(const std::vector<std::array<double, 3>>& vertices, GridShape shape);

TriangleList gridCellTriangles(const std::vector<std::array<double, 3>>& vertices, GridShape shape, double x0,
                               double y0, double x1, double y1);

}  // namespace zelt::hgrid
