#pragma once
// A kerbed street's edge where the kerb is hidden. Street-tree crowns and parked cars stand over the carriageway
// beside the kerb, and an airborne survey sees no road there: the edge search ends the road where they begin. The
// kerb keeps its line along the street, and the points of the stations round such a place show it: the road's
// level up to a line, a kerb's height beyond it. Where nothing a station saw says the road ends before that line,
// the edge lies at it.
#include "analysis/roads/ground_grid.h"

#include <cstdint>
#include <vector>

namespace zelt::roads {

// What one side of a station shows of a kerb.
struct KerbProfile {
    // The cells the side's samples fall in, each once: the offset of its centre along the side's normal, its
    // lowest point over the road's plane, and whether that point is of the road's surface (cells without a point
    // left out).
    std::vector<float> offset, height;
    std::vector<std::uint8_t> roadSurface;
    // Per sample: hidden, no ground seen (none, or a crown or something standing over it); level, the road's surface
    // at the road's level, by the cell's own lowest point or, the cell holding none, by the ground smoothed from its
    // neighbours staying below a kerb's height.
    std::vector<std::uint8_t> hidden, level;
};

// One side (sign +1 left, -1 right) of a station: the samples from `from` on (the ones before lie on a raised
// strip), the road's level there and its surface's intensity (NaN when unknown: then any surface is the road's).
// Heights are over the road's plane, tilted by its cross fall as the ground at the road's level shows it.
KerbProfile kerbProfile(const HeightGrid& grid, const Station& station, int sign, int samples, int from, double level,
                        double surface, const Params& params);

// One side's raw half-widths (metres), the edge samples chosen, the verdicts (costs[station][sample], 0 road) and the
// stations' profiles. Per station, the kerb line of the stations within half the smoothing's window: the innermost
// offset beyond which their cells stand a kerb's height (2 x edgeRise .. maxAbove) over the road for a metre (a kerb
// and its footway; a bank rises on), where they lie at the road's level and are of its surface inward of it. A station whose half-width falls short of the line's last
// road sample takes the centre of that sample, as a station that sees the kerb has it, where every sample from its
// edge to there is road or hidden, or, within half a metre of the line, level (the kerb smeared into the sparse cells
// before it), and what hides the road reaches to within a metre of the line (a car parked at the kerb, a crown over
// it; not an island or a wall with a carriageway beyond it). Half-widths elsewhere are returned as given.
std::vector<double> carryKerbLine(const std::vector<double>& raw, const std::vector<int>& edge,
                                  const std::vector<std::vector<double>>& costs, const std::vector<KerbProfile>& profiles,
                                  const Params& params);

}  // namespace zelt::roads
