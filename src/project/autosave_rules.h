#pragma once
// When an autosave is due: the idle rule (no action for some minutes), the age rule (the last save or autosave
// is old) and the focus rule (the program lost the focus), each only while the project has changes neither
// saved nor autosaved. The clocks, the state hash and the focus come in from the caller once a frame.
#include "project/autosave_settings.h"

#include <cstdint>

namespace zelt {

enum class AutosavePhase { Idle = 0, Countdown = 1, Running = 2 };
enum class AutosaveReason { None = 0, Idle = 1, Age = 2, FocusLost = 4 };

struct AutosaveTimers {
    AutosavePhase phase = AutosavePhase::Idle;
    AutosaveReason reason = AutosaveReason::None;
    std::int64_t lastActionTime = 0;  // steady clock, nanoseconds
    std::int64_t lastSaveTime = 0;    // 0 until the first tick
    bool idleTimerRunning = false;
    std::uint64_t seenHash = 0, baselineHash = 0;
    bool hashReady = false;
    double lastHashCheck = -1;  // UI seconds
    double seenInputTime = -1;
    double countdownStart = 0;
    bool optionsOpen = false;
    double focusLostAt = -1;
    bool focusAutosaveDone = false;

    bool changed() const { return hashReady && seenHash != baselineHash; }
};

// What one frame brings.
struct AutosaveFrame {
    double uiTime = 0;            // UI seconds
    std::int64_t steadyNow = 0;   // nanoseconds
    std::uint64_t stateHash = 0;  // the project's state now
    bool loadBusy = false;        // a project load runs: the hash is not taken
    double lastInputTime = -1;    // the last frame with mouse or keyboard input
    bool focused = true;          // some window of the program has the focus
    bool popupOpen = false;       // a menu or modal is up: a due autosave waits
    bool blocked = false;         // something the autosave must wait for runs
};

enum class AutosaveStep { None, StartCountdown, StartNow };

// The rules of one frame; StartCountdown has already set the countdown phase, StartNow asks the caller to
// start the autosave at once (no countdown).
AutosaveStep autosaveTick(AutosaveTimers& timers, const AutosaveSettings& settings, const AutosaveFrame& frame);
// After a save or a load: the state now counts as saved and the timers start over.
void noteAutosaveSaved(AutosaveTimers& timers, std::uint64_t stateHash, double uiTime, std::int64_t steadyNow);

}  // namespace zelt
