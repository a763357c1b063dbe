#pragma once
// Filters that take points out of view without deleting them: a hidden point keeps its index, its x, y and z
// become NaN and its true position is kept in the filter's list beside the cloud. Putting points back empties
// the lists, so whatever happens to the points meanwhile (a delete sets NaN too) is never undone by a later
// refresh; hiding again recomputes the filters from the points as they are then.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "cloud/loaded_octree.h"

namespace zelt {

// Puts every point of both filters' lists back and empties the lists; true when any point came back.
bool restoreFilteredPoints(LoadedOctree& cloud);
// With the horizontal filter on and one normal per point: hides the points whose normal lies within the
// flatter-than angle of the vertical (tested on the quantised bytes). Returns how many it hid.
std::uint64_t hideHorizontalPoints(LoadedOctree& cloud);
// With a confidence threshold above 0 and one global confidence byte a point (0..250): hides the points not
// hidden yet whose byte lies below the threshold's share of 250. Returns the entries of the confidence list.
std::uint64_t hideLowConfidencePoints(LoadedOctree& cloud);
// Which analysis layer holds the global confidence.
inline constexpr std::size_t kGlobalConfidenceLayer = 2;
// A typical distance between neighbouring points: the median of the loaded nodes' positive spacings
// clamped to 0.002..2 m; 0.05 m when none is known.
double cloudSampleSpacing(const LoadedOctree& cloud);
// The radius normals are estimated within: `asked` when above 0, else three times the cloud's spacing; never
// under 0.01 m.
double normalSearchRadius(const LoadedOctree& cloud, double asked);
// Every point's x, y, z as float triples (hidden points as NaN), the input of the normal estimation.
std::vector<float> pointTriples(const LoadedOctree& cloud);
// Stores one normal a point from `estimated` (3 floats a point, any length and sign), facing the viewpoint
// (cloud frame) when one is given, else pointing up. Hidden (NaN) points and normals shorter than 1e-9 get none.
void storeEstimatedNormals(LoadedOctree& cloud, const std::vector<float>& estimated,
                           const std::optional<std::array<double, 3>>& viewpoint);

}  // namespace zelt
