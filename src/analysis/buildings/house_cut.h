#pragma once
// Cutting a block's outline into houses: the walls between houses on the house grid, straightened like outline
// walls and extended onto the outline, cut the block (its outline and courtyards) into the faces of a planar
// arrangement; each face goes to the house covering most of it and each house's rings are read off.
#include "analysis/buildings/outline_block.h"
#include "analysis/buildings/run_records.h"

#include <cstdint>
#include <vector>

namespace zelt::buildings {

// A grid over the block as fine as the footprint grid, with a house per cell (-1 none). Vertex (i, j) lies at
// (x0 + i w, y0 + j w); cells are numbered row by row.
struct HouseGrid {
    std::int32_t columns = 0, rows = 0;
    double x0 = 0, y0 = 0, w = 0;
    std::vector<std::uint8_t> inside;
    std::vector<std::int32_t> label;

    std::int32_t at(std::int32_t i, std::int32_t j) const
    {
        return i < 0 || j < 0 || i >= columns || j >= rows ? -1 : label[std::size_t(j) * columns + i];
    }
};

// Per house its rings (outer counter-clockwise, holes clockwise), or an empty list when the cut fails.
std::vector<std::vector<Ring>> splitBlockIntoHouses(const std::vector<Footprint>& blockOutline, const HouseGrid& grid,
                                                    std::int32_t houses, const std::vector<double>& directions,
                                                    const BuildingParams& params, bool extend);

}  // namespace zelt::buildings
