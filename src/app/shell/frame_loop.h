#pragma once
// The shell: start-up, the frame loop and its UI frame, the global keys, shutdown. It knows every part and
// calls them all (clouds, project, view, drafting, panels, links, synth, vr, objects, gpu, common); no part calls it.
//
// The frame loop: one turn per frame with its pacing, the job pumps, presentation and the frame-time rings.
#include "app/common/chrome_services.h"
#include "app/shell/frame_pacing.h"
#include "app/shell/frame_time_ring.h"
#include "app/drafting/global_keys.h"

#include <cstddef>
#include <cstdint>

namespace zelt {

class App;

// Values kept across turns of the frame loop (locals of run in spirit; kept together so each step is a method).
struct FrameLoopState {
    bool pipelineSaved = false;
    std::size_t pipelineInitialSize = 0;
    double startTime = 0;        // GLFW seconds at the end of start-up
    double lastInputTime = 0;
    double startMonotonic = 0;   // for the 8-second rule of showing the window
    double frameStart = -1;
    std::uint64_t undoSeen = 0, redoSeen = 0;
    bool countersSeen = false;
    bool windowShown = false;
    int shownCheckTurns = 0;
    bool vrWasRunning = false;
    KeySequence sequence;
    bool pictureUp = false;
    int pictureFrame = -1;
    std::uint64_t frameCount = 0;
    bool firstPresentReported = false;
    bool firstUiFrame = true;
};

struct FrameLoop final : FrameClock {
    explicit FrameLoop(App& owner);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;
    App& app;

    void frameTurn();
    // Keeps this turn's start and records the time since the previous turn's start (none at the first turn).
    void recordFrameInterval();
    PacingInput pacingInput(double now) const;
    bool animating() const;
    // What it answers for the parts below (app/common/chrome_services.h).
    std::uint64_t frameCount() const override { return loop.frameCount; }
    bool loadingNow() const override;
    double lastIdleWaitTime() const override { return lastIdleWait; }
    void pointerPlaced() override;
    bool hardBusy() const override;
    bool softBusy() const override;
    bool windowSettling() const override;
    void frameTimes(std::vector<float>& work, std::vector<float>& interval) const override;

    void runJobPumps();

    void presentFrame();
    void showWindowWhenSettled();
    // From the second turn on, when no default project is pending, no project is being opened and no layout
    // waits (the window is shown anyway after 8 seconds).
    bool readyToShowWindow() const;

    double lastIdleWait = -100.0;

    double lastActivity = -1.0;

    FrameLoopState loop;
    // An idle frame that would put the same picture on the screen is not drawn again, except when the window
    // system asks for a repaint, the swapchain was rebuilt, or a second has passed.
    std::uint64_t lastPresentedHash = 0;
    double lastPresentTime = -100.0;
    FrameTimeRing frameIntervals;  // time between the starts of two turns
    FrameTimeRing frameCpuTimes;   // time from a turn's start to its UI being rendered
};

}  // namespace zelt
