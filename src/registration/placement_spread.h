#pragma once
// How closely the pairs of a solved block pin each station: every pair the solve used is a measurement of one
// station relative to another, known as closely as its own fit tells (pairFitSpread). Carried from the fixed
// stations through the graph, the measurements leave each station with a spread of its own; a turn measured near
// the fixed cloud moves every station beyond it by its lever, so far stations are pinned less well than near
// ones although each pair fits well. The spread is a one-sigma figure in metres at the station and in degrees.
#include <array>
#include <cstdint>
#include <vector>

namespace zelt {

struct SpreadEdge {
    std::int32_t a = -1, b = -1;  // station indices
    double metres = 0, degrees = 0;  // one sigma of the pair's measure
};

struct PlacementSpread {
    bool reached = false;  // joined to an anchor by the edges (an anchor itself is reached with spread 0)
    double metres = 0, degrees = 0;
};

// Per station: its spread relative to the anchors (the fixed stations, and the hubs the solve pinned), from the
// edges and the stations' places (scene coordinates). Levelled: each station turns about the vertical only.
// Edges naming a station outside the lists, or one station twice, are ignored.
std::vector<PlacementSpread> placementSpread(const std::vector<std::array<double, 3>>& stations,
                                             const std::vector<std::uint8_t>& anchor,
                                             const std::vector<SpreadEdge>& edges, bool levelled);

// A station is reported solved only when three sigmas of its spread stay within the tolerance below.
constexpr double kSpreadSigmas = 3;
constexpr double kSolvedWithinMetres = 0.02;
constexpr double kSolvedWithinDegrees = 0.2;

// True when the spread leaves the station's place unsure by more than the tolerance.
bool pinnedLooserThanSolved(const PlacementSpread& spread);

}  // namespace zelt
