#include "project/autosave_rules.h"

#include <algorithm>

namespace zelt {

namespace {
constexpr std::int64_t kMinute = 60'000'000'000ll;
}

AutosaveStep autosaveTick(AutosaveTimers& t, const AutosaveSettings& s, const AutosaveFrame& f)
{
    const std::int64_t now = f.steadyNow;
    if (t.lastSaveTime == 0) t.lastSaveTime = t.lastActionTime = now;
    if ((!t.hashReady || f.uiTime - t.lastHashCheck >= 0.25) && !f.loadBusy) {
        if (!t.hashReady) {
            t.hashReady = true;
            t.baselineHash = t.seenHash = f.stateHash;
        } else if (f.stateHash != t.seenHash) {
            t.lastActionTime = now;
            t.idleTimerRunning = true;
            t.seenHash = f.stateHash;
        }
        t.lastHashCheck = f.uiTime;
    }
    if (f.lastInputTime != t.seenInputTime) {
        t.seenInputTime = f.lastInputTime;
        if (s.inputCounts && f.lastInputTime >= 0) {
            t.lastActionTime = now;
            t.idleTimerRunning = true;
        }
    }
    if (f.focused) {
        t.focusLostAt = -1;
        t.focusAutosaveDone = false;
    } else if (t.focusLostAt < 0) {
        t.focusLostAt = f.uiTime;
    }
    if (!s.on) {
        if (t.phase == AutosavePhase::Countdown) t.phase = AutosavePhase::Idle;
        return AutosaveStep::None;
    }
    if (t.phase != AutosavePhase::Idle || !t.changed()) return AutosaveStep::None;

    AutosaveReason rule = AutosaveReason::None;
    if (s.idleOn && t.idleTimerRunning && now - t.lastActionTime >= std::max(s.idleMin, 1) * kMinute)
        rule = AutosaveReason::Idle;
    else if (s.ageOn && now - t.lastSaveTime >= std::max(s.ageMin, 1) * kMinute)
        rule = AutosaveReason::Age;
    else if (s.focusOn && t.focusLostAt >= 0 && f.uiTime - t.focusLostAt >= 2.0 && !t.focusAutosaveDone &&
             now - t.lastSaveTime >= kMinute)
        rule = AutosaveReason::FocusLost;
    if (rule == AutosaveReason::None || f.popupOpen || f.blocked) return AutosaveStep::None;
    if (rule == AutosaveReason::FocusLost) t.focusAutosaveDone = true;
    t.reason = rule;
    t.optionsOpen = false;
    if (s.countdown > 0) {
        t.countdownStart = f.uiTime;
        t.phase = AutosavePhase::Countdown;
        return AutosaveStep::StartCountdown;
    }
    return AutosaveStep::StartNow;
}

void noteAutosaveSaved(AutosaveTimers& t, std::uint64_t stateHash, double uiTime, std::int64_t steadyNow)
{
    t.baselineHash = t.seenHash = stateHash;
    t.hashReady = true;
    t.lastHashCheck = uiTime;
    t.lastActionTime = t.lastSaveTime = steadyNow;
    t.idleTimerRunning = false;
    if (t.phase == AutosavePhase::Countdown) t.phase = AutosavePhase::Idle;
}

}  // namespace zelt
