#pragma once
// A road's edge where it meets another road: the mouth of a street often widens (kerb returns, a flared mouth),
// a bulge too short for the edge smoothing, which takes it for a stray pick and draws the edge straight across.
#include "analysis/roads/road_network.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zelt::roads {

// The street corners of the network: where a chain's line turns by more than 60 degrees at one point (two streets
// drawn on from each other; a road itself bends over a length, not at a point). Their stations are read as at a
// junction: the flat ground round the corner is the other street, and both streets' mouths widen there.
std::vector<std::array<double, 2>> streetCorners(const CentreNetwork& network);

// Sets marks[i] for every station within junctionReach of one of the points.
void markStationsNear(const std::vector<Station>& stations, const std::vector<std::array<double, 2>>& points,
                      const Params& params, std::vector<std::uint8_t>& marks);

// At the stations at a junction (atJunction set), the smoothed half-widths follow the raw edge outward where
// the median of the raw edges of the station and its two neighbours lies wider than the smoothed one, by no more
// than a kerb return's few metres: the road widens there as the ground shows it. Elsewhere, where the raw edge
// lies inside, and on the side of a junction where the raw edge is still well wider at the last station within
// its reach or the first beyond (no mouth's widening, which fades within it), the smoothed profile stands.
void followJunctionWidening(const std::vector<double>& raw, const std::vector<std::uint8_t>& atJunction,
                            const Params& params, std::vector<double>& smooth);

}  // namespace zelt::roads
