#pragma once
// A traced ring into the outline drawn on BUILDINGS: simplified within bldSimplify, its walls squared onto the
// building's main direction when bldSquare is on, and cleaned of tiny edges, spikes and self-crossings.
#include "analysis/buildings/ring_geometry.h"
#include "analysis/buildings/run_records.h"
#include "analysis/buildings/trace_blocks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelt::buildings {

struct RoofModel;

// One outline of the run: counter-clockwise for a building, clockwise for a courtyard.
struct Footprint {
    Ring points;
    bool courtyard = false;
    std::int32_t owner = -1;  // a building: its own index in its list; a courtyard: its building's index
    double area = 0;          // magnitude of the ring's signed area
    double groundZ = 0;
    bool hasGround = false;

    // The footprint as a flat roof at the height, with the courtyards as holes (defined with the roof models).
    bool flatRoofModel(const std::vector<Ring>& courtyards, double height, RoofModel& model) const;
};

// Appends the block's footprint and its courtyards; counts the footprint.
void outlineBlock(const BuildingBlock& block, const BuildingParams& params, BuildingStats& stats,
                  std::vector<Footprint>& footprints);
// The outline of one ring; the block, when given, is the block a house was cut from (for the squaring).
Ring outlineRing(const Ring& ring, double mainDirection, const BuildingParams& params,
                 const BuildingBlock* block = nullptr);
// Douglas-Peucker on the closed ring: the indices kept, ascending (point 0 and the point farthest from it always).
std::vector<std::size_t> simplifyRing(const Ring& ring, double tolerance);
// In (-pi/4, pi/4]: walls at this angle or square to it are the building's main directions.
double mainDirection(const Ring& ring, const std::vector<std::size_t>& kept);
void cleanRing(Ring& ring);
void removeSelfCrossings(Ring& ring);
bool isSimpleRing(const Ring& ring);

}  // namespace zelt::buildings
