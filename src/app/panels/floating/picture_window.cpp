#include "app/panels/floating/picture_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/panels/floating/picture_frames.h"
#include "core/thread_start.h"
#include "platform/layered_window.h"
#include "render/image_codecs.h"

namespace zelt {
namespace {

std::thread gThread;
std::atomic<bool> gShown{false};
std::atomic<bool> gDismiss{false};
std::atomic<bool> gEndAtOnce{false};
std::atomic<bool> gClose{false};

// The frames, decoded on the picture thread as their time comes, and the window that shows them.
struct SplashFrames {
    platform::LayeredWindow window;
    int width = 0, height = 0;
    std::vector<std::uint8_t> frames[kPictureFrameCount];

    // Makes sure the frame is decoded; one whose size differs from the first frame's stays empty.
    bool loadFrame(int index)
    {
        if (index < 0 || index >= kPictureFrameCount) return false;
        std::vector<std::uint8_t>& slot = frames[index];
        if (!slot.empty()) return true;
        int w = 0, h = 0;
        std::vector<std::uint8_t> pixels;
        if (!loadPictureFrame(index, w, h, pixels) || w != width || h != height) return false;
        slot = std::move(pixels);
        return true;
    }
    void show(int index, int alpha)
    {
        if (index >= 0 && index < kPictureFrameCount && !frames[index].empty()) window.update(frames[index].data(), alpha);
    }
};

void splashThread()
{
    SplashFrames s;
    std::vector<std::uint8_t> first;
    if (!loadPictureFrame(0, s.width, s.height, first) || s.width <= 0 || s.height <= 0 ||
        !s.window.open("ZELTA", "ZeltaSplash", s.width, s.height)) {
        gShown.store(false);
        return;
    }
    s.frames[0] = std::move(first);
    s.window.show();
    s.show(0, 255);
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
    const auto start = Clock::now();
    double endTime = -1;
    int shownFrame = 0;
    while (!gClose.load()) {
        s.window.dispatchEvents();
        const double t = seconds(start);
        if (gDismiss.load() && endTime < 0) endTime = splashEndTime(t, gEndAtOnce.load());
        if (endTime >= 0 && t >= endTime) break;
        const int frame = splashFrameAt(t);
        if (frame != shownFrame) {
            // Two frames ahead are decoded too, so each is ready when its time comes.
            for (int k = 0; k < 3; ++k) s.loadFrame((frame + k) % kPictureFrameCount);
            s.show(frame, 255);
            shownFrame = frame;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    if (!gClose.load() && s.loadFrame(kPictureFrameCount - 1)) {
        const auto fadeStart = Clock::now();
        while (!gClose.load()) {
            s.window.dispatchEvents();
            const double faded = seconds(fadeStart);
            if (faded >= 0.1) break;
            s.show(kPictureFrameCount - 1, splashFadeAlpha(faded));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }
    s.window.close();
    gShown.store(false);
}

}  // namespace

bool loadPictureFrame(int index, int& width, int& height, std::vector<std::uint8_t>& bgra)
{
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    if (!pictureFrameFile(index, bytes, size) || size == 0) return false;
    std::string error;
    if (!decodeImageRgba(bytes, size, &bgra, &width, &height, &error)) return false;
    // Premultiplied BGRA, as a window with per-pixel alpha takes it.
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const unsigned r = bgra[i], g = bgra[i + 1], b = bgra[i + 2], a = bgra[i + 3];
        bgra[i] = std::uint8_t(b * a / 255);
        bgra[i + 1] = std::uint8_t(g * a / 255);
        bgra[i + 2] = std::uint8_t(r * a / 255);
    }
    return true;
}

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
    try {
        gThread = startThread([] {
            // A picture that cannot be shown (its memory, the window) is simply not shown.
            try {
                splashThread();
            } catch (const std::exception&) {
                gShown.store(false);
            }
        });
    } catch (const std::system_error&) {
        gShown.store(false);
    }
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

int splashFrameAt(double seconds) { return int(std::floor(seconds * 60.0)) % 60; }

double splashEndTime(double dismissedAt, bool endAtOnce)
{
    return endAtOnce ? dismissedAt : std::floor(dismissedAt) + 2.0;
}

int splashFadeAlpha(double fadeSeconds)
{
    const double a = (1.0 - std::clamp(fadeSeconds / 0.1, 0.0, 1.0)) * 255.0;
    return int(std::lround(a));
}

}  // namespace zelt
