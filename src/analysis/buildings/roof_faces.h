#pragma once
// The roof of a block read as planar faces: a roof grid over the block, each cell's top height, a small plane
// fitted round each cell, faces grown from the flattest cells, every inside cell given a face and the labels
// smoothed.
#include "analysis/buildings/roof_records.h"
#include "analysis/buildings/run_records.h"
#include "analysis/buildings/trace_blocks.h"

#include <cstdint>
#include <vector>

namespace zelt::buildings {

// The roof grid of one block. Local coordinates are relative to (x0, y0); cell (i, j) has its centre at
// ((i + 0.5) r, (j + 0.5) r); cells are numbered row by row.
struct RoofGrid {
    double r = 0.5;
    double x0 = 0, y0 = 0;
    std::int32_t nx = 0, ny = 0;
    std::vector<std::uint8_t> inside;  // the cell's centre lies in the block (not in a courtyard)
    std::vector<float> highest;        // highest z of the cell's points
    std::vector<float> top;            // mean of the points near the highest; NaN when none
    std::vector<Plane> local;          // plane fitted over the cell's 3 x 3 neighbourhood
    std::vector<float> fitError;       // its RMS error, 1e30 when there is none
    std::vector<std::int32_t> label;   // face, -1 none
    std::vector<std::uint8_t> dropped; // may no longer start a face

    std::int32_t index(std::int32_t i, std::int32_t j) const { return j * nx + i; }
    bool valid(std::int32_t cell) const;
    Point2 centre(std::int32_t cell) const { return {(cell % nx + 0.5) * r, (cell / nx + 0.5) * r}; }
};

struct RoofFaces {
    std::vector<Plane> planes;       // local to the grid
    std::vector<Point2> centroids;   // local mean cell centre of each face
    double medianTop = 0;            // the upper median of the valid cells' top heights
};

enum class RoofFacesOutcome { Found, TooLarge, NoFace };

// Counts the faces found into the statistics.
RoofFacesOutcome findRoofFaces(const BuildingBlock& block, const std::vector<PointXYZ>& points,
                               const BuildingParams& params, BuildingStats& stats, RoofGrid& grid, RoofFaces& faces);

// What the roof model of a footprint reads of the block's roof.
RoofGridView roofGridView(const RoofGrid& grid, const RoofFaces& faces);

}  // namespace zelt::buildings
