#pragma once
// The model grid of one footprint: the block's roof-face labels copied onto a finer grid that covers exactly the
// footprint, and cleaned there so that every face becomes compact regions (every inside cell labelled, slivers
// opened away, tiny regions joined to a neighbour, neighbouring faces whose planes agree merged).
#include "analysis/buildings/roof_records.h"
#include "analysis/buildings/run_records.h"

#include <cstdint>
#include <vector>

namespace zelt::buildings {

constexpr std::int32_t kOutsideCell = -1;
constexpr std::int32_t kUnlabelled = -2;

struct ModelGrid {
    const RoofGridView* view = nullptr;
    std::int32_t n = 1;           // model cells per roof cell along each axis
    double c = 0;                 // model cell size
    std::int32_t i0 = 0, j0 = 0;  // grid position of cell (0, 0): it covers [i0 c, (i0 + 1) c) locally
    std::int32_t columns = 0, rows = 0;
    std::vector<std::int32_t> label;     // kOutsideCell, kUnlabelled or a face label
    std::vector<std::uint8_t> measured;  // the cell's roof height may count towards its face's plane
    std::vector<std::int32_t> region;    // after labelRegions: the region of each labelled cell, -1 elsewhere
    std::vector<std::vector<std::int32_t>> regionCells;  // in the order the cells were reached
    std::vector<Plane> planes;           // per face label
    std::vector<PlaneSums> sums;         // per face label

    std::int32_t index(std::int32_t i, std::int32_t j) const { return j * columns + i; }
    // The row-major roof cell under a model cell, -1 outside the roof grid.
    std::int32_t coarseCellOf(std::int32_t cell) const;
    // Each queued cell in turn gives its label to its unlabelled 4-neighbours, which join the queue.
    void growLabels(std::vector<std::int32_t> queue);
    // Regions: 4-connected cells of one label, numbered in row-major order of their first cell.
    void labelRegions();
    // Regions smaller than the area take their most frequent neighbouring label (up to 8 rounds).
    void absorbSmallRegions(double minRegionArea);
};

enum class ModelGridOutcome { Cleaned, FlatAtFallback, FlatAtMedian };

// Sizes, rasterises and cleans the grid for the footprint's local, oriented rings (outline first). z0 is the
// median roof height of the footprint's cells (the fallback height when none has one).
ModelGridOutcome buildModelGrid(const RoofGridView& view, const std::vector<Ring>& rings, double fallbackHeight,
                                const BuildingParams& params, ModelGrid& grid, double& z0);

}  // namespace zelt::buildings
