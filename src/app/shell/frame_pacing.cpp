/*
 * Both decisions depend on their input alone: how a turn waits, then whether its frame is
 * presented.
 */
#include "app/shell/frame_pacing.h"

namespace zelt {

PacingDecision framePacing(const PacingInput& in)
{
    using Kind = PacingDecision::Kind;
    // Tested first, so a minimised window waits even when hard-busy.
    if (in.minimised) return {Kind::Wait, in.hardBusy ? kMinimisedBusyWait : kMinimisedIdleWait, false};
    if (in.hardBusy || in.animating || !in.windowShown || in.automationClient || in.assistantCallWaiting)
        return {Kind::Poll, 0, false};
    // Phone input 0.5 s ago keeps polling, however old the local input.
    if (in.now - in.lastPhoneInput > kIdleAfterSeconds && in.now - in.lastInputTime > kIdleAfterSeconds)
        return {Kind::Wait, kIdleWaitSeconds, true};
    return {Kind::Poll, 0, false};
}

bool presentWanted(const PresentInput& in)
{
    // Exactly 5 s since the last present is enough.
    return in.repaintAsked || in.viewImageChanged || !in.firstPresented || in.drawHash != in.lastPresentedHash ||
           !(in.now - in.lastPresentTime < kPresentFallbackSeconds);
}

}  // namespace zelt
