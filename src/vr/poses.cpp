// Poses, pointer and locomotion of one rendered frame. Locomotion only ever multiplies onto navTransform from
// the left; stageFromCloud = navTransform x scale(cloudScale) x cloudToWorld is rebuilt every frame.
#include "vr/poses.h"

#include "scene/vr_shared.h"
#include "vr/xr_layer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace zelt {
namespace {

constexpr float kPi = 3.14159265f;

glm::vec3 toGlm(const XrVector3f& v) { return {v.x, v.y, v.z}; }
// glm's quaternion constructor takes w first, while XrQuaternionf stores it last.
glm::quat toGlm(const XrQuaternionf& q) { return glm::quat(q.w, q.x, q.y, q.z); }

glm::mat4 translate(const glm::vec3& t) { return glm::translate(glm::mat4(1), t); }
glm::mat4 rotateY(float radians) { return glm::rotate(glm::mat4(1), radians, glm::vec3(0, 1, 0)); }

// Rotates the world about a point: navTransform = T(p) R T(-p) navTransform.
void turnAbout(VrSession& s, const glm::vec3& p, const glm::mat4& rotation)
{
    s.navTransform = translate(p) * rotation * translate(-p) * s.navTransform;
}

// An inactive action or a failed call reads as 0, so callers see a released trigger rather than an
// error.
float readFloat(VrSession& s, XrAction action, int hand)
{
    auto info = xrRecord<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    info.action = action;
    info.subactionPath = s.handPaths[std::size_t(hand)];
    auto state = xrRecord<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
    if (xrLayer::xrGetActionStateFloat(s.xrSession, &info, &state) != XR_SUCCESS || !state.isActive) return 0;
    return state.currentState;
}

bool readHandButton(VrSession& s, XrAction action, int hand)
{
    auto info = xrRecord<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    info.action = action;
    info.subactionPath = s.handPaths[std::size_t(hand)];
    auto state = xrRecord<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
    return xrLayer::xrGetActionStateBoolean(s.xrSession, &info, &state) == XR_SUCCESS && state.isActive &&
           state.currentState;
}

// Keeps the kind within the four entries of the per-controller settings arrays.
int kindIndex(const VrSession& s) { return std::clamp(int(s.controllerKind), 0, 3); }

// Both x bounds come first here, unlike VrPanelButton, which goes corner by corner.
struct Rect {
    float x0, x1, y0, y1;
};
// In the wrist panel's own units, before its 0.62 scale: SNAP is 0.116 wide here and about 0.072 m
// on the wrist. The row number is the button index that wristButtonAt returns, so reordering rows
// renumbers the buttons.
constexpr Rect kWristButtons[] = {
    {-0.006f, 0.11f, -0.014f, 0.026f},     // SNAP
    {-0.118f, -0.062f, -0.072f, -0.03f},   // DESEL
    {-0.058f, -0.002f, -0.072f, -0.03f},   // CONT
    {0.002f, 0.058f, -0.072f, -0.03f},     // ORTH
    {0.062f, 0.118f, -0.072f, -0.03f},     // PLAN
    {-0.118f, -0.002f, -0.122f, -0.084f},  // UNDO
    {0.002f, 0.118f, -0.122f, -0.084f},    // REDO
};

}  // namespace

// Beyond the dead zone the stick passes unscaled, so the output jumps at the edge: with 0.2,
// (0.15, 0.1) has length 0.18 and gives zero, while (0.2, 0.1) comes through unchanged.
glm::vec2 applyStickDeadzone(float deadzone, float x, float y)
{
    return std::sqrt(x * x + y * y) < deadzone ? glm::vec2(0) : glm::vec2(x, y);
}

// With accel 2, holding for 1.5 s gives 4 and the cap of 8 is reached at 3.5 s. A negative accel
// counts as 0, so movement does not slow down.
float moveMultiplier(float holdSeconds, float accel)
{
    return std::min(1.0f + holdSeconds * std::max(accel, 0.0f), 8.0f);
}

void showToast(VrSession& s, const std::string& text, double seconds)
{
    s.hudToast = text;
    s.hudToastUntil = s.now + seconds;
}

void vrHapticPulse(VrSession& s, int hand, float amplitude, float seconds)
{
    if (hand < 0 || hand > 1 || s.xrSession == XR_NULL_HANDLE) return;
    auto vibration = xrRecord<XrHapticVibration>(XR_TYPE_HAPTIC_VIBRATION);
    // OpenXR durations are in nanoseconds: 0.04 s becomes 40,000,000.
    vibration.duration = XrDuration(double(seconds) * 1e9);
    vibration.frequency = XR_FREQUENCY_UNSPECIFIED;
    vibration.amplitude = std::clamp(amplitude, 0.0f, 1.0f);
    auto info = xrRecord<XrHapticActionInfo>(XR_TYPE_HAPTIC_ACTION_INFO);
    info.action = s.actions.haptic;
    info.subactionPath = s.handPaths[std::size_t(hand)];
    xrLayer::xrApplyHapticFeedback(s.xrSession, &info, reinterpret_cast<const XrHapticBaseHeader*>(&vibration));
}

// The head position is the mean of the eye positions, but the orientation is that of view 0 alone.
// With no located views the head falls back to the origin, looking along -z.
void setHead(VrSession& s, const XrView* views, std::uint32_t count)
{
    glm::vec3 sum(0);
    for (std::uint32_t i = 0; i < count; ++i) sum += toGlm(views[i].pose.position);
    s.headPos = count ? sum / float(count) : glm::vec3(0);
    s.headOrient = count ? toGlm(views[0].pose.orientation) : glm::quat(1, 0, 0, 0);
    s.headForward = s.headOrient * glm::vec3(0, 0, -1);
    s.headUp = s.headOrient * glm::vec3(0, 1, 0);
    glm::vec3 flat(s.headForward.x, 0, s.headForward.z);
    // Looking straight up or down leaves almost no horizontal part; it then stays near zero
    // instead of being normalised, so stick movement along it fades out rather than dividing by
    // zero.
    if (glm::length(flat) > 1e-4f) flat = glm::normalize(flat);
    s.headForwardFlat = flat;
    s.headRightFlat = glm::vec3(-flat.z, 0, flat.x);
}

// Moves the world instead of the user, so translations carry the opposite sign of the stick. Needs
// setHead to have run this frame, because it uses the flat head directions and turns about
// headPos.
void locomote(VrSession& s, const VrShared& shared)
{
    const glm::vec2 left = s.leftStickXY, right = s.rightStickXY;
    // With the hand menu open the sticks resize instead of moving: the left changes the point size
    // by up to 10 per second, the right scales exponentially, so a full second multiplies by
    // e^1.5, about 4.5. The new frameScale reaches navTransform through scaleAboutHead.
    if (s.handMenuOpen) {
        s.framePointSize = std::clamp(s.framePointSize + s.dt * 10.0f * left.y, 1.0f, 24.0f);
        s.frameScale = std::clamp(s.frameScale * std::exp(s.dt * 1.5f * right.y), s.sessionScaleMin, s.sessionScaleMax);
        s.stickHoldTime = 0;
        return;
    }
    // Turning alone (right.x) does not build up hold time, so it does not speed up later movement.
    if (left.x != 0 || left.y != 0 || right.y != 0)
        s.stickHoldTime += s.dt;
    else
        s.stickHoldTime = 0;
    const float multiplier = moveMultiplier(s.stickHoldTime, shared.moveAccel.load());
    const float speed = std::clamp(shared.vrMoveSpeed.load(), 0.05f, 25.0f);
    glm::vec3 m = -(s.headForwardFlat * left.y + s.headRightFlat * left.x) * (s.dt * multiplier * speed);
    m.y -= s.dt * multiplier * right.y * speed * 2.0f / 3.0f;
    const float angle = s.dt * right.x * 1.2f;
    // Read from the right: the world turns about the head first, then shifts, so turning does not
    // swing the user around the stage origin.
    s.navTransform = translate(m) * translate(s.headPos) * rotateY(angle) * translate(-s.headPos) * s.navTransform;
}

void navigateFromMirror(VrSession& s, const VrShared& shared)
{
    const float yaw = shared.mirrorNavYaw.load(), pitch = shared.mirrorNavPitch.load();
    if (shared.mirrorNavOn.load()) {
        const float speed = std::max(shared.mirrorNavSpeed.load(), 0.0f);
        glm::vec3 m =
            -(s.headForwardFlat * shared.mirrorNavForward.load() + s.headRightFlat * shared.mirrorNavRight.load()) *
            (s.dt * 1.5f * speed);
        m.y -= shared.mirrorNavUp.load() * s.dt * speed;
        // Pitch is applied after yaw, about the head's current horizontal right axis.
        const auto turn = [&s](float y, float p) { return glm::rotate(glm::mat4(1), p, s.headRightFlat) * rotateY(y); };
        // The mirror's angles are absolute, so what is applied is the change since the previous
        // frame: undo the previous turn, then apply the new one. With unchanged angles the product
        // is the identity.
        const glm::mat4 change = turn(yaw, pitch) * glm::inverse(turn(s.mirrorPrevYaw, s.mirrorPrevPitch));
        s.navTransform = translate(m) * translate(s.headPos) * change * translate(-s.headPos) * s.navTransform;
    }
    // Stored even while mirror navigation is off, so switching it on does not apply the angles
    // gathered meanwhile as one jump.
    s.mirrorPrevYaw = yaw;
    s.mirrorPrevPitch = pitch;
}

// Levels the world about the head: the tilt is removed, while the stage point at the head stays
// where it is. Requests are found by comparing counters, so several made between two frames cause
// one recentre.
bool recenterIfAsked(VrSession& s, const VrShared& shared)
{
    const std::uint64_t count = shared.recenterRequests.load();
    if (!s.recenterPending && count == s.lastRecenterCount) return false;
    s.lastRecenterCount = count;
    s.recenterPending = false;
    glm::vec3 up(s.navTransform[1]);
    if (glm::length(up) > 1e-6f) {
        up = glm::normalize(up);
        glm::vec3 axis = glm::cross(up, glm::vec3(0, 1, 0));
        if (glm::length(axis) > 1e-5f) {
            // The cross product's length is the sine of the tilt and up.y its cosine, so atan2
            // gives the angle without the precision loss acos has near zero.
            const float angle = std::atan2(glm::length(axis), std::clamp(up.y, -1.0f, 1.0f));
            turnAbout(s, s.headPos, glm::rotate(glm::mat4(1), angle, glm::normalize(axis)));
        }
    }
    vrHapticPulse(s, 1, 0.5f, 0.04f);
    showToast(s, "Recentered", 1.2);
    return true;
}

// navTransform does not contain the scale, so a scale change alone would grow the cloud about
// navTransform's origin. Moving the translation to k t + (1 - k) head keeps the point at the head
// fixed: with k = 2, t.z = -4 and head.z = 1 the new t.z is -9, and the point at 1, formerly 5
// from t, is now 10 from it, again at 1.
void scaleAboutHead(VrSession& s)
{
    const float k = s.frameScale / std::max(1e-9f, s.prevScale);
    if (std::abs(k - 1.0f) > 1e-6f) {
        const glm::vec3 t(s.navTransform[3]);
        s.navTransform[3] = glm::vec4(k * t + (1.0f - k) * s.headPos, 1.0f);
    }
    s.prevScale = s.frameScale;
}

// Replaces the pose by the mean of its last n samples, the current one included. The tilt is
// applied before the sample is stored, so a changed tilt also blends in over n frames.
void smoothHand(VrSession& s, int hand, glm::vec3& position, glm::quat& orientation, const VrShared& shared)
{
    const float tilt = shared.ctrlRayTilt[std::size_t(kindIndex(s))].load();
    // A positive tilt turns the hand's -z ray downwards, since the angle about x is negated.
    if (tilt != 0) orientation = orientation * glm::angleAxis(-tilt * kPi / 180.0f, glm::vec3(1, 0, 0));
    auto& positions = s.posHistory[std::size_t(hand)];
    auto& rotations = s.rotHistory[std::size_t(hand)];
    // Dropping the history here means that smoothing, once switched on again, does not blend in
    // old poses.
    if (!shared.smoothMotion.load()) {
        positions.clear();
        rotations.clear();
        return;
    }
    const std::size_t n = std::size_t(std::clamp(int(shared.smoothSamples.load()), 1, 32));
    positions.push_back(position);
    rotations.push_back(orientation);
    while (positions.size() > n) positions.erase(positions.begin());
    while (rotations.size() > n) rotations.erase(rotations.begin());
    glm::vec3 mean(0);
    for (const glm::vec3& p : positions) mean += p;
    position = mean / float(positions.size());
    const glm::quat newest = rotations.back();
    glm::quat sum(0, 0, 0, 0);
    // q and -q are the same rotation, so samples are flipped to the newest one's side; otherwise
    // they could cancel out. Every term then has a non-negative dot product with the newest, so
    // the sum cannot become zero before normalising.
    for (const glm::quat& q : rotations) sum += glm::dot(q, newest) < 0 ? -q : q;
    orientation = glm::normalize(sum);
}

glm::mat4 wristHudPlacement(const glm::mat4& leftHand, const VrShared& shared, int controllerKind)
{
    const std::size_t k = std::size_t(std::clamp(controllerKind, 0, 3));
    // The offset and tilt are in the hand's own frame, where forward is -z, hence the negated
    // ctrlHudFwd. The scale stands innermost, so it shrinks the panel but not its offset.
    return leftHand * translate({0, shared.ctrlHudUp[k].load(), -shared.ctrlHudFwd[k].load()}) *
           glm::rotate(glm::mat4(1), shared.ctrlHudTilt[k].load() * kPi / 180.0f, glm::vec3(1, 0, 0)) *
           glm::scale(glm::mat4(1), glm::vec3(0.62f));
}

int wristButtonAt(float x, float y)
{
    int found = -1;
    for (int i = 0; i < int(std::size(kWristButtons)); ++i) {
        const Rect& r = kWristButtons[i];
        if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) found = i;
    }
    return found;
}

// Intersects the ray with the endless plane of the frame, from either side; the caller checks the
// panel's edges. `local` is in the frame's unscaled units and is left untouched on false.
bool rayOnPanel(const glm::mat4& frame, const glm::vec3& origin, const glm::vec3& direction, glm::vec2& local)
{
    const glm::vec3 centre(frame[3]);
    // The frame may be scaled, as the wrist panel's is, so its z axis needs normalising.
    const glm::vec3 normal = glm::normalize(glm::vec3(frame[2]));
    const float facing = glm::dot(direction, normal);
    if (std::abs(facing) <= 1e-5f) return false;
    const float t = glm::dot(centre - origin, normal) / facing;
    if (t <= 0) return false;
    const glm::vec4 hit = glm::inverse(frame) * glm::vec4(origin + t * direction, 1.0f);
    local = glm::vec2(hit.x, hit.y);
    return true;
}

// Carries the world with both hands, and toggles the cloud's visibility when the left click is
// released without a grab. Runs once per frame, as it compares with the previous frame's hands and
// click.
void twoHandGrab(VrSession& s, bool leftHeld, bool rightHeld, VrShared& shared)
{
    if (leftHeld && rightHeld) {
        const glm::vec3 l(s.handPose[0][3]), r(s.handPose[1][3]);
        const glm::vec3 mid = (l + r) * 0.5f;
        const float d = glm::length(r - l);
        glm::vec3 dir(r.x - l.x, 0, r.z - l.z);
        dir = glm::length(dir) > 1e-5f ? glm::normalize(dir) : glm::vec3(1, 0, 0);
        // The first frame of a grab just records the hands, so the world does not jump when the
        // second hand closes.
        if (s.grabActive) {
            s.navTransform = translate(mid - s.grabMid) * s.navTransform;
            // The signed angle about y from the old hand direction to the new one; height
            // differences between the hands do not tilt the world because both directions are
            // horizontal.
            turnAbout(s, mid, rotateY(std::atan2(glm::cross(s.grabDir, dir).y, glm::dot(s.grabDir, dir))));
            // The scale follows the ratio of hand distances from frame to frame: moving from 0.4 m
            // to 0.5 m apart at scale 2 gives 2.5, so k is 1.25.
            const float scale =
                std::clamp(std::max(d, 1e-4f) / s.grabDist * s.frameScale, s.sessionScaleMin, s.sessionScaleMax);
            const float k = scale / std::max(1e-9f, s.frameScale);
            if (std::abs(k - 1.0f) > 1e-6f) {
                const glm::vec3 t(s.navTransform[3]);
                s.navTransform[3] = glm::vec4(k * t + (1.0f - k) * mid, 1.0f);
            }
            // prevScale is set too, because this change has already been applied about the hands'
            // midpoint; otherwise scaleAboutHead would compensate for it again about the head.
            s.frameScale = s.prevScale = scale;
            shared.cloudScale.store(scale);
        } else {
            s.grabActive = true;
        }
        s.grabMid = mid;
        s.grabDist = std::max(d, 1e-4f);
        s.grabDir = dir;
    } else {
        s.grabActive = false;
    }
    // Once the right hand joins during a left click, the flag holds until a new left press without
    // the right, so letting go of the right hand first still does not count as a plain click.
    if (leftHeld) {
        if (rightHeld)
            s.grabDuringClick = true;
        else if (!s.leftClickPrev)
            s.grabDuringClick = false;
    }
    if (!leftHeld && s.leftClickPrev && !s.grabDuringClick) {
        shared.cloudVisible.store(shared.cloudVisible.load() ? 0 : 1);
        vrHapticPulse(s, 0, 0.4f, 0.03f);
    }
    s.leftClickPrev = leftHeld;
}

// The order matters: head, sticks and scale settle navTransform, then stageFromCloud is built from
// it, and the hand poses and hover tests follow. The grab comes last, so its change to
// navTransform shows in the next frame's stageFromCloud.
void updatePosesAndLocomotion(VrSession& s, std::uint32_t locatedViews)
{
    VrShared& shared = *s.shared;
    setHead(s, s.views.data(), locatedViews);
    const bool rightTrigger = readFloat(s, s.actions.trigger, 1) > 0.6f;
    if (shared.ptSelMode.load() && shared.ptSelTool.load() == 0 && rightTrigger && !s.handMenuOpen && !s.radialOpen &&
        std::abs(s.leftStickXY.y) > 0.15f) {
        // Growth is proportional to the radius: at 0.5 with a full stick and dt 0.01 it becomes
        // 0.508. The stick is then zeroed so that the same push does not also move the user.
        shared.ptSelRadius.store(
            std::clamp(shared.ptSelRadius.load() * (1 + s.dt * s.leftStickXY.y * 1.6f), 0.02f, 2.0f));
        s.leftStickXY = glm::vec2(0);
    }
    // wristButtonHover and grabActive are still the previous frame's values here; both are updated
    // further down.
    if (rightTrigger && !s.handMenuOpen && !s.radialOpen && s.wristButtonHover < 0 && !s.grabActive) {
        s.pointerReach = std::clamp(s.pointerReach + s.dt * s.rightStickXY.y * 2.0f, 0.0f, 20.0f);
        s.rightStickXY = glm::vec2(0);
    }
    locomote(s, shared);
    navigateFromMirror(s, shared);
    recenterIfAsked(s, shared);
    // Must follow locomote, which may change frameScale, and precede stageFromCloud, which
    // combines the new scale with the corrected translation.
    scaleAboutHead(s);
    shared.pointSize.store(s.framePointSize);
    shared.cloudScale.store(s.frameScale);
    if (s.frameCounter % 450 == 0)
        std::printf("[diag] fps~%.0f  HEAD pos(%.3f, %.3f, %.3f)  posValid=%d\n", s.dt > 0 ? 1.0 / s.dt : 0.0,
                    s.headPos.x, s.headPos.y, s.headPos.z,
                    (s.viewStateFlags & XR_VIEW_STATE_POSITION_TRACKED_BIT) ? 1 : 0);
    s.stageFromCloud = s.navTransform * glm::scale(glm::mat4(1), glm::vec3(s.frameScale)) * s.cloudToWorld;

    const XrSpaceLocationFlags valid = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
    for (int hand = 0; hand < 2; ++hand) {
        const std::size_t h = std::size_t(hand);
        s.handPose[h] = glm::mat4(1);
        auto grip = xrRecord<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
        s.handValid[h] =
            xrLayer::xrLocateSpace(s.gripSpaces[h], s.localSpace, s.predictedDisplayTime, &grip) == XR_SUCCESS &&
            (grip.locationFlags & valid) == valid;
        if (!s.handValid[h]) {
            // Clearing the history keeps poses from before a tracking loss out of the mean once
            // the hand returns.
            s.posHistory[h].clear();
            s.rotHistory[h].clear();
            continue;
        }
        glm::vec3 position = toGlm(grip.pose.position);
        glm::quat orientation = toGlm(grip.pose.orientation);
        auto aim = xrRecord<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
        // For kind 3 the orientation comes from the aim space while the position stays that of the
        // grip; if the aim has no valid orientation, the grip's is kept.
        if (s.controllerKind == 3 &&
            xrLayer::xrLocateSpace(s.aimSpaces[h], s.localSpace, s.predictedDisplayTime, &aim) == XR_SUCCESS &&
            (aim.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT))
            orientation = toGlm(aim.pose.orientation);
        smoothHand(s, hand, position, orientation, shared);
        s.handPose[h] = translate(position) * glm::mat4_cast(orientation);
    }
    const glm::mat4 headPose = translate(s.headPos) * glm::mat4_cast(s.headOrient);
    {
        // One lock covers the whole set, so a reader holding the mutex sees matrices and valid
        // flags of the same frame.
        std::lock_guard lock(shared.vrPoseMutex);
        shared.vrStageFromCloud = s.stageFromCloud;
        shared.vrHeadPose = headPose;
        shared.vrLeftHandPose = s.handPose[0];
        shared.vrRightHandPose = s.handPose[1];
        shared.vrPosesValid = 1;
        shared.vrLeftValid = s.handValid[0] ? 1 : 0;
        shared.vrRightValid = s.handValid[1] ? 1 : 0;
        if (locatedViews > 0) {
            const XrFovf& fov = s.views[0].fov;
            shared.vrEyeFov = {fov.angleLeft, fov.angleRight, fov.angleUp, fov.angleDown};
        }
    }
    publishWorkPlane(s);
    shared.vrPlanePublished.store(1);

    s.pointerPose = s.handValid[1] ? s.handPose[1] : glm::mat4(1);
    const glm::mat4 cloudFromStage = glm::inverse(s.stageFromCloud);
    for (int hand = 0; hand < 2; ++hand) {
        const std::size_t h = std::size_t(hand);
        if (!s.handValid[h]) continue;
        glm::vec3 tip(s.handPose[h][3]);
        // The reach pushes the right tip out along the ray and moves pointerPose with it; handPose
        // itself stays at the hand.
        if (hand == 1 && s.pointerReach > 0) {
            tip += s.pointerReach * glm::normalize(-glm::vec3(s.handPose[h][2]));
            s.pointerPose[3] = glm::vec4(tip, 1.0f);
        }
        // Despite its name this is in the cloud's own coordinates, before cloudToWorld. A hand
        // without a valid pose keeps its last tip.
        s.tipWorld[h] = glm::vec3(cloudFromStage * glm::vec4(tip, 1.0f));
    }

    s.wristButtonHover = -1;
    // Starts at the hand and not at the extended pointer, so a long reach cannot put the ray's
    // origin behind a panel.
    const glm::vec3 rayOrigin(s.handPose[1][3]);
    const glm::vec3 rayDir = glm::normalize(-glm::vec3(s.handPose[1][2]));
    if (s.handValid[0] && s.handValid[1] && !s.radialOpen && !s.handMenuOpen && shared.hudVisible.load()) {
        s.wristHud = wristHudPlacement(s.handPose[0], shared, s.controllerKind);
        glm::vec2 local;
        if (rayOnPanel(s.wristHud, rayOrigin, rayDir, local)) s.wristButtonHover = wristButtonAt(local.x, local.y);
    }
    s.guidePanelCloseHover = false;
    if (s.guidePanelOpen && s.handValid[1]) {
        const glm::mat4 panel =
            translate(s.headPos + 0.7f * s.headForward + 0.02f * s.headUp) * glm::mat4_cast(s.headOrient);
        glm::vec2 local;
        s.guidePanelCloseHover = rayOnPanel(panel, rayOrigin, rayDir, local) && local.x >= 0.3f && local.x <= 0.357f &&
                                 local.y >= 0.176f && local.y <= 0.224f;
    }
    // A hand without a valid pose counts as not holding, which keeps its identity matrix out of
    // the grab.
    twoHandGrab(s, readHandButton(s, s.actions.thumbclick, 0) && s.handValid[0],
                readHandButton(s, s.actions.thumbclick, 1) && s.handValid[1], shared);
}

}  // namespace zelt
