#include "app/picture_window.h"

#include <atomic>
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
    auto start = std::chrono::steady_clock::now();
    double endTime = -1;
    while (!gClose.load()) {
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (gDismiss.load() && endTime < 0) endTime = gEndAtOnce.load() ? t : double(int(t) + 2);
        if (endTime >= 0 && t >= endTime) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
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
    if (gThread.get_id() != std::this_thread::get_id()) gThread.join();
    else gThread.detach();
}

bool splashShown() { return gShown.load(); }

}  // namespace zelt
