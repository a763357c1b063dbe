#pragma once
// The camera of a desktop 3D view frame: the cloud base matrix, the first framing of a cloud, the follow-headset
// mode, the view matrix of the orbit and free-fly cameras, the depth cut, the projections (Vulkan clip space:
// y down, depth 0..1), the phone window and the explicit camera of the orthophoto tiles, and the cube of points
// hidden around a live headset. Pure functions over plain inputs; the view keeps the settings.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "cloud/octree/octree_format.h"

namespace zelt {

struct LoadedOctree;

inline constexpr float kViewFovY = 0.87266463f;         // 50 degrees
inline constexpr float kTanHalfFov = 0.46630767f;       // tan 25 degrees
inline constexpr float kPerspectiveFar = 8000.0f;

// The camera settings of one view.
struct CameraSettings {
    glm::vec3 orbitCentre{0.0f};  // render space
    float orbitDistance = 10.0f;
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    bool freeFly = false;
    glm::vec3 freeFlyEye{0.0f};
    bool orthographic = false;
    float flySpeed = 1.0f;
    int depthCutMode = 0;  // 0 percent, 1 metres
    float depthCutPercent = 0.0f, depthCutMetres = 0.0f;
    bool followHeadset = false, followYaw = true, followPitch = true, followRoll = false;
    float cubeAngle = 60.0f;  // degrees
    bool phoneWindowEnabled = true, phoneWindowActive = false;
    glm::vec3 phoneEyeOffset{0.0f};
    bool orthoTile = false;  // the explicit camera replaces the view's own
    glm::mat4 explicitView{1.0f}, explicitProjection{1.0f};
    glm::vec3 explicitEye{0.0f};
    bool framed = false;
};

// The copy of the shared VR poses a frame works from.
struct VrPoses {
    bool running = false;
    glm::mat4 trackingSpace{1.0f}, headset{1.0f}, left{1.0f}, right{1.0f};
    glm::vec4 extra{0.0f};
    bool headsetValid = false, leftValid = false, rightValid = false;
};

// The orbit camera's right vector (cos a, 0, -sin a).
glm::vec3 directionFromYaw(float yaw);
// The orbit camera's up vector.
glm::vec3 directionFromYawPitch(float yaw, float pitch);
// From the orbit centre to the eye in orbit, the look direction in free-fly.
glm::vec3 viewDirection(float yaw, float pitch);
// v rotated by the unit quaternion q = (x, y, z, w).
glm::vec3 rotateByQuaternion(const glm::vec4& q, const glm::vec3& v);

// Octree-relative coordinates (Z up) to the view's Y-up render space: Rx(-90 degrees) x T(-centre).
glm::mat4 cloudBaseMatrix(const float centre[3]);

struct Framing {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};
// From the cloud's non-NaN points (every (n >> 23)-th one from 16,777,216 points on); false when none is left.
bool frameFromPoints(const std::vector<OctPoint>& points, const glm::mat4& base, Framing& out);
// From the cloud's bounding box, centred on its centre offset.
Framing frameFromBox(const float boundsMin[3], const float boundsMax[3], const float centre[3],
                     const glm::mat4& base);
// Orbit distance and fly speed for a framing; sets the framed flag.
void applyFraming(CameraSettings& cam, const Framing& f);
// Fits the orbit to a box given in the model's frame (points relative to the current cloud's origin): r is the
// largest corner distance from its centre, at least 0.3; distance 2.2 r and fly speed 0.6 r, each at least 0.3.
void frameBox(CameraSettings& cam, const glm::mat4& model, const glm::vec3& boxMin, const glm::vec3& boxMax);
// Aims the orbit at a selection (centre and radius in render space, the radius at least 0.05): distance 2.4 r,
// at least 0.3; the fly speed is kept.
void frameSelectionAt(CameraSettings& cam, const glm::vec3& centre, float radius);
// The first framing of a view (nothing when it is already framed): from the points when the view holds point
// edits and that works, else from the box.
void frameFirstView(CameraSettings& cam, const LoadedOctree& cloud, bool hasPointEdits, const glm::mat4& base);

// Ties the orbit to the headset (given in render space) while the mode is on and the headset is live.
void followHeadsetPose(CameraSettings& cam, bool active, const glm::mat4& headsetRender);

struct CameraView {
    glm::mat4 view{1.0f};
    glm::vec3 eye{0.0f};
};
CameraView cameraView(const CameraSettings& cam);

// The cube of points hidden around the headset, in the selected cloud's frame.
struct FollowCube {
    glm::vec4 cubeQ{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 cubeC{0.0f};  // centre and half edge; 0 when off
    std::array<glm::vec3, 8> corners{};  // render space
    bool valid = false;
};
FollowCube followCube(const glm::vec3& headsetCloud, const glm::vec3& eyeCloud, float cubeAngleDegrees,
                      const glm::mat4& base);

struct DepthCut {
    float nearest = 0.0f, furthest = 0.0f;  // view-space z of the cloud (nearest the largest)
    float cutZ = 0.0f;
    bool active = false;
};
// `viewBase` is view x B; `amount` the percent (mode 0) or metres (mode 1).
DepthCut depthCut(int mode, float amount, const glm::mat4& viewBase, const std::vector<OctPoint>& points,
                  const float boundsMin[3], const float boundsMax[3]);

struct CameraProjection {
    glm::mat4 projection{1.0f};
    float nearPlane = 0.0f, farPlane = 0.0f;
    bool orthographic = false;
    float orthoEquivalentDistance = 0.0f;  // 0 in perspective
};
// `reach` is how far from the eye the selected cloud's far side can lie: the far plane (and the orthographic
// depth range either side of the eye) stays at 8000 while that covers it and stretches to `reach` beyond.
CameraProjection cameraProjection(const CameraSettings& cam, float aspect, const DepthCut& cut, float reach = 0.0f);

bool phoneWindowApplies(const CameraSettings& cam);
// The phone's off-axis window onto the orbit: view, projection (y down) and eye.
struct PhoneWindow {
    glm::mat4 view{1.0f}, projection{1.0f};
    glm::vec3 eye{0.0f};
};
PhoneWindow phoneWindow(const CameraSettings& cam, float aspect, float nearPlane, float farPlane);

// Everything the frame's camera step hands on.
struct CameraFrame {
    glm::mat4 base{1.0f}, view{1.0f}, projection{1.0f}, viewProjection{1.0f}, mvp{1.0f};
    glm::vec3 eye{0.0f};
    float nearPlane = 0.0f, farPlane = 0.0f;
    bool orthographic = false;
    float orthoEquivalentDistance = 0.0f;
    DepthCut cut;
    bool cutMeasured = false;  // the readout holds nearest and furthest only with an amount above 0
    FollowCube cube;
    // VR overlays in render space.
    bool vrRunning = false, headsetValid = false, leftValid = false, rightValid = false;
    glm::mat4 headset{1.0f}, left{1.0f}, right{1.0f};
    glm::vec4 vrExtra{0.0f};
};

// One frame's camera: updates the settings the frame owns (framing, follow mode) and returns the matrices.
// `cloud` may be null (no selected cloud: identity base, no framing, no cut).
CameraFrame buildCameraFrame(CameraSettings& cam, const LoadedOctree* cloud, bool hasPointEdits,
                             const VrPoses& poses, float aspect);

}  // namespace zelt
