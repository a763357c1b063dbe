#pragma once
// Points of a cloud within a height band of a triangulated surface: each point is tried against the triangles
// listed for its grid cell, and kept when it lies over one of them and its z is inside the band around that
// triangle's plane. All arithmetic is 32-bit float, in the cloud's frame (relative to its origin).
#include "cloud/octree/octree_format.h"

#include <cstdint>
#include <vector>

namespace zelt {

// One triangle with what the test needs precomputed: corner 0, the inverse edge matrix giving the weights of
// corners 1 and 2, the heights, and the xy bounding box.
struct GridTriangle {
    float x0 = 0, y0 = 0;
    float ux = 0, uy = 0, vx = 0, vy = 0;
    float z0 = 0, dz1 = 0, dz2 = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Square cells over the triangles' xy bounds; cell k = row x columns + column lists its candidates in
// cellTriangles[cellStarts[k] .. cellStarts[k + 1]).
struct TriangleGrid {
    std::vector<GridTriangle> triangles;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    float cellSize = 1;
    std::int32_t columns = 0, rows = 0;
    std::vector<std::uint32_t> cellStarts;
    std::vector<std::uint32_t> cellTriangles;
};

// The record of a triangle from its three corners; false for a triangle that is degenerate in xy.
bool makeGridTriangle(const float a[3], const float b[3], const float c[3], GridTriangle& out);
// A grid over the triangles with cells of `cellSize` (each triangle listed in every cell its box overlaps).
TriangleGrid buildTriangleGrid(std::vector<GridTriangle> triangles, float cellSize);

// Appends to chunkLists[chunk] the ascending indices of the chunk's points that lie in the band.
void selectInBandChunk(std::uint64_t chunk, std::uint64_t chunkSize, std::uint64_t pointCount,
                       std::vector<std::vector<std::uint32_t>>& chunkLists, const OctPoint* points,
                       const TriangleGrid& grid, float bandOver, float bandUnder);

// The whole run: chunks of at least 65,536 points, at most one per hardware thread, joined in chunk order, so
// the result is ascending.
std::vector<std::uint32_t> selectInBand(const std::vector<OctPoint>& points, const TriangleGrid& grid, float bandOver,
                                        float bandUnder);

}  // namespace zelt
