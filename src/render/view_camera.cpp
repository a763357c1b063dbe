/*
 * Turns a view's camera settings, the selected cloud and the VR poses into one frame's matrices
 * and depth range. buildCameraFrame drives the rest in a fixed order: base matrix, headset poses,
 * first framing, headset following, the view's own camera, hide cube, depth cut, projection; later
 * steps read what earlier ones settled. Framing and following write into the CameraSettings and so
 * carry over to the next frame, while the other results are returned by value. The phone window or
 * the explicit tile camera replaces view, projection and eye at the end. Nothing is remembered
 * here between calls.
 */
#include "render/view_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "cloud/loaded_octree.h"

namespace zelt {

namespace {

constexpr float kHalfPi = 1.57079632679f;

// Drops w without dividing by it, so m must be affine; a projection matrix would give wrong
// points.
glm::vec3 transformPoint(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// Bits 0, 1 and 2 of the index pick the maximum in x, y and z: corner 5 (binary 101) is (mx.x,
// mn.y, mx.z). followCube numbers its corners the same way.
std::array<glm::vec3, 8> boxCorners(const glm::vec3& mn, const glm::vec3& mx)
{
    std::array<glm::vec3, 8> c;
    for (int i = 0; i < 8; ++i)
        c[std::size_t(i)] = {(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
    return c;
}

// The box is in the base's source frame and the centre in its target frame, so corners are
// transformed before they are measured.
float largestCornerDistance(const glm::vec3& mn, const glm::vec3& mx, const glm::mat4& base, const glm::vec3& centre)
{
    float r = 0.0f;
    for (const glm::vec3& c : boxCorners(mn, mx)) r = std::max(r, glm::distance(transformPoint(base, c), centre));
    return r;
}

// Orbit direction from the centre to the eye.
glm::vec3 orbitDirection(float yaw, float pitch)
{
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

// Vulkan's clip space has y pointing down. The whole y row is negated, not only [1][1]: an off-axis frustum
// carries its vertical shift in [2][1], which must turn with it.
glm::mat4 flipY(glm::mat4 p)
{
    for (int c = 0; c < 4; ++c) p[c][1] = -p[c][1];
    return p;
}

}  // namespace

glm::vec3 directionFromYaw(float yaw) { return {std::cos(yaw), 0.0f, -std::sin(yaw)}; }

// Perpendicular to orbitDirection at every yaw and pitch. At pitch 0 it is (0, 1, 0); at a quarter
// turn up, with yaw 0, it is (0, 0, -1).
glm::vec3 directionFromYawPitch(float yaw, float pitch)
{
    return {-std::sin(yaw) * std::sin(pitch), std::cos(pitch), -std::cos(yaw) * std::sin(pitch)};
}

glm::vec3 viewDirection(float yaw, float pitch) { return glm::normalize(orbitDirection(yaw, pitch)); }

// The shortcut holds only for a unit q. A quarter turn about z, q = (0, 0, 0.707, 0.707), takes
// (1, 0, 0) to (1, 0, 0) + 2 * (-0.5, 0.5, 0) = (0, 1, 0).
glm::vec3 rotateByQuaternion(const glm::vec4& q, const glm::vec3& v)
{
    const glm::vec3 qv(q);
    return v + 2.0f * glm::cross(qv, glm::cross(qv, v) + q.w * v);
}

glm::mat4 cloudBaseMatrix(const float centre[3])
{
    // The translation applies first, so the turn is about the cloud's centre; a point (x, y, z)
    // relative to it becomes (x, z, -y).
    const glm::mat4 rx = glm::rotate(glm::mat4(1.0f), -kHalfPi, glm::vec3(1, 0, 0));
    return rx * glm::translate(glm::mat4(1.0f), -glm::vec3(centre[0], centre[1], centre[2]));
}

bool frameFromPoints(const std::vector<OctPoint>& points, const glm::mat4& base, Framing& out)
{
    const std::size_t n = points.size();
    // 20,000,000 points give a step of 2, so 10,000,000 are read. The box can then miss an extreme
    // point that was stepped over.
    const std::size_t step = n >= 16777216u ? (n >> 23) : 1;
    glm::vec3 mn(std::numeric_limits<float>::max()), mx(-std::numeric_limits<float>::max());
    bool any = false;
    for (std::size_t i = 0; i < n; i += step) {
        const OctPoint& p = points[i];
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) continue;
        mn = glm::min(mn, glm::vec3(p.x, p.y, p.z));
        mx = glm::max(mx, glm::vec3(p.x, p.y, p.z));
        any = true;
    }
    // With no usable point, mn and mx still hold their inverted start values, so out is left
    // untouched and the caller falls back to the box.
    if (!any) return false;
    out.centre = transformPoint(base, (mn + mx) * 0.5f);
    out.radius = largestCornerDistance(mn, mx, base, out.centre);
    return true;
}

Framing frameFromBox(const float boundsMin[3], const float boundsMax[3], const float centre[3],
                     const glm::mat4& base)
{
    Framing f;
    // The radius is measured from the given centre, not the box's middle, so an off-centre box
    // gets a larger one. With a base built from the same centre, this point is the render-space
    // origin.
    f.centre = transformPoint(base, glm::vec3(centre[0], centre[1], centre[2]));
    f.radius = largestCornerDistance(glm::vec3(boundsMin[0], boundsMin[1], boundsMin[2]),
                                     glm::vec3(boundsMax[0], boundsMax[1], boundsMax[2]), base, f.centre);
    return f;
}

void applyFraming(CameraSettings& cam, const Framing& f)
{
    cam.orbitCentre = f.centre;
    // A radius of 10 gives distance 22, where the perspective view shows 22 * 0.466 = 10.3 to
    // either side of the centre vertically. The floors keep a single-point cloud from putting the
    // eye on the centre or stopping the fly speed.
    cam.orbitDistance = std::max(2.2f * f.radius, 0.3f);
    cam.flySpeed = std::max(0.6f * f.radius, 0.3f);
    cam.framed = true;
}

void frameBox(CameraSettings& cam, const glm::mat4& model, const glm::vec3& boxMin, const glm::vec3& boxMax)
{
    Framing f;
    f.centre = transformPoint(model, 0.5f * (boxMin + boxMax));
    f.radius = std::max(0.3f, largestCornerDistance(boxMin, boxMax, model, f.centre));
    applyFraming(cam, f);
}

void frameSelectionAt(CameraSettings& cam, const glm::vec3& centre, float radius)
{
    cam.orbitCentre = centre;
    // A radius of 1 gives 2.4; radii up to 0.125 end at 0.3.
    cam.orbitDistance = std::max(2.4f * std::max(radius, 0.05f), 0.3f);
    cam.framed = true;
}

void frameFirstView(CameraSettings& cam, const LoadedOctree& cloud, bool hasPointEdits, const glm::mat4& base)
{
    // Keeps a camera that was already framed or moved by the user from being reset on later
    // frames; applyFraming sets the flag.
    if (cam.framed) return;
    Framing f;
    if (!hasPointEdits || !frameFromPoints(cloud.points, base, f))
        f = frameFromBox(cloud.boundsMin, cloud.boundsMax, cloud.centre, base);
    applyFraming(cam, f);
}

void followHeadsetPose(CameraSettings& cam, bool active, const glm::mat4& headsetRender)
{
    if (!active) {
        // Only the roll is reset when following stops; centre, yaw and pitch stay where the
        // headset left them.
        cam.roll = 0.0f;
        return;
    }
    const glm::mat3 r(headsetRender);
    cam.orbitCentre = glm::vec3(headsetRender[3]);
    // The eye orbits behind the headset, so the direction from centre to eye is the reverse of the
    // gaze. The next two lines invert orbitDirection: a headset facing -z has back (0, 0, 1),
    // hence yaw 0 and pitch 0.
    const glm::vec3 back = glm::normalize(-(r * glm::vec3(0, 0, -1)));
    if (cam.followYaw) cam.yaw = std::atan2(back.x, back.z);
    // Rounding can push a normalized component just past 1, where asin returns NaN; the inner
    // clamp prevents that.
    if (cam.followPitch) cam.pitch = std::clamp(std::asin(std::clamp(back.y, -1.0f, 1.0f)), -kHalfPi, kHalfPi);
    if (!cam.followRoll) {
        cam.roll = 0.0f;
        return;
    }
    const glm::vec3 f = -back;
    // World up with its part along the gaze removed is the up of a level head. The roll is the
    // angle from it to the headset's real up, positive about the gaze, which is the axis
    // cameraView turns up around.
    glm::vec3 u = glm::vec3(0, 1, 0) - f * f.y;
    const glm::vec3 up = r * glm::vec3(0, 1, 0);
    const float len = glm::length(u);
    if (len > 1e-4f) {  // looking straight up or down leaves the roll unmeasurable: keep it
        u /= len;
        cam.roll = std::atan2(glm::dot(up, glm::cross(f, u)), glm::dot(up, u));
    }
}

CameraView cameraView(const CameraSettings& cam)
{
    CameraView v;
    // Free-fly reads yaw and pitch as the gaze itself, while in orbit the camera looks against
    // that direction. Roll is not used here.
    if (cam.freeFly) {
        v.eye = cam.freeFlyEye;
        v.view = glm::lookAtRH(v.eye, v.eye + viewDirection(cam.yaw, cam.pitch), glm::vec3(0, 1, 0));
        return v;
    }
    const glm::vec3 d = orbitDirection(cam.yaw, cam.pitch);
    v.eye = cam.orbitCentre + d * cam.orbitDistance;
    // This up stays at right angles to d, so the look-at is still defined straight down, where
    // world up would be parallel to the gaze.
    glm::vec3 up = directionFromYawPitch(cam.yaw, cam.pitch);
    if (cam.roll != 0.0f) up = glm::angleAxis(cam.roll, -glm::normalize(d)) * up;
    v.view = glm::lookAtRH(v.eye, cam.orbitCentre, up);
    return v;
}

FollowCube followCube(const glm::vec3& headsetCloud, const glm::vec3& eyeCloud, float cubeAngleDegrees,
                      const glm::mat4& base)
{
    FollowCube cube;
    const glm::vec3 v = eyeCloud - headsetCloud;
    const float len = glm::length(v);
    // Headset and eye at the same place give no diagonal to build on; the cube is returned with
    // valid false and half edge 0.
    if (len <= 1e-4f) return cube;
    // The cube is centred on the eye and its half diagonal, h * sqrt(3), equals the distance to
    // the headset. Corner 0 therefore lands on the headset and corner 7 equally far beyond the
    // eye.
    const float h = len / std::sqrt(3.0f);
    const glm::vec3 d = v / len;
    glm::vec3 c = glm::cross(glm::vec3(0, 0, 1), d);
    // When d runs along z the cross product vanishes and could not be normalized; the x axis then
    // serves as reference.
    if (glm::dot(c, c) < 1e-8f) c = glm::cross(glm::vec3(1, 0, 0), d);
    const glm::vec3 u = glm::normalize(c);
    const float a = glm::radians(cubeAngleDegrees);
    // Turns the reference u about the diagonal by the cube angle, which spins the cube while its
    // two diagonal corners stay put.
    const glm::vec3 w = std::cos(a) * u + std::sin(a) * glm::cross(d, u);
    // Cube axes to the frame (d, w, d x w): the diagonal lands on d and (1, -1, 0)/sqrt(2) on w.
    const glm::vec3 s1 = glm::vec3(1, 1, 1) / std::sqrt(3.0f);
    const glm::vec3 s2 = glm::vec3(1, -1, 0) / std::sqrt(2.0f);
    const glm::mat3 from(s1, s2, glm::cross(s1, s2));
    const glm::mat3 to(d, w, glm::cross(d, w));
    // Both frames are orthonormal and right-handed, so the transpose of from is its inverse and
    // the product is a pure rotation that quat_cast can read.
    const glm::quat q = glm::normalize(glm::quat_cast(to * glm::transpose(from)));
    cube.cubeQ = glm::vec4(q.x, q.y, q.z, q.w);
    cube.cubeC = glm::vec4(eyeCloud, h);
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
        cube.corners[std::size_t(i)] = transformPoint(base, eyeCloud + rotateByQuaternion(cube.cubeQ, corner));
    }
    cube.valid = true;
    return cube;
}

DepthCut depthCut(int mode, float amount, const glm::mat4& viewBase, const std::vector<OctPoint>& points,
                  const float boundsMin[3], const float boundsMax[3])
{
    DepthCut cut;
    // Written as a negation so that a NaN amount also returns here, with nearest and furthest left
    // at 0.
    if (!(amount > 0.0f)) return cut;
    // glm indexes column first, so [c][2] over the four columns is the row that yields view z; one
    // dot product a point replaces a full transform.
    const glm::vec4 zRow(viewBase[0][2], viewBase[1][2], viewBase[2][2], viewBase[3][2]);
    auto viewZ = [&](float x, float y, float z) { return glm::dot(zRow, glm::vec4(x, y, z, 1.0f)); };
    float nearest = -std::numeric_limits<float>::max(), furthest = std::numeric_limits<float>::max();
    // 1,000,000 points give a step of 5. Below 400,000 every point is read.
    std::size_t step = points.size() / 200000;
    if (step < 2) step = 1;
    for (std::size_t i = 0; i < points.size(); i += step) {
        const OctPoint& p = points[i];
        if (std::isnan(p.x)) continue;
        const float z = viewZ(p.x, p.y, p.z);
        nearest = std::max(nearest, z);
        furthest = std::min(furthest, z);
    }
    // Also taken when all points were NaN or share one depth; the box corners then supply the
    // range.
    if (points.empty() || nearest <= furthest) {
        nearest = -std::numeric_limits<float>::max();
        furthest = std::numeric_limits<float>::max();
        for (const glm::vec3& c : boxCorners(glm::vec3(boundsMin[0], boundsMin[1], boundsMin[2]),
                                             glm::vec3(boundsMax[0], boundsMax[1], boundsMax[2]))) {
            const float z = viewZ(c.x, c.y, c.z);
            nearest = std::max(nearest, z);
            furthest = std::min(furthest, z);
        }
    }
    cut.nearest = nearest;
    cut.furthest = furthest;
    if (furthest < nearest) {
        const float depth = nearest - furthest;
        // View z is negative ahead of the eye. With nearest -5, furthest -25 and 25 percent, 5 is
        // cut off and cutZ is -10, a near plane at 10. In metres the cut stops at 99.9 percent of
        // the depth, so a sliver of the cloud remains.
        const float amountCut = mode == 0 ? amount * 0.01f * depth : std::min(depth * 0.999f, amount);
        cut.active = true;
        cut.cutZ = nearest - amountCut;
    }
    return cut;
}

CameraProjection cameraProjection(const CameraSettings& cam, float aspect, const DepthCut& cut, float reach)
{
    CameraProjection p;
    p.orthographic = cam.orthographic;
    const float depth = std::max(kPerspectiveFar, reach);
    if (cam.orthographic) {
        const float half = std::max(cam.orbitDistance * 0.42f, 0.001f);
        // The perspective distance that would show the same height: orbit distance 10 gives half
        // 4.2 and 4.2 / 0.466 = 9.0.
        p.orthoEquivalentDistance = half / kTanHalfFov;
        // An orthographic near plane may be negative, so without a cut the range runs from -depth
        // to +depth and points behind the eye stay visible.
        p.nearPlane = cut.active ? -cut.cutZ : -depth;
        p.farPlane = p.nearPlane + 2.0f * depth;
        p.projection = flipY(glm::orthoRH_ZO(-aspect * half, aspect * half, -half, half, p.nearPlane, p.farPlane));
        return p;
    }
    // Grows with the orbit distance to spare depth precision: distance 10 gives 0.04, below 5 it
    // is 0.02, above 1000 it is 4.
    p.nearPlane = cam.freeFly ? 0.02f : std::clamp(cam.orbitDistance * 0.004f, 0.02f, 4.0f);
    // A cut at or behind the eye would make the plane zero or negative, which a perspective
    // projection cannot take.
    if (cut.active) p.nearPlane = std::max(-cut.cutZ, 0.02f);
    p.farPlane = depth;
    p.projection = flipY(glm::perspectiveRH_ZO(kViewFovY, aspect, p.nearPlane, p.farPlane));
    return p;
}

bool phoneWindowApplies(const CameraSettings& cam)
{
    return cam.phoneWindowEnabled && cam.phoneWindowActive && !cam.orthographic && !cam.freeFly && !cam.orthoTile;
}

PhoneWindow phoneWindow(const CameraSettings& cam, float aspect, float nearPlane, float farPlane)
{
    const glm::vec3 r = directionFromYaw(cam.yaw);
    const glm::vec3 u = directionFromYawPitch(cam.yaw, cam.pitch);
    const glm::vec3 d = orbitDirection(cam.yaw, cam.pitch);
    const glm::vec3 o = cam.phoneEyeOffset;
    PhoneWindow w;
    w.eye = cam.orbitCentre + d * cam.orbitDistance + o.x * r + o.y * u + o.z * d;
    // The matrix holds the camera's axes and position in render space; its inverse takes render
    // space to the camera.
    w.view = glm::inverse(glm::mat4(glm::vec4(r, 0), glm::vec4(u, 0), glm::vec4(d, 0), glm::vec4(w.eye, 1)));
    const float t = kTanHalfFov * cam.orbitDistance;
    // Scales the window, which stands at the orbit centre with half height t, down to the near
    // plane. With no offset the edges are plus and minus kTanHalfFov * nearPlane, as in the normal
    // view; moving the eye right shifts both side edges left. The 5 percent floor keeps the scale
    // finite when the offset reaches the window.
    const float s = nearPlane / std::max(cam.orbitDistance + o.z, 0.05f * cam.orbitDistance);
    w.projection = flipY(glm::frustumRH_ZO((-o.x - t * aspect) * s, (t * aspect - o.x) * s, (-t - o.y) * s,
                                           (t - o.y) * s, nearPlane, farPlane));
    return w;
}

CameraFrame buildCameraFrame(CameraSettings& cam, const LoadedOctree* cloud, bool hasPointEdits,
                             const VrPoses& poses, float aspect)
{
    CameraFrame f;
    if (cloud) f.base = cloudBaseMatrix(cloud->centre);

    // Undoes the tracking space to reach the cloud's frame, then goes on to render space, so
    // headset and controllers share the frame of the orbit centre.
    const glm::mat4 fromTracking = f.base * glm::inverse(poses.trackingSpace);
    f.vrRunning = poses.running;
    f.headsetValid = poses.headsetValid;
    f.leftValid = poses.leftValid;
    f.rightValid = poses.rightValid;
    f.headset = fromTracking * poses.headset;
    f.left = fromTracking * poses.left;
    f.right = fromTracking * poses.right;
    f.vrExtra = poses.extra;

    if (cloud && !cam.framed) frameFirstView(cam, *cloud, hasPointEdits, f.base);

    const bool following = cam.followHeadset && poses.running && poses.headsetValid;
    // Runs after the first framing so that a live headset overrides the framed centre, and before
    // cameraView, which reads the result. It is called when not following too, to clear the roll.
    followHeadsetPose(cam, following, f.headset);

    const CameraView own = cameraView(cam);
    f.view = own.view;
    f.eye = own.eye;

    if (following) {
        // The cube is kept in the cloud's frame, so headset and eye go back through the base; only
        // its corners return to render space.
        const glm::mat4 toCloud = glm::inverse(f.base);
        f.cube = followCube(transformPoint(toCloud, glm::vec3(f.headset[3])), transformPoint(toCloud, own.eye),
                            cam.cubeAngle, f.base);
    }

    const float amount = cam.depthCutMode == 0 ? cam.depthCutPercent : cam.depthCutMetres;
    if (cloud) f.cut = depthCut(cam.depthCutMode, amount, own.view * f.base, cloud->points, cloud->boundsMin,
                                cloud->boundsMax);
    f.cutMeasured = cloud && amount > 0.0f;

    // A site wider than the fixed far plane is framed beyond it: the depth range follows the cloud out.
    float reach = 0.0f;
    if (cloud) {
        const Framing whole = frameFromBox(cloud->boundsMin, cloud->boundsMax, cloud->centre, f.base);
        // Distance to the centre plus the radius bounds every corner of the box. A radius of
        // 10,000 framed from 22,000 away gives 32,000, well past 8000.
        reach = glm::distance(own.eye, whole.centre) + whole.radius;
    }
    const CameraProjection proj = cameraProjection(cam, aspect, f.cut, reach);
    f.projection = proj.projection;
    f.nearPlane = proj.nearPlane;
    f.farPlane = proj.farPlane;
    f.orthographic = proj.orthographic;
    f.orthoEquivalentDistance = proj.orthoEquivalentDistance;

    if (phoneWindowApplies(cam)) {
        const PhoneWindow w = phoneWindow(cam, aspect, proj.nearPlane, proj.farPlane);
        f.view = w.view;
        f.projection = w.projection;
        f.eye = w.eye;
    }
    // phoneWindowApplies refuses tiles, so at most one of the two replacements runs. Near and far
    // planes, cut and cube still come from the view's own camera.
    if (cam.orthoTile) {
        f.view = cam.explicitView;
        f.projection = cam.explicitProjection;
        f.eye = cam.explicitEye;
    }
    f.viewProjection = f.projection * f.view;
    f.mvp = f.viewProjection * f.base;
    return f;
}

}  // namespace zelt
