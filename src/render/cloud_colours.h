#pragma once
// How a cloud's GPU copy is coloured: its own colours, or by height when it has none.
#include <cstddef>

namespace zelt {

struct LoadedOctree;
struct OctPoint;

// Whether any point of the cloud has a colour other than black (stops at the first one).
bool hasOwnColours(const LoadedOctree& cloud);
// Colours points by height through the jet ramp, low to high over [zLow, zHigh]; intensities are kept.
void colourByHeight(OctPoint* points, std::size_t count, float zLow, float zHigh);

}  // namespace zelt
