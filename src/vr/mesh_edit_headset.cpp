/*
 * Polls the controllers once a frame, turns them into one VrEditInput, and trades it for new
 * markers and messages in a single locked visit to the shared state. The stroke state is settled
 * first, because the input copies both the press serial and the held flag. Markers and text are
 * only copied out under the mutex; vertex building, buffer filling and the toast follow once it is
 * released. The serials remembered in the session's VrMeshEditHeadset tell what is new, so an
 * unchanged list is not uploaded again.
 */
#include "vr/mesh_edit_headset.h"

#include <algorithm>
#include <mutex>

#include "scene/vr_shared.h"
#include "vr/gpu_buffers.h"
#include "vr/poses.h"
#include "vr/session_record.h"
#include "vr/xr_layer.h"

namespace zelt {
namespace {

// Any result but plain XR_SUCCESS, or an action that is not active, reads as 0, so the caller sees
// a released trigger.
float analog(VrSession& s, XrAction action, int hand)
{
    auto info = xrRecord<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    info.action = action;
    info.subactionPath = s.handPaths[std::size_t(hand)];
    auto state = xrRecord<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
    if (xrLayer::xrGetActionStateFloat(s.xrSession, &info, &state) != XR_SUCCESS || !state.isActive) return 0.0f;
    return state.currentState;
}

VrVertex vertexAt(const glm::dvec3& world, const glm::dvec3& origin, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Subtracting in double before narrowing keeps the fine digits that a float would lose on
    // large world coordinates.
    const glm::dvec3 local = world - origin;
    VrVertex v;
    v.x = float(local.x), v.y = float(local.y), v.z = float(local.z);
    v.r = r, v.g = g, v.b = b, v.a = 255;
    return v;
}

}  // namespace

void runMeshEditHeadset(VrSession& s)
{
    VrShared& sh = *s.shared;
    VrMeshEditHeadset& m = s.meshEditHeadset;
    const bool editOn = sh.vrEditMode.load() != 0;
    const bool owns = editOn && !sh.ptSelMode.load();
    const bool pointerFree = !s.handMenuOpen && !s.radialOpen && s.wristButtonHover < 0 && !s.grabActive;
    // A free pointer is needed only to start a stroke. Once active, the stroke survives a menu
    // opening and ends when the trigger is released or the mode stops owning it.
    const bool pressed = owns && s.buttons.now.trigger[1] && (s.editStrokeActive || pointerFree);
    if (pressed) {
        if (!s.editStrokeActive) {
            ++m.pressSerial;
            vrHapticPulse(s, 1, 0.5f, 0.03f);
        }
        s.editStrokeActive = true;
    } else {
        if (s.editStrokeActive) vrHapticPulse(s, 1, 0.3f, 0.02f);
        s.editStrokeActive = false;
    }
    const double scale = std::max(1e-5, double(s.frameScale));
    VrEditInput in;
    in.pressSerial = m.pressSerial;
    in.triggerHeld = s.editStrokeActive;
    in.tipActive = owns && s.handValid[1];
    in.rightTip = glm::dvec3(s.tipWorld[1]) + s.cloudOrigin;
    in.leftTip = glm::dvec3(s.tipWorld[0]) + s.cloudOrigin;
    in.leftTracked = s.handValid[0];
    in.touchRadius = 0.05 / scale;
    const double leftTrigger = owns ? analog(s, s.actions.trigger, 0) : 0.0;
    // Rescales the travel past the 0.05 dead zone to 0..1, then squares it for fine control of
    // small radii: a trigger at 0.525 gives t = 0.5 and a radius of 0.375 / scale.
    const double t = (leftTrigger - 0.05) / 0.95;
    in.requestedRadius = leftTrigger < 0.05 ? 0.0 : 1.5 * t * t / scale;
    in.scaleGesture = s.editStrokeActive && analog(s, s.actions.grip, 0) > 0.6f;

    std::vector<EditMarkerPoint> points;
    std::vector<EditMarkerLine> lines;
    bool markersNew = false;
    std::string message;
    {
        std::lock_guard lock(sh.editChannelMutex);
        sh.vrEditInput = in;
        if (sh.editMarkerSerial.load() != m.markersSeen) {
            m.markersSeen = sh.editMarkerSerial.load();
            points = sh.editMarkerPoints;
            lines = sh.editMarkerLines;
            markersNew = true;
        }
        const std::uint64_t serial = sh.vrMessageSerial.load();
        if (!m.messageSeenSet) {
            m.messageSeenSet = true;
            m.messageSeen = serial;
        }
        if (serial != m.messageSeen) {
            m.messageSeen = serial;
            message = sh.vrMessage;
        }
    }
    sh.vrLive.store(1);
    if (!message.empty()) showToast(s, message, 2.2);
    if (markersNew) {
        constexpr std::size_t kMost = 65536;
        std::vector<VrVertex> vertices;
        vertices.reserve(std::min(points.size(), kMost));
        for (std::size_t i = 0; i < points.size() && i < kMost; ++i)
            vertices.push_back(vertexAt(points[i].position, s.cloudOrigin, points[i].r, points[i].g, points[i].b));
        fillBuffer(s.sharedPointBuffer, vertices.data(), vertices.size());
        vertices.clear();
        // Each line adds two vertices, so kMost lines make up to 131072 of them.
        for (std::size_t i = 0; i < lines.size() && i < kMost; ++i) {
            vertices.push_back(vertexAt(lines[i].a, s.cloudOrigin, lines[i].r, lines[i].g, lines[i].bl));
            vertices.push_back(vertexAt(lines[i].b, s.cloudOrigin, lines[i].r, lines[i].g, lines[i].bl));
        }
        fillBuffer(s.sharedLineBuffer, vertices.data(), vertices.size());
        m.pointCount = s.sharedPointBuffer.count;
        m.lineCount = s.sharedLineBuffer.count;
    }
    // Shown only while edit mode is on; the lists stay for when it comes back.
    s.sharedPointBuffer.count = editOn ? m.pointCount : 0;
    s.sharedLineBuffer.count = editOn ? m.lineCount : 0;
}

}  // namespace zelt
