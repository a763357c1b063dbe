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

namespace zelt::hgrid {

// A block whose vertices are the nodes of one grid with some nodes missing (the columns of one x each, every node
// of a row at that row's y), as a height grid over ground with holes is, meshed in two parts that give the
// triangles the triangulation of all its vertices and the cocircular flips would: each cell with all four corners
// by its two triangles as gridCellTriangles makes them, only where the cell overlaps the plan box
// [x0, x1) x [y0, y1); the rest (the holes and the grid's rim) by the Delaunay triangulation of the nodes on the
// rims alone, jittered by meshJitter times jitterScale, with the cocircular flips. Every triangle has its indices
// ascending. Returns false, leaving out as it was, when the vertices (in plan order) are no such grid or more
// than the share rimShare of them lie on the rims (triangulating all of them is then about as quick).
bool partialGridTriangles(const std::vector<std::array<double, 3>>& vertices, double jitterScale, double x0, double y0,
                          double x1, double y1, TriangleList& out, double rimShare = 0.75);

}  // namespace zelt::hgrid
