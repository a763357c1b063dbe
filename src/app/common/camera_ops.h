#pragma once
// Aiming the 3D view's camera: the eye turned along a direction, the orbit pivot moved onto a point (the orbit
// keeps its angles and, in a perspective view, takes the point's depth as its distance), the camera turned to
// face the work plane, and the double-click pick of the nearest surface among the cloud points found under the
// cursor.
#include <cstddef>
#include <functional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "render/view_camera.h"

namespace zelt {

class VrShared;

// Yaw and pitch so that the eye lies along `direction` from the orbit centre; pitch stops at +-90 degrees. Straight
// up or down the heading follows `reference` (camera right along it) when given, else it stays.
void lookAlong(CameraSettings& camera, const glm::vec3& direction, const glm::vec3* reference);
// The orbit pivot at a render-space point, seen from the eye of the last frame.
void setOrbitPivot(CameraSettings& camera, const glm::vec3& eye, const glm::vec3& pivot);

// Looks straight at the live work plane from the side its normal faces, its X axis as the heading of a level
// plane; `base` maps cloud-relative coordinates into render space. False (camera untouched) with no active plane.
bool lookAtWorkPlane(CameraSettings& camera, const glm::mat4& base, VrShared& shared);

struct PivotCandidate {
    glm::vec3 relative{0.0f};   // cloud-relative
    float eyeDistance = 0.0f;
    float screenDistance2 = 0.0f;
};
// The candidate on the nearest surface: among those within max(0.05, 2 %) of the nearest eye distance, the one
// nearest the cursor on screen (the first among equals); -1 for none.
int nearestSurfaceCandidate(const std::vector<PivotCandidate>& candidates);

// The guide cast through the cursor (view pixels), in render space: along the ray unprojected at depths 0 and 1,
// across the sphere of `radius` round the render-space origin, or, for a ray that misses it, a piece as long as
// its diameter round the ray's closest approach to the centre; it starts no nearer than 5 cm along the ray.
// False (nothing cast) when the view has no size or the sphere lies behind the eye.
bool castGuideSegment(const glm::mat4& viewProjection, float x, float y, float width, float height, float radius,
                      glm::vec3& from, glm::vec3& to);

// What a double-click may pivot on: the apertures tried in turn until one finds anything, and within it each
// cloud's nearest visible point, asked of `nearest(cloud, aperture, out)` for clouds 0 .. clouds - 1.
std::vector<PivotCandidate> pivotCandidates(std::size_t clouds, const std::vector<float>& apertures,
                                            const std::function<bool(std::size_t, float, PivotCandidate&)>& nearest);

}  // namespace zelt
