/*
 * Turns mouse input into camera and tool-size changes, without reading the mouse itself.
 * chooseViewDrag picks one action from the buttons and modifiers, and the three camera functions
 * each apply one kind of drag to the CameraSettings they are given. applyWheel is a separate path:
 * it tests its rows in order, changes at most one size in WheelState and reports which one, with
 * text to show for some of them.
 */
#include "app/view/input/navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt {
namespace {

constexpr float kHalfPi = 1.57079632679f;
// Pan and cloud drags move this share of the orbit distance per pixel.
constexpr float kPanPerPixel = 0.0018f;

// The pattern must take a double and then a string, in that order. Text beyond 127 characters is
// cut off.
std::string format(const char* pattern, double value, const char* suffix)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, value, suffix);
    return text;
}

}  // namespace

ViewDrag chooseViewDrag(const NavigationScheme& scheme, const DragButtons& drag, bool cloudDragActive)
{
    if (scheme.blenderNav) {
        const bool navigation = drag.middle || (scheme.emulate3 && drag.alt && drag.left);
        if (navigation) {
            if (!drag.shift && !drag.ctrl) return ViewDrag::Orbit;
            if (drag.shift && !drag.ctrl) return ViewDrag::Pan;
            // During a cloud drag this falls through to None, as does Shift and Ctrl held
            // together.
            if (drag.ctrl && !drag.shift && !cloudDragActive) return ViewDrag::Zoom;
            return ViewDrag::None;
        }
        return drag.left ? ViewDrag::SelectionBox : ViewDrag::None;
    }
    auto dragging = [&](int button) {
        return (button == 0 && drag.left) || (button == 1 && drag.right) || (button == 2 && drag.middle);
    };
    // Orbit is tested first, so it wins when both actions share a button or both buttons are
    // dragging.
    if (dragging(scheme.orbitButton)) return ViewDrag::Orbit;
    if (dragging(scheme.panButton)) return ViewDrag::Pan;
    return ViewDrag::None;
}

void orbitCamera(CameraSettings& camera, float dx, float dy, bool fine)
{
    // Radians per pixel: a 100-pixel drag turns the camera by 1 radian, or 0.1 with fine.
    const float s = fine ? 0.001f : 0.01f;
    camera.yaw -= s * dx;
    camera.pitch = std::clamp(camera.pitch + s * dy, -kHalfPi, kHalfPi);
}

void panCamera(CameraSettings& camera, float dx, float dy, bool fine)
{
    const float f = fine ? 0.1f : 1.0f;
    const glm::vec3 right = directionFromYaw(camera.yaw), up = directionFromYawPitch(camera.yaw, camera.pitch);
    // Scaling by the orbit distance keeps the pan in step with the zoom: at distance 10, 100
    // pixels give a factor of 1.8, at distance 100 a factor of 18.
    camera.orbitCentre += (-right * dx + up * dy) * camera.orbitDistance * kPanPerPixel * f;
}

void zoomCameraByDrag(CameraSettings& camera, float dy)
{
    // Each pixel multiplies the distance by 1.01, so 70 pixels roughly double it and the same drag
    // back restores it, unless a limit was hit.
    camera.orbitDistance =
        std::clamp(camera.orbitDistance * std::pow(1.01f, dy), kMinOrbitDistance, kMaxOrbitDistance);
}

WheelOutcome applyWheel(WheelState& s, float w, bool shift, bool ctrl, bool alt)
{
    WheelOutcome out;
    // A NaN step would pass through pow and clamp and stay in the stored size.
    if (w == 0.0f || !std::isfinite(w)) return out;
    if (s.meshGrabProportional) {
        // The negated exponent makes this row run the other way from the brush: one step up takes
        // 1.0 to about 0.87.
        s.proportionalSize = std::clamp(s.proportionalSize * std::pow(1.15, -double(w)), 0.001, 10000.0);
        out.change = WheelChange::ProportionalSize;
        out.status = s.lengths.format("Proportional size %.3f m", s.proportionalSize);
        return out;
    }
    // Holding Alt skips this row, so the wheel can still reach the rows below, down to zoom, while
    // the brush is selected.
    if (s.selectShape == 3 && !alt) {
        s.brushRadius = std::clamp(s.brushRadius * std::pow(1.12f, w), 3.0f, 400.0f);
        out.change = WheelChange::BrushRadius;
        return out;
    }
    if (ctrl && s.smoothEdit) {
        s.sculptRadius = std::clamp(s.sculptRadius * std::pow(1.12f, w), 0.01f, 500.0f);
        out.change = WheelChange::SculptRadius;
        return out;
    }
    if (shift && s.autoPlaneArmed) {
        s.planeSampleRadius = std::clamp(s.planeSampleRadius * std::pow(1.1f, w), 0.03f, 1.0f);
        out.change = WheelChange::PlaneSampleRadius;
        // The limits are compared with a small tolerance, as rounded floats may stop just short of
        // them.
        const char* suffix = s.planeSampleRadius >= 0.9999f ? "  (max)" : s.planeSampleRadius <= 0.0301f ? "  (min)" : "";
        out.hint = s.lengths.format("Plane sample radius %.2f m%s", double(s.planeSampleRadius), suffix);
        return out;
    }
    if (shift && s.guidedRegistration) {
        s.pointSize = std::clamp(s.pointSize * std::pow(1.1f, w), 1.0f, 8.0f);
        out.change = WheelChange::PointSizeEveryCloud;
        const char* suffix = s.pointSize >= 7.999f ? "  (max)" : s.pointSize <= 1.001f ? "  (min)" : "";
        out.hint = format("Point size %.1f px  (every cloud)%s", s.pointSize, suffix);
        return out;
    }
    if (shift) {
        // With perspective sizing the base distance is spent first, then the point size.
        const bool sized = s.biggerWhenClose && !s.orthographic;
        const bool atMaxDistance = s.baseDistance >= 39.999f;
        // Going up, the base distance grows first: from 8 it takes 17 single steps to reach 40,
        // and only then does the point size grow. Going down reverses this, shrinking the point
        // size to 1 before the base distance leaves its maximum.
        const bool pointSizeTurn = !sized || (w > 0 ? atMaxDistance : atMaxDistance && s.pointSize > 1.001f);
        if (pointSizeTurn) {
            s.pointSize = std::clamp(s.pointSize * std::pow(1.1f, w), 1.0f, 8.0f);
            out.change = WheelChange::PointSize;
            const char* suffix = s.pointSize >= 7.999f                  ? "  (max)"
                                 : sized && s.pointSize <= 1.001f ? "  (min - back to Base distance)"
                                                                         : "";
            out.hint = format("Point size %.1f px%s", s.pointSize, suffix);
        } else {
            s.baseDistance = std::clamp(s.baseDistance * std::pow(1.1f, w), 0.5f, 40.0f);
            out.change = WheelChange::BaseDistance;
            const char* suffix = s.baseDistance >= 39.999f ? "  (max - now Point size)" : "";
            out.hint = s.lengths.format("Base distance %.1f m%s", double(s.baseDistance), suffix);
        }
        return out;
    }
    // Only the plain wheel is held back for the polygon; the rows above have already had their
    // turn.
    if (s.selectShape == 2) return out;
    s.orbitDistance = std::clamp(s.orbitDistance * std::pow(0.9f, w), kMinOrbitDistance, kMaxOrbitDistance);
    out.change = WheelChange::Zoom;
    return out;
}

}  // namespace zelt
