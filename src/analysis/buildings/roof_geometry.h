#pragma once
// One attempt at a roof model's geometry from the partition graph: chains between two faces whose planes cross
// along them become straight roof lines, other chains between faces simplified steps, outline chains follow the
// footprint's rings exactly, vertices move to where the lines meet or onto the ring, and every region's loops
// become roof-face rings over shared corners.
#include "analysis/buildings/outline_rings.h"
#include "analysis/buildings/roof_graph.h"

#include <cstdint>
#include <vector>

namespace zelt::buildings {

// What failed attempts changed: pinned vertices keep their grid node (or the nearest ring point); a chain with
// noLine is never straightened; weight scales its simplification (0: every node kept).
struct RoofAttemptFlags {
    std::vector<std::uint8_t> pinned;  // per vertex
    std::vector<std::uint8_t> noLine;  // per chain
    std::vector<double> weight;        // per chain
};

// The inputs an attempt reads besides the graph: the footprint's local rings (outline first) and their outline
// rings, and the run's parameters.
struct RoofFitInput {
    const std::vector<Ring>* rings = nullptr;
    const std::vector<OutlineRing>* outlines = nullptr;
    const BuildingParams* params = nullptr;
    double x0 = 0, y0 = 0;  // the roof grid's origin: the model's origin
};

// Per model corner the vertex and the chain that own it (-1 none), for the retry rule.
struct RoofCornerOwners {
    std::vector<std::int32_t> vertex, chain;
};

// True when the scratch model holds at least one face; the graph's chains and vertices carry the geometry.
bool buildRoofFaces(RoofGraph& graph, const RoofFitInput& input, const RoofAttemptFlags& flags, RoofModel& scratch,
                    RoofCornerOwners& owners);

// Douglas-Peucker on an open polyline (fewer than 3 points come back unchanged): the points kept, or their
// indices in ascending order.
std::vector<Point2> simplifyPolyline(const std::vector<Point2>& points, double tolerance);
std::vector<std::size_t> simplifyPolylineKept(const std::vector<Point2>& points, double tolerance);

// Even-odd over every edge of every ring.
bool insideRings(const std::vector<Ring>& rings, Point2 p);

}  // namespace zelt::buildings
