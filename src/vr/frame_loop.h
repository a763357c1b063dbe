#pragma once
// The VR frame loop: events and the session-state machine, the desktop's stop request, frame pacing on the
// runtime, actions, views, tracking-loss bookkeeping, the frame figures published to the desktop.
#include "vr/session_record.h"

#include <atomic>

namespace zelt {

// new = 0.9 x old + 0.1 x sample.
void emaUpdate(std::atomic<float>& average, float sample);

// "VR ready", the per-frame state, then frames until the session ends (the caller tears down).
void runFrameLoop(VrSession& session, std::size_t pointCount);

// One turn's pieces, each on the session thread.
void pollRuntimeEvents(VrSession& session);
void handleStopRequest(VrSession& session);
void onSessionState(VrSession& session, XrSessionState state);
// Positional-tracking bookkeeping of one located frame at `frameTime` (seconds).
void trackPositionalTracking(VrSession& session, bool tracked);
// The frame time and its hitch line; true when a hitch was reported.
bool recordFrameTime(VrSession& session, double frameMs);

// A stop the desktop asked for ends at the latest this long after xrRequestExitSession.
inline constexpr double kStopGraceSeconds = 3.0;

}  // namespace zelt
