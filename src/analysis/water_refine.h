#pragma once
// Shore refinement: where the scanner could not see the shore (under a crown over the water, along bushes and
// reeds standing in it, at a canopy's or the scan's edge) the traced line follows what was seen instead. These
// passes redraw such stretches as a draughtsman would -- straight across a crown, straight under standing
// vegetation, a smooth curve across a low-confidence stretch between sure shore -- each redrawn segment with the
// confidence -1. The water only grows: a redrawn stretch never cuts water off, and what a crown line takes in
// becomes water cells of the grid.
#include "analysis/water_grid.h"
#include "analysis/water_params.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zelt::water {

// The cells whose centres lie inside a polygon (even-odd, closed from its last vertex back to the first).
struct PolygonCells {
    const double& y0;
    const double& c;
    const int& rows;
    const double& x0;
    const int& columns;

    // What a crown line would take in: the line's level, the canopy clearance, and the cells found.
    struct TakeIn {
        double level = 0, clearance = 0;
        std::vector<std::size_t> cells;
        std::uint64_t counted = 0, bad = 0;
    };

    // Adds 1 to count for each cell inside whose byte in the layer is not 0.
    void countSet(const std::vector<std::array<double, 3>>& polygon, const std::vector<std::uint8_t>& layer,
                  std::uint64_t& count) const;
    // Sorts each cell inside that is not water yet: taken in, or counted bad.
    void crownTakeIn(const std::vector<std::array<double, 3>>& polygon, const WaterRun& run, TakeIn& take) const;

    template <class Visit>
    void forEachInside(const std::vector<std::array<double, 3>>& polygon, Visit visit) const;
};

// The crown pass on one line and its vegetation flags (one per segment, kept in step).
void straightenCrowns(WaterRun& run, ShoreLine& line, std::vector<std::uint8_t>& vegFlags);

// Whether a new curve in place of an old stretch cuts off at most half a square metre of water per metre of the
// stretch's chord (half a square metre at least).
bool curveKeepsWater(const WaterRun& run, const std::vector<std::array<double, 3>>& oldStretch,
                     const std::vector<std::array<double, 3>>& curve);

// The three passes on one traced line, in order: crowns, vegetation, low confidence.
void refineShore(WaterRun& run, ShoreLine& line, std::vector<std::uint8_t>& vegFlags);

}  // namespace zelt::water
