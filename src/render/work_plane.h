#pragma once
// Setting the shared work plane with the rules that keep its facing stable, and fitting it to the cloud.
#include <glm/vec3.hpp>

#include "render/screen_selection.h"

namespace zelt {

struct LoadedOctree;
class VrShared;

enum WorkPlaneMode : int { kPlaneFree = 0, kPlaneLevel = 1, kPlanePlumb = 2 };

// Stores the plane (cloud-relative). Unless keepAsGiven, the normal is made unit and faces like the active
// plane's when within about 26 degrees of it (either way), else up; a plane that is not level sets the heading.
// Returns whether a plane was active before.
bool setWorkPlane(VrShared& shared, const glm::vec3& origin, const glm::vec3& normal, bool keepAsGiven);

// Refits a plane to the points in a band around it, four rounds with the band halving (not below 1.5 cm). With
// searchRadius above 0 only the points that near the origin count, else a sample of the whole cloud; a band of 0
// or less is half the section thickness. False, with origin and normal unchanged, when a round has 49 points or
// fewer or no fit.
bool refinePlaneToPoints(VrShared& shared, const LoadedOctree& cloud, glm::vec3& origin, glm::vec3& normal,
                         float searchRadius, float band, bool resampled = false);

// The plane through the points within radius of the sample point (free, level or plumb). viewDirection: the
// camera's viewing direction in cloud coordinates, for a plumb plane over level ground. False (nothing set) when
// the points give no plane.
bool workPlaneFromPointsAround(VrShared& shared, const LoadedOctree& cloud, const glm::vec3& sample, float radius,
                               int mode, const PointSection& section, const glm::vec3& viewDirection,
                               bool resampled = false);

}  // namespace zelt
