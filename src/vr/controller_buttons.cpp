/*
 * Moves the last button sample to prev and reads both controllers again into now, so that
 * pressedNow and releasedNow can compare the two. An action that is inactive or fails to read
 * counts as not pressed, so a controller that drops out with a button held gives a release.
 */
#include "vr/controller_buttons.h"

#include "vr/session_record.h"
#include "vr/xr_layer.h"

namespace zelt {
namespace {

XrActionStateGetInfo stateInfo(const VrSession& s, XrAction action, int hand)
{
    auto info = xrRecord<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    info.action = action;
    info.subactionPath = s.handPaths[std::size_t(hand)];
    return info;
}

bool floatPressed(VrSession& s, XrAction action, int hand)
{
    const auto info = stateInfo(s, action, hand);
    auto state = xrRecord<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
    // Only XR_SUCCESS itself passes: a qualified success such as XR_SESSION_LOSS_PENDING reads as
    // released too.
    return xrLayer::xrGetActionStateFloat(s.xrSession, &info, &state) == XR_SUCCESS && state.isActive &&
           state.currentState > 0.6f;
}

bool held(VrSession& s, XrAction action, int hand)
{
    const auto info = stateInfo(s, action, hand);
    auto state = xrRecord<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
    return xrLayer::xrGetActionStateBoolean(s.xrSession, &info, &state) == XR_SUCCESS && state.isActive &&
           state.currentState;
}

}  // namespace

void sampleButtons(VrSession& s)
{
    VrButtons& b = s.buttons;
    // Must come before the first write to n, which refers to b.now; copied later, prev would equal
    // now and no press would show.
    b.prev = b.now;
    VrButtonSample& n = b.now;
    for (int hand = 0; hand < 2; ++hand) {
        n.trigger[hand] = floatPressed(s, s.actions.trigger, hand);
        n.grip[hand] = floatPressed(s, s.actions.grip, hand);
        n.faceA[hand] = held(s, s.actions.facea, hand);
        n.faceB[hand] = held(s, s.actions.faceb, hand);
        n.stickClick[hand] = held(s, s.actions.thumbclick, hand);
        n.menu[hand] = held(s, s.actions.menu, hand);
    }
    n.leftStickActive = s.leftStick.isActive;
    n.leftStick = n.leftStickActive ? glm::vec2(s.leftStick.currentState.x, s.leftStick.currentState.y) : glm::vec2(0);
}

}  // namespace zelt
