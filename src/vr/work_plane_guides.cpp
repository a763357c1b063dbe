/*
 * Keeps the session's work plane in step with the plane fields shared with the desktop, and turns
 * a two-trigger gesture into a guide line. The start function records the shared counters and
 * fields as a baseline. Later looks react to counters that moved, and publishing writes only while
 * the fields still equal the baseline. workPlaneVersion differing from sharedVersion marks a
 * session change that is not yet published.
 */
#include "vr/work_plane_guides.h"

#include "scene/vr_shared.h"
#include "vr/poses.h"
#include "vr/session_record.h"

#include <cmath>

namespace zelt {

// Each axis gives the range of distances along the unit direction that lies between its two faces;
// the overlap of the three ranges is the part inside the box. The segment is extended as well as
// cut: a = (0,0,0), b = (1,0,0) in a box from -5 to 5 gives t from -5 to 5, so the ends are
// (-5,0,0) and (5,0,0).
std::pair<glm::vec3, glm::vec3> clipLineToBox(const glm::vec3& a, const glm::vec3& b, const glm::vec3& boxMin,
                                              const glm::vec3& boxMax)
{
    glm::vec3 d = b - a;
    const float g = glm::length(d);
    if (g < 1e-6f) return {a, b};
    d /= g;
    float tmin = -1e30f, tmax = 1e30f;
    for (int axis = 0; axis < 3; ++axis) {
        // The line hardly moves along this axis, so dividing by it is useless: the axis either
        // rules the line out or sets no limit.
        if (std::fabs(d[axis]) < 1e-9f) {
            if (a[axis] < boxMin[axis] || a[axis] > boxMax[axis]) return {a, b};
            continue;
        }
        float t1 = (boxMin[axis] - a[axis]) / d[axis], t2 = (boxMax[axis] - a[axis]) / d[axis];
        // A negative direction meets the upper face first; the swap keeps t1 as the entry.
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
    }
    if (tmin > tmax) return {a, b};
    return {a + d * tmin, a + d * tmax};
}

void takeWorkPlaneAtStart(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrWorkPlaneState& w = s.plane;
    glm::vec3 origin, normal;
    {
        std::lock_guard lock(shared.workPlaneMutex);
        w.lastViewPlaneGeneration = shared.vrWorkPlaneSetCounter.load();
        shared.vrSeenPlaneResets = shared.vrWorkPlaneClearedCounter.load();
        origin = {shared.workPlaneOrigin[0], shared.workPlaneOrigin[1], shared.workPlaneOrigin[2]};
        normal = {shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]};
        w.sharedOrigin = shared.workPlaneOrigin;
        w.sharedNormal = shared.workPlaneNormal;
        w.sharedOn = shared.workPlaneOn.load() != 0;
        w.sharedKnown = true;
    }
    const float length = glm::length(normal);
    // The sum is finite only if no coordinate is NaN or infinite, so one test covers all three.
    // The baseline is already recorded when this returns early.
    if (!w.sharedOn || !std::isfinite(length) || length < 1e-6f || !std::isfinite(origin.x + origin.y + origin.z)) {
        shared.vrPlaneFromView.store(0);
        return;
    }
    w.workPlaneOrigin = origin;
    w.workPlaneNormal = normal / length;
    w.workPlaneActive = true;
    w.sharedVersion = ++w.workPlaneVersion;  // the desktop's own plane: nothing to publish back
    shared.vrPlaneFromView.store(1);
}

void takeWorkPlaneFromView(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrWorkPlaneState& w = s.plane;
    const std::uint64_t generation = shared.vrWorkPlaneSetCounter.load();
    if (generation != w.lastViewPlaneGeneration) {
        w.lastViewPlaneGeneration = generation;
        glm::vec3 origin, normal;
        {
            std::lock_guard lock(shared.workPlaneMutex);
            origin = {shared.workPlaneOrigin[0], shared.workPlaneOrigin[1], shared.workPlaneOrigin[2]};
            normal = {shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]};
            w.sharedOrigin = shared.workPlaneOrigin;
            w.sharedNormal = shared.workPlaneNormal;
            w.sharedOn = shared.workPlaneOn.load() != 0;
        }
        // A normal of almost no length has no direction to normalise. Such a plane is not taken,
        // yet its fields already count as seen.
        if (glm::length(normal) > 1e-6f) {
            w.workPlaneOrigin = origin;
            w.workPlaneNormal = glm::normalize(normal);
            w.workPlaneActive = true;
            w.sharedVersion = ++w.workPlaneVersion;  // the desktop's own plane: nothing to publish back
            shared.vrPlaneFromView.store(1);
            showToast(s, "Work plane set from the 2D view", 1.5);
        }
    }
    const std::uint64_t resets = shared.vrWorkPlaneClearedCounter.load();
    if (resets != shared.vrSeenPlaneResets) {
        shared.vrSeenPlaneResets = resets;
        // With workPlaneOn off, a stale true here would make publishWorkPlane take the fields for
        // a newer desktop plane and drop the session's next change.
        w.sharedOn = false;
        if (w.workPlaneActive) {
            w.workPlaneActive = false;
            // Raising both versions together leaves nothing for publishWorkPlane to send.
            w.sharedVersion = ++w.workPlaneVersion;
            shared.vrPlaneFromView.store(0);
            showToast(s, "Work plane: reset from the 2D view", 1.5);
        }
    }
}

void publishWorkPlane(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrWorkPlaneState& w = s.plane;
    if (!w.sharedKnown) {  // the fields as the session found them
        std::lock_guard lock(shared.workPlaneMutex);
        w.sharedOrigin = shared.workPlaneOrigin;
        w.sharedNormal = shared.workPlaneNormal;
        w.sharedOn = shared.workPlaneOn.load() != 0;
        w.sharedKnown = true;
    }
    if (w.sharedVersion == w.workPlaneVersion) return;
    std::lock_guard lock(shared.workPlaneMutex);
    // A plane the desktop set meanwhile is newer: the session takes it on its next look instead.
    if (shared.workPlaneOrigin != w.sharedOrigin || shared.workPlaneNormal != w.sharedNormal ||
        (shared.workPlaneOn.load() != 0) != w.sharedOn ||
        shared.vrWorkPlaneSetCounter.load() != w.lastViewPlaneGeneration) {
        // Levelling the versions gives up the session's change, so it is not retried on the next
        // call.
        w.sharedVersion = w.workPlaneVersion;
        return;
    }
    // Switching off changes only the flag; the shared origin and normal keep their last values.
    if (w.workPlaneActive) {
        shared.workPlaneOrigin = {w.workPlaneOrigin.x, w.workPlaneOrigin.y, w.workPlaneOrigin.z};
        shared.workPlaneNormal = {w.workPlaneNormal.x, w.workPlaneNormal.y, w.workPlaneNormal.z};
    }
    shared.workPlaneOn.store(w.workPlaneActive ? 1 : 0);
    // What was just written becomes the baseline, or the next publish would mistake it for the
    // desktop's. The set counter is not raised, so takeWorkPlaneFromView does not take the plane
    // back.
    w.sharedOrigin = shared.workPlaneOrigin;
    w.sharedNormal = shared.workPlaneNormal;
    w.sharedOn = w.workPlaneActive;
    w.sharedVersion = w.workPlaneVersion;
}

void updatePlaneFoot(VrSession& s)
{
    VrWorkPlaneState& w = s.plane;
    w.planeFootValid = w.workPlaneActive && s.handValid[1];
    if (!w.planeFootValid) return;
    const glm::vec3 p = s.tipWorld[1];
    const glm::vec3& n = w.workPlaneNormal;
    // Subtracts the signed distance along the normal, which must be unit. Origin (0,0,2), normal
    // (0,0,1) and tip (3,4,5) give distance 3 and foot (3,4,2).
    w.planeFoot = p - n * glm::dot(p - w.workPlaneOrigin, n);
}

namespace {

// Checked only when a gesture starts; one already running is not ended by these states.
bool guideAllowed(const VrSession& s)
{
    const VrShared& shared = *s.shared;
    return !s.handMenuOpen && !shared.ptSelMode.load() && !shared.vrEditMode.load() && !s.grabActive &&
           !s.gripDrag.active && !s.surfaceDragActive && shared.drawTool.load() != 8;
}

}  // namespace

void runGuideGesture(VrSession& s, bool leftTrigger, bool rightTrigger)
{
    VrWorkPlaneState& w = s.plane;
    if (!w.guideMode) {
        if (!(leftTrigger && rightTrigger && s.handValid[0] && s.handValid[1] && guideAllowed(s))) return;
        w.guideMode = true;
        w.guideLeftLocked = w.guideRightLocked = false;
        w.guideLeftEnd = s.tipWorld[0];
        w.guideRightEnd = s.tipWorld[1];
        s.radial.openRadial = VrRadial::None;
        vrHapticPulse(s, 0, 0.4f, 0.03f);
        vrHapticPulse(s, 1, 0.4f, 0.03f);
        showToast(s, "Guide: release each trigger to lock its end", 2.0);
        return;
    }
    // A hand that loses tracking keeps its last end, and releasing its trigger still locks it. A
    // locked end ignores further presses.
    auto follow = [&](int hand, bool pressed, bool& locked, glm::vec3& end) {
        if (locked) return;
        if (s.handValid[std::size_t(hand)]) end = s.tipWorld[std::size_t(hand)];
        if (!pressed) {
            locked = true;
            vrHapticPulse(s, hand, 0.6f, 0.04f);
        }
    };
    follow(0, leftTrigger, w.guideLeftLocked, w.guideLeftEnd);
    follow(1, rightTrigger, w.guideRightLocked, w.guideRightEnd);
    if (!(w.guideLeftLocked && w.guideRightLocked)) return;
    // Cleared before the length test, so a discarded guide also leaves the gesture ready to start
    // again.
    w.guideMode = false;
    if (glm::length(w.guideRightEnd - w.guideLeftEnd) <= 1e-4f) {
        showToast(s, "Guide too short -- discarded", 1.2);
        return;
    }
    const auto [a, b] = clipLineToBox(w.guideLeftEnd, w.guideRightEnd, s.cloudBoxMin, s.cloudBoxMax);
    {
        VrShared& shared = *s.shared;
        std::lock_guard lock(shared.guideMutex);
        // Widened to double before the origin is added: near 5,000,000 a float can only step by
        // 0.5.
        shared.guides.push_back({glm::dvec3(a) + s.cloudOrigin, glm::dvec3(b) + s.cloudOrigin});
    }
    showToast(s, "Guide committed", 1.2);
}

}  // namespace zelt
