#pragma once
// A road's edge where it meets another road: the mouth of a street often widens (kerb returns, a flared mouth),
// a bulge too short for the edge smoothing, which takes it for a stray pick and draws the edge straight across.
#include "analysis/roads/road_records.h"

#include <cstdint>
#include <vector>

namespace zelt::roads {

// At the stations within junctionReach of a junction (atJunction set), the smoothed half-widths follow the raw
// edge outward where the median of the raw edges of the station and its two neighbours lies wider than the
// smoothed one, by no more than a kerb return's few metres: the road widens there as the ground shows it.
// Elsewhere, where the raw edge lies inside, and on the side of a junction where the raw edge is still well wider
// at the first station beyond junctionReach (no mouth's widening, which fades within it), the smoothed profile
// stands.
void followJunctionWidening(const std::vector<double>& raw, const std::vector<std::uint8_t>& atJunction,
                            const Params& params, std::vector<double>& smooth);

}  // namespace zelt::roads
