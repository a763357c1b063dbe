/*
 * Runs a looping splash animation's timing on one background thread, steered by four atomic flags.
 * startSplash resets the flags and starts the thread, dismissSplash asks for an end that
 * splashEndTime works out, and closeSplash ends the thread at once. gShown is set before the
 * thread starts and cleared by the thread as it leaves. loadFrame supplies no frame here, so the
 * thread clears gShown and returns straight away.
 */
#include "app/panels/picture_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace zelt {
namespace {

std::thread gThread;
std::atomic<bool> gShown{false};
std::atomic<bool> gDismiss{false};
std::atomic<bool> gEndAtOnce{false};
std::atomic<bool> gClose{false};

// Frames of the animation; none are built into this program yet.
bool loadFrame(int) { return false; }

void splashThread()
{
    if (!loadFrame(0)) {
        gShown.store(false);
        return;
    }
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
    const auto start = Clock::now();
    double endTime = -1;
    int shownFrame = 0;
    while (!gClose.load()) {
        const double t = seconds(start);
        // endTime is worked out once, at the first pass that sees the dismissal.
        if (gDismiss.load() && endTime < 0) endTime = splashEndTime(t, gEndAtOnce.load());
        if (endTime >= 0 && t >= endTime) break;
        const int frame = splashFrameAt(t);
        if (frame != shownFrame) {
            for (int k = 0; k < 3; ++k) loadFrame((frame + k) % 60);
            shownFrame = frame;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    if (!gClose.load() && loadFrame(59)) {
        const auto fadeStart = Clock::now();
        while (!gClose.load() && seconds(fadeStart) < 0.1) {
            (void)splashFadeAlpha(seconds(fadeStart));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }
    gShown.store(false);
}

}  // namespace

bool splashDisabledBy(const char* value) { return value && value[0] != '\0' && value[0] != '0'; }

void startSplash()
{
    if (splashDisabledBy(std::getenv("ZELTA_NO_SPLASH"))) return;
    if (gThread.joinable()) {
        if (gShown.load()) return;
        // A finished thread stays joinable, and assigning over a joinable std::thread would
        // terminate the program.
        gThread.join();
    }
    gDismiss.store(false);
    gEndAtOnce.store(false);
    gClose.store(false);
    gShown.store(true);
    gThread = std::thread(splashThread);
}

bool dismissSplash(bool letItFinish)
{
    gEndAtOnce.store(!letItFinish);
    return gDismiss.exchange(true);
}

void closeSplash()
{
    if (!gThread.joinable()) return;
    gClose.store(true);
    // A thread cannot join itself, so a call from the splash thread detaches it instead.
    if (gThread.get_id() != std::this_thread::get_id()) gThread.join();
    else gThread.detach();
}

bool splashShown() { return gShown.load(); }

int splashFrameAt(double seconds) { return int(std::floor(seconds * 60.0)) % 60; }

double splashEndTime(double dismissedAt, bool endAtOnce)
{
    // A dismissal at 3.4 s that may finish ends at 5.0 s.
    return endAtOnce ? dismissedAt : std::floor(dismissedAt) + 2.0;
}

int splashFadeAlpha(double fadeSeconds)
{
    const double a = (1.0 - std::clamp(fadeSeconds / 0.1, 0.0, 1.0)) * 255.0;
    return int(std::lround(a));
}

}  // namespace zelt
