#pragma once
// Sweeping flat surfaces into the point selection: the points within a slab around a plane, kept only where they
// join the island of occupied cells (in the plane's own 2D grid) that holds the plane's origin, so a coplanar
// wall beyond a gap stays out; and the click that fits the plane at a cloud point and makes it the work plane.
#include <glm/vec3.hpp>

namespace zelt {

struct LoadedOctree;
class VrShared;

struct AutoPlaneSettings {
    float islandCell = 0.1f;      // "Island cell", metres
    float ignoreEdgeCm = 0.0f;    // "Ignore edge", centimetres eroded off the island's border
};

// Selects (Subtract: unselects) the slab points of the island around the origin; Intersect adds. Returns whether
// the selection was touched (a zero normal, an empty slab or no seed within four cells leave it alone).
bool selectPlaneIsland(VrShared& shared, const LoadedOctree& cloud, glm::vec3 normal, const glm::vec3& origin,
                       float islandCell, float thickness, int mode, float edgeTrim);

// A click at a cloud point (cloud-relative): the plane fitted in the sample sphere and refined there becomes the
// work plane, then its island is selected with the slab of the section thickness. False when no plane fits.
bool autoPlaneSelect(VrShared& shared, const LoadedOctree& cloud, const glm::vec3& clicked, int mode,
                     const AutoPlaneSettings& settings, bool resampled);

}  // namespace zelt
