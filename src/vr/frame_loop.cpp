// The frame loop's skeleton. Every OpenXR call goes through the call layer, so the same loop runs against a
// headset and the simulated one.
#include "vr/frame_loop.h"

#include "scene/vr_shared.h"
#include "vr/cloud_sync.h"
#include "vr/desktop_requests.h"
#include "vr/drawing_lines.h"
#include "vr/face_surfaces.h"
#include "vr/frame_render.h"
#include "vr/panel_frame.h"
#include "vr/toast_line.h"
#include "vr/tool_frame.h"
#include "vr/vram_warning.h"
#include "vr/poses.h"
#include "vr/session_setup.h"
#include "vr/edge_finder.h"
#include "vr/xr_layer.h"
#include "vr/xr_result_name.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace zelt {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first reason stays: what a failed call reported is not replaced by a more general message
// from a later event.
void setReason(VrSession& s, const std::string& reason)
{
    if (s.stopReason.empty()) s.stopReason = reason;
}

std::string lostConnection(const char* call, XrResult r)
{
    return std::string("VR stopped: the headset's connection was lost (") + call + ": " + xrResultName(r) + ")";
}

// Both hands share the thumbstick action and the subaction path picks one. A failed query reads as
// an inactive stick, which deadzoned turns into zero movement.
XrActionStateVector2f readStickState(VrSession& s, XrPath hand)
{
    auto info = xrRecord<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    info.action = s.actions.thumbstick;
    info.subactionPath = hand;
    auto state = xrRecord<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
    if (xrLayer::xrGetActionStateVector2f(s.xrSession, &info, &state) != XR_SUCCESS) state.isActive = XR_FALSE;
    return state;
}

glm::vec2 deadzoned(const XrActionStateVector2f& stick, float deadzone)
{
    if (!stick.isActive) return glm::vec2(0);
    return applyStickDeadzone(deadzone, stick.currentState.x, stick.currentState.y);
}

}  // namespace

// Moves the average a tenth of the way to the sample: 10 with a sample of 20 gives 11. Load and
// store are separate steps, so each average needs a single writer.
void emaUpdate(std::atomic<float>& average, float sample) { average.store(0.9f * average.load() + 0.1f * sample); }

// xrSessionRunning tells whether frame calls are allowed, keepRunning whether the loop goes on.
// STOPPING clears only the first, so the loop keeps polling and a later READY can begin the
// session again.
void onSessionState(VrSession& s, XrSessionState state)
{
    VrShared& shared = *s.shared;
    switch (state) {
    case XR_SESSION_STATE_READY: {
        auto begin = xrRecord<XrSessionBeginInfo>(XR_TYPE_SESSION_BEGIN_INFO);
        begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        if (XrResult r = xrLayer::xrBeginSession(s.xrSession, &begin); r == XR_SUCCESS) {
            s.xrSessionRunning = true;
            shared.vrRunning.store(1);
            setSessionProgress(shared, "Running");
        } else {
            s.stopReason = "VR could not begin its session (" + xrResultName(r) + ")";
            s.keepRunning = false;
        }
        break;
    }
    case XR_SESSION_STATE_FOCUSED: reportInteractionProfiles(s); break;
    case XR_SESSION_STATE_STOPPING:
        xrLayer::xrEndSession(s.xrSession);
        s.xrSessionRunning = false;
        break;
    case XR_SESSION_STATE_LOSS_PENDING:
        // Once a requested stop is under way the ending is expected, so no reason is recorded.
        if (!s.stopHandled) setReason(s, "VR stopped: the headset's connection was lost");
        s.keepRunning = false;
        break;
    case XR_SESSION_STATE_EXITING:
        if (!s.stopHandled) setReason(s, "VR stopped: the headset's software ended the session");
        s.keepRunning = false;
        break;
    default: break;
    }
}

void pollRuntimeEvents(VrSession& s)
{
    for (;;) {
        // A fresh record for each poll: the runtime overwrites the buffer with the event, and
        // OpenXR needs the type set again before the next call.
        auto event = xrRecord<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
        if (xrLayer::xrPollEvent(s.xrInstance, &event) != XR_SUCCESS) break;
        switch (event.type) {
        case XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED:
            std::printf("interaction profile changed:\n");
            reportInteractionProfiles(s);
            break;
        case XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING:
            std::printf("reference space change pending (the headset was recentred)\n");
            break;
        case XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED: {
            const auto& changed = reinterpret_cast<const XrEventDataSessionStateChanged&>(event);
            std::printf("session state -> %d\n", int(changed.state));
            s.shared->vrSessionState.store(std::int32_t(changed.state));
            onSessionState(s, changed.state);
            break;
        }
        case XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING:
            setReason(s, "VR stopped: the OpenXR runtime is closing");
            s.keepRunning = false;
            break;
        default: break;
        }
    }
}

// stopHandled lets a request through once. A running session is asked to exit, and the STOPPING
// and EXITING events that follow clear the flags; without a running session the loop can end at
// once.
void handleStopRequest(VrSession& s)
{
    if (s.shared->vrStopRequested.load() && !s.stopHandled) {
        if (s.xrSessionRunning) {
            xrLayer::xrRequestExitSession(s.xrSession);
            s.exitRequested = true;
            s.exitRequestedAt = Clock::now();
        } else {
            s.keepRunning = false;
        }
        s.stopHandled = true;
    }
    // A runtime that never walks the session through stopping and exiting does not hold the stop up.
    if (s.exitRequested && s.keepRunning &&
        std::chrono::duration<double>(Clock::now() - s.exitRequestedAt).count() > kStopGraceSeconds) {
        if (s.xrSessionRunning) xrLayer::xrEndSession(s.xrSession);
        s.xrSessionRunning = false;
        s.keepRunning = false;
    }
}

void trackPositionalTracking(VrSession& s, bool tracked)
{
    VrShared& shared = *s.shared;
    if (s.firstFrameTime < 0) s.firstFrameTime = s.frameTime;
    // Charges the time since the last rendered frame to the untracked total. The caller moves
    // prevFrameTime on after this call; a negative value means there is no earlier frame.
    if (s.prevFrameTime >= 0 && s.frameTime > s.prevFrameTime && !tracked)
        s.untrackedSec += s.frameTime - s.prevFrameTime;
    if (!tracked) {
        if (s.lostSince < 0) {
            s.lostSince = s.frameTime;
            ++s.dropouts;
        }
        if (s.trackingLost || s.frameTime - s.lostSince >= 0.3) {
            if (!s.trackingLost) {
                s.trackingLost = true;
                std::printf("[track] positional tracking LOST -- rendering an ESTIMATED head pose (orientation "
                            "still tracked)\n");
            }
            s.estimateUntil = s.frameTime + 1.5;
        }
    }
    // A dropout shorter than 0.3 s still has its length published, but is not logged.
    if (tracked && s.lostSince >= 0) {
        const double length = s.frameTime - s.lostSince;
        shared.vrLastDropoutSec.store(float(length));
        if (s.trackingLost)
            std::printf("[track] positional tracking RECOVERED after %.2f s (%u dropout(s) this session)\n", length,
                        s.dropouts);
        s.lostSince = -1;
        s.trackingLost = false;
    }
    shared.vrPositionTracked.store(tracked ? 1 : 0);
    shared.vrTrackingDropouts.store(std::int32_t(s.dropouts));
    const double span = s.frameTime - s.firstFrameTime;
    // 3 s untracked in a span of 60 s gives 5 percent; the first frame has no span yet and gives 0
    // instead of dividing by it.
    shared.vrUntrackedPercent.store(span > 0.001 ? float(100.0 * s.untrackedSec / span) : 0.0f);
    if (s.frameTime < s.estimateUntil) {
        s.hudToast = "! HEADSET POSITION NOT TRACKED -- movement is estimated";
        s.hudToastUntil = s.frameTime + 0.2;
    }
}

bool recordFrameTime(VrSession& s, double frameMs)
{
    VrShared& shared = *s.shared;
    const float old = shared.vrFrameMsEma.load();
    emaUpdate(shared.vrFrameMsEma, float(frameMs));
    if (frameMs > shared.vrFrameMsPeak.load()) shared.vrFrameMsPeak.store(float(frameMs));
    // Compared with the average from before this frame, so a spike does not raise its own
    // threshold. With an average of 3 ms, a 13 ms frame exceeds 12 and is reported; the updated
    // average of 4 would have put the limit at 16. The first 30 frames are left out while the
    // average settles.
    if (frameMs > 2.0 && frameMs > 4.0 * old && s.frameCounter > 30) {
        std::printf("[hitch] frame %.2f ms (ema %.2f) -- rec %.2f gpu %.2f other %.2f\n", frameMs, old, s.recordMs,
                    s.gpuMs, std::max(0.0, frameMs - s.recordMs - s.gpuMs));
        return true;
    }
    return false;
}

// Each pass polls events, handles a stop request, then goes through xrWaitFrame, xrBeginFrame and
// xrEndFrame in that order, with input and drawing between the last two. A frame that was begun is
// also ended, even when it has nothing to show. keepRunning is tested only while no session runs
// and after a finished frame, so clearing it never cuts a frame in half.
void runFrameLoop(VrSession& s, std::size_t pointCount)
{
    VrShared& shared = *s.shared;
    std::printf("VR ready: %u views, %ux%u/eye, %u points.\n"
                "  Left stick: fly | Right stick: turn + up/down | Right grip: the panel (hold: level)\n"
                "  In the panel: left stick Y = point size (cyan), right stick Y = scale (orange)\n",
                s.viewCount, s.eyes.empty() ? 0u : s.eyes[0].width, s.eyes.empty() ? 0u : s.eyes[0].height,
                unsigned(pointCount));
    s.log.write(shared.vrLogPath);
    s.views.assign(std::max<std::uint32_t>(s.viewCount, 1), xrRecord<XrView>(XR_TYPE_VIEW));

    while (true) {
        pollRuntimeEvents(s);
        handleStopRequest(s);
        // OpenXR allows no frame calls outside a running session. The loop keeps polling for
        // READY, and the pause stops it from spinning, since xrWaitFrame is not there to pace it.
        if (!s.xrSessionRunning) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (s.keepRunning) continue;
            break;
        }

        const Clock::time_point waitStart = Clock::now();
        auto frame = xrRecord<XrFrameState>(XR_TYPE_FRAME_STATE);
        auto waitInfo = xrRecord<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
        if (XrResult r = xrLayer::xrWaitFrame(s.xrSession, &waitInfo, &frame); r != XR_SUCCESS) {
            setReason(s, lostConnection("xrWaitFrame", r));
            break;
        }
        if (frame.predictedDisplayPeriod > 0) {
            // The period comes in nanoseconds: 11,111,111 gives 11.11 ms, logged as 90 Hz.
            const double periodMs = double(frame.predictedDisplayPeriod) * 1e-6;
            shared.vrDisplayPeriodMs.store(float(periodMs));
            if (!s.displayPeriodLogged && s.frameCounter > 30) {
                char line[96];
                std::snprintf(line, sizeof line, "Display period: %.2f ms (%.0f Hz)", periodMs, 1000.0 / periodMs);
                s.log.line(line);
                s.log.write(shared.vrLogPath);
                s.displayPeriodLogged = true;
            }
        }
        if (!s.profilesReported && s.frameCounter > 90) reportInteractionProfiles(s);
        // Taken after xrWaitFrame returns, so the frame time measured at the end holds the work
        // alone and the wait has its own average.
        s.frameStart = Clock::now();
        emaUpdate(shared.vrWaitMsEma,
                  float(std::chrono::duration<double, std::milli>(s.frameStart - waitStart).count()));

        auto beginInfo = xrRecord<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
        if (XrResult r = xrLayer::xrBeginFrame(s.xrSession, &beginInfo); r != XR_SUCCESS) {
            setReason(s, lostConnection("xrBeginFrame", r));
            break;
        }
        s.predictedDisplayTime = frame.predictedDisplayTime;
        // The difference is taken in whole nanoseconds before it becomes a float. The first frame
        // gets 0, and a gap of 2 s counts as 0.1 s, so movement scaled by it cannot leap after a
        // stall.
        s.dt = s.lastPredictedTime != 0
                   ? std::clamp(float(double(frame.predictedDisplayTime - s.lastPredictedTime) * 1e-9), 0.0f, 0.1f)
                   : 0.0f;
        s.lastPredictedTime = frame.predictedDisplayTime;
        s.now = double(frame.predictedDisplayTime) * 1e-9;

        // Point size and scale are read once here, so a change from another thread in the middle
        // of a frame does not mix two values in it.
        s.framePointSize = shared.pointSize.load();
        s.frameScale = std::clamp(shared.cloudScale.load(), s.sessionScaleMin, s.sessionScaleMax);

        XrActiveActionSet active{s.actionSet, XR_NULL_PATH};
        auto sync = xrRecord<XrActionsSyncInfo>(XR_TYPE_ACTIONS_SYNC_INFO);
        sync.countActiveActionSets = 1;
        sync.activeActionSets = &active;
        // Must come before the sticks are read: action states change only in xrSyncActions.
        // Without input focus the actions are inactive and both sticks count as centred.
        xrLayer::xrSyncActions(s.xrSession, &sync);
        s.leftStick = readStickState(s, s.handPaths[0]);
        s.rightStick = readStickState(s, s.handPaths[1]);
        ++s.frameCounter;
        if (s.frameCounter % 900 == 0)
            std::printf("[input] Lstick act=%d (%.2f,%.2f) Rstick act=%d (%.2f,%.2f) menuOpen=%d\n",
                        int(s.leftStick.isActive), s.leftStick.currentState.x, s.leftStick.currentState.y,
                        int(s.rightStick.isActive), s.rightStick.currentState.x, s.rightStick.currentState.y,
                        s.handMenuOpen ? 1 : 0);
        s.stickDeadzone = std::clamp(shared.deadzone.load(), 0.0f, 0.9f);
        s.leftStickXY = deadzoned(s.leftStick, s.stickDeadzone);
        s.rightStickXY = deadzoned(s.rightStick, s.stickDeadzone);

        std::vector<const XrCompositionLayerBaseHeader*> layers;
        if (frame.shouldRender) {
            auto locate = xrRecord<XrViewLocateInfo>(XR_TYPE_VIEW_LOCATE_INFO);
            locate.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
            locate.displayTime = frame.predictedDisplayTime;
            locate.space = s.localSpace;
            auto viewState = xrRecord<XrViewState>(XR_TYPE_VIEW_STATE);
            std::uint32_t located = 0;
            // The runtime expects the type to be set in each output record, so the views are reset
            // before every locate.
            for (XrView& v : s.views) v = xrRecord<XrView>(XR_TYPE_VIEW);
            if (xrLayer::xrLocateViews(s.xrSession, &locate, &viewState, std::uint32_t(s.views.size()), &located,
                                       s.views.data()) != XR_SUCCESS)
                located = 0, viewState.viewStateFlags = 0;
            s.viewStateFlags = viewState.viewStateFlags;
            s.frameTime = double(frame.predictedDisplayTime) * 1e-9;
            trackPositionalTracking(s, (viewState.viewStateFlags & XR_VIEW_STATE_POSITION_TRACKED_BIT) != 0);
            // Valid is weaker than tracked: with position valid but not tracked the runtime
            // supplies an estimated pose, and the frame is still drawn.
            const XrViewStateFlags valid = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT;
            if ((viewState.viewStateFlags & valid) == valid && located > 0) {
                // Input, requests and poses come first, the rebuilds after them and renderFrame
                // last. rebuildFaceGeometry compares revisions, so a change made by an earlier
                // step that raises one shows in this same frame.
                runControllerInput(s);
                serveDesktopRequests(s);
                updatePosesAndLocomotion(s, std::min<std::uint32_t>(located, std::uint32_t(s.views.size())));
                runToolStepFrame(s);
                syncCloudPoints(s);
                syncSelectionOverlay(s);
                serveLineQueue(s);
                exchangeLineSelection(s);
                edgeFinderFrame(s);
                rebuildDrawingLines(s);
                rebuildFaceGeometry(s);
                buildPanels(s);
                buildToastLine(s);
                renderFrame(s, layers);
            }
            s.prevFrameTime = s.frameTime;
        }

        // Runs without layers too, when rendering was not wanted or no valid pose was found,
        // because each begun frame has to be ended. It must carry the display time xrWaitFrame
        // predicted.
        auto end = xrRecord<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
        end.displayTime = frame.predictedDisplayTime;
        end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        end.layerCount = std::uint32_t(layers.size());
        end.layers = layers.empty() ? nullptr : layers.data();
        if (XrResult r = xrLayer::xrEndFrame(s.xrSession, &end); r != XR_SUCCESS) {
            setReason(s, lostConnection("xrEndFrame", r));
            // Clears the flag instead of leaving here, so the timing of this frame is still
            // recorded before the loop ends.
            s.keepRunning = false;
        }
        recordFrameTime(s, millisecondsSince(s.frameStart));
        shared.vrFrameCount.fetch_add(1);
        // Cleared after recordFrameTime has used them, so a frame that draws nothing does not
        // report the previous frame's times.
        s.recordMs = s.gpuMs = 0;
        if (!s.keepRunning) break;
    }
}

}  // namespace zelt
