#pragma once
// How long the UI thread may sleep at the start of a frame-loop turn, and whether a finished UI frame is
// presented.
#include <cstdint>

namespace zelt {

struct PacingInput {
    bool minimised = false;
    bool hardBusy = false;             // a job that needs every frame (load, VR, region move, detection, ...)
    bool animating = false;            // turntable, landing window, panel flash
    bool windowShown = true;           // the main window was shown
    bool automationClient = false;     // a UI-automation client is connected
    bool assistantCallWaiting = false; // an assistant tool call waits for the UI thread
    double now = 0;                    // GLFW seconds
    double lastInputTime = -100;       // last local input
    double lastPhoneInput = -100;      // last input from the phone link
};

struct PacingDecision {
    enum class Kind { Poll, Wait } kind = Kind::Poll;
    double timeout = 0;    // seconds, for Wait
    bool idleWait = false; // the idle wait (the caller notes its time)
    bool operator==(const PacingDecision&) const = default;
};

inline constexpr double kIdleAfterSeconds = 0.75;
inline constexpr double kIdleWaitSeconds = 0.1;
inline constexpr double kMinimisedBusyWait = 1.0 / 30.0;
inline constexpr double kMinimisedIdleWait = 0.25;

// Soft-busy jobs (registration, noise, synthetic data, ...) are not an input here: they do not keep the loop
// awake, they only make the App's busy flag true.
PacingDecision framePacing(const PacingInput& in);

struct PresentInput {
    bool repaintAsked = false;      // the window system asks (uncovered, resized)
    bool viewImageChanged = false;  // the 3D view drew a new picture into its texture this frame
    bool firstPresented = false;
    std::uint64_t drawHash = 0, lastPresentedHash = 0;
    double now = 0, lastPresentTime = 0;
};
inline constexpr double kPresentFallbackSeconds = 5.0;

// A frame goes to the screen when something asks for it or its draw data changed; the 3D view's picture changes
// inside its texture, which the draw data cannot show, so a new picture asks too. The other pictures (VR mirror,
// scan grid) are new images with new texture ids, which the draw data shows; a present every few seconds is
// only a safety net, kept rare because each present of an idle window costs a share of a core.
bool presentWanted(const PresentInput& in);

}  // namespace zelt
