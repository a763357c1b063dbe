#pragma once
// A scan seen from above: where it has walls, which way they face and how high its floor lies, on a square grid
// centred on the station (or the sample's mean).
#include <array>
#include <vector>

#include "registration/block_records.h"
#include "registration/search_params.h"

namespace zelt {

// Fills `map`; a scan with fewer than 100 sampled points leaves n 0 and no walls.
void buildWallMap(const std::vector<float>& xyz, const std::array<double, 3>& station, const SearchParams& params,
                  WallMap& map);
// The n x n grid `values` (and `flags` when given) turned counter-clockwise by angleDeg about the map centre,
// nearest cell; cells whose source lies outside the grid become 0.
void rotateWallMap(const WallMap& map, const std::vector<float>& values, const std::vector<std::uint8_t>* flags,
                   double angleDeg, std::vector<float>& outValues, std::vector<std::uint8_t>* outFlags);

}  // namespace zelt
