/*
 * Turns directions, picked points and cursor positions into camera angles, orbit centres and guide
 * segments. lookAlong is the shared base: setOrbitPivot uses it in free flight and lookAtWorkPlane
 * uses it to face the plane. For a pick, pivotCandidates gathers points and
 * nearestSurfaceCandidate returns the index of one of them. The work plane state is copied under
 * two mutexes taken one after the other, never nested.
 */
#include "app/common/camera_ops.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "scene/vr_shared.h"

namespace zelt {

namespace {

constexpr float kHalfPi = 1.57079632679f;

}  // namespace

void lookAlong(CameraSettings& camera, const glm::vec3& direction, const glm::vec3* reference)
{
    const float length = glm::length(direction);
    // Written as a negated comparison so that a NaN length is turned away too, leaving the camera
    // untouched.
    if (!(length > 1e-9f)) return;
    const glm::vec3 d = direction / length;
    camera.pitch = std::clamp(std::asin(std::clamp(d.y, -1.0f, 1.0f)), -kHalfPi, kHalfPi);
    // Near the vertical the horizontal part is too small to give a steady heading, so yaw comes
    // from the reference or stays as it was.
    if (std::hypot(d.x, d.z) > 1e-4f) {
        camera.yaw = std::atan2(d.x, d.z);
    } else if (reference && std::hypot(reference->x, reference->z) > 1e-6f) {
        // The camera's right vector (cos yaw, 0, -sin yaw) along the reference.
        camera.yaw = std::atan2(-reference->z, reference->x);
    }
}

void setOrbitPivot(CameraSettings& camera, const glm::vec3& eye, const glm::vec3& pivot)
{
    const glm::vec3 offset = eye - pivot;
    const float length = glm::length(offset);
    // An orthographic camera outside free flight skips both branches and keeps its orbit distance;
    // only its centre moves.
    if (camera.freeFly) {
        // First person: the orbit is rebuilt round the point from where the eye is.
        camera.orbitDistance = std::max(length, 0.05f);
        if (length > 1e-9f) lookAlong(camera, offset / length, nullptr);
    } else if (!camera.orthographic) {
        // Depth along the view axis, not straight distance: an offset of (3, 0, 4) seen along (0,
        // 0, 1) gives 4, not 5. A pivot behind the eye or within 5 cm of its plane falls back to
        // the straight distance.
        const float depth = glm::dot(viewDirection(camera.yaw, camera.pitch), offset);
        camera.orbitDistance = std::max(depth > 0.05f ? depth : length, 0.05f);
    }
    camera.orbitCentre = pivot;
}

bool lookAtWorkPlane(CameraSettings& camera, const glm::mat4& base, VrShared& shared)
{
    if (!shared.workPlaneOn.load()) return false;
    glm::vec3 normal, origin;
    {
        std::lock_guard lock(shared.workPlaneMutex);
        normal = {shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]};
        origin = {shared.workPlaneOrigin[0], shared.workPlaneOrigin[1], shared.workPlaneOrigin[2]};
    }
    if (!(glm::length(normal) >= 1e-6f)) return false;
    glm::vec3 xAxis(1.0f, 0.0f, 0.0f);
    {
        std::lock_guard lock(shared.workPlanesMutex);
        const int active = shared.activePlane;
        if (active >= 0 && std::size_t(active) < shared.workPlanes.size()) {
            const auto& f = shared.workPlanes[std::size_t(active)].frame;
            xAxis = glm::vec3(float(f[0]), float(f[1]), float(f[2]));
        }
    }
    // The 3x3 part leaves out the translation, which must not act on directions; the plane's
    // origin below is a point and goes through the full matrix.
    const glm::mat3 turn(base);
    const glm::vec3 d = glm::normalize(turn * normal);
    glm::vec3 reference = turn * xAxis;
    if (!(glm::length(reference) >= 1e-6f)) reference = {1.0f, 0.0f, 0.0f};
    camera.freeFly = false;
    lookAlong(camera, d, &reference);
    camera.orbitCentre = glm::vec3(base * glm::vec4(origin, 1.0f));
    return true;
}

int nearestSurfaceCandidate(const std::vector<PivotCandidate>& candidates)
{
    if (candidates.empty()) return -1;
    float nearest = candidates[0].eyeDistance;
    for (const PivotCandidate& c : candidates) nearest = std::min(nearest, c.eyeDistance);
    // The 2 % takes over from the 5 cm beyond 2.5 m. With eye distances 10, 10.1 and 14 and screen
    // values 9, 4 and 1, the reach is 10.2, so the third is out and index 1 wins.
    const float reach = nearest + std::max(0.05f, 0.02f * nearest);
    int best = -1;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].eyeDistance <= reach &&
            (best < 0 || candidates[i].screenDistance2 < candidates[std::size_t(best)].screenDistance2))
            best = int(i);
    return best;
}

std::vector<PivotCandidate> pivotCandidates(std::size_t clouds, const std::vector<float>& apertures,
                                            const std::function<bool(std::size_t, float, PivotCandidate&)>& nearest)
{
    std::vector<PivotCandidate> found;
    for (float aperture : apertures) {
        for (std::size_t c = 0; c < clouds; ++c) {
            PivotCandidate candidate;
            if (nearest(c, aperture, candidate)) found.push_back(candidate);
        }
        // Stops only after every cloud was asked at this aperture, so the clouds compete on equal
        // terms and later apertures are tried only when nothing was found.
        if (!found.empty()) break;
    }
    return found;
}

bool castGuideSegment(const glm::mat4& viewProjection, float x, float y, float width, float height, float radius,
                      glm::vec3& from, glm::vec3& to)
{
    if (!(width >= 1.0f) || !(height >= 1.0f)) return false;
    const glm::mat4 inverse = glm::inverse(viewProjection);
    const float nx = 2.0f * x / width - 1.0f, ny = 2.0f * y / height - 1.0f;
    const glm::vec4 n = inverse * glm::vec4(nx, ny, 0.0f, 1.0f), f = inverse * glm::vec4(nx, ny, 1.0f, 1.0f);
    if (n.w == 0.0f || f.w == 0.0f) return false;
    const glm::vec3 origin = glm::vec3(n) / n.w, far = glm::vec3(f) / f.w;
    const float length = glm::length(far - origin);
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    const glm::vec3 direction = (far - origin) / length;
    // With a unit direction and the sphere centred on zero, the closest approach is at t = -b.
    // From (0, 0, 10) along (0, 0, -1) with radius 2, b is -10 and d is 4, so the ray crosses at t
    // = 8 and t = 12.
    const float b = glm::dot(origin, direction);
    const float d = b * b - (glm::dot(origin, origin) - radius * radius);
    float nearT = -b - radius, farT = -b + radius;
    if (d > 0.0f) {
        nearT = -b - std::sqrt(d);
        farT = -b + std::sqrt(d);
    }
    // Clamped before the test below, so a sphere wholly behind the start leaves farT short of
    // nearT and the call fails.
    nearT = std::max(0.05f, nearT);
    // Nothing of the sphere lies ahead: no guide to lay down.
    if (!(farT > nearT + 1e-6f)) return false;
    from = origin + nearT * direction;
    to = origin + farT * direction;
    return true;
}

}  // namespace zelt
