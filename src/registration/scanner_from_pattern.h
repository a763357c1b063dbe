#pragma once
// Where a scanner stood, read from the pattern of its own points when the file records no station. A scanner
// steps its beam by fixed angles in azimuth and elevation, so seen from where it stood each point's nearest
// neighbour lies one step away along one of the two axes; seen from anywhere else the steps grow uneven and the
// pairs turn oblique. The floor station the pair finder estimates is the start: the scanner stands above it.
#include <array>
#include <cstddef>
#include <vector>

namespace zelt {

// Pairs of neighbouring points of a cloud, as two lists of x, y, z triples.
struct NeighbourPairs {
    std::vector<float> first, second;
    std::size_t size() const { return first.size() / 3; }
};

// About `target` points spread over the cloud (x, y, z triples, NaN x skipped), each paired with its nearest
// neighbour in the whole cloud and with the nearest one across that direction, both within `reach` metres;
// points without a neighbour are left out.
NeighbourPairs nearestNeighbourPairs(const std::vector<float>& xyz, std::size_t target, double reach);

// The pairs whose first point lies at least 0.3 m from `viewpoint` and within 60 degrees of level from it: nearer
// and steeper, the azimuth of a step is not read reliably.
NeighbourPairs pairsInView(const NeighbourPairs& pairs, const std::array<double, 3>& viewpoint);

// How far the pairs are from a scan grid seen from `viewpoint`: the median obliqueness of the pairs (the smaller
// of their azimuth and elevation steps over the larger, 0 on the grid) plus the spread of the larger step (the
// median absolute deviation of its logarithm, 0 when every step is alike). A negative score for fewer than
// 200 pairs.
double scanGridMisfit(const NeighbourPairs& pairs, const std::array<double, 3>& viewpoint);

// The scanner of a cloud (x, y, z triples) from its own point pattern: the viewpoint of least grid misfit, looked
// for from 1 m around and 0.5 m below to 3.5 m above `floorStation` down to a millimetre. False when the cloud
// gives too few pairs to read, or when its points keep no scan grid that any viewpoint fits.
bool scannerFromPointPattern(const std::vector<float>& xyz, const std::array<double, 3>& floorStation,
                             std::array<double, 3>& out);

}  // namespace zelt
