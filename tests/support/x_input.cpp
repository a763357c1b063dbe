/*
 * Injects key and mouse button events into the X server through XTest, over one connection shared
 * by the process. Each sending function takes the mutex, fetches that connection, queues its
 * events with millisecond delays, and ends in XSync, which flushes the queue and waits for the
 * server. A null connection makes each of them return false before anything is queued.
 */
#include "support/x_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace zelt::test {
namespace {

// The test's one connection to its display, opened on first use and kept for the test program's life.
Display* testDisplay()
{
    static std::once_flag once;
    static Display* display = nullptr;
    // The outcome is kept either way: after a failed first attempt later calls get null again,
    // without a new try.
    std::call_once(once, [] {
        Display* d = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (d && !XTestQueryExtension(d, &event, &error, &major, &minor)) {
            XCloseDisplay(d);
            d = nullptr;
        }
        display = d;
    });
    return display;
}

unsigned long milliseconds(double seconds)
{
    // Limits a delay to one second: 0.25 gives 250, 3.0 gives 1000, and a negative value gives 0.
    return static_cast<unsigned long>(std::lround(std::clamp(seconds, 0.0, 1.0) * 1000.0));
}

std::mutex& sendMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool tapKeyByServer(const std::string& key, double holdSeconds)
{
    std::lock_guard lock(sendMutex());
    Display* d = testDisplay();
    if (!d) return false;
    const KeySym sym = XStringToKeysym(key.c_str());
    if (sym == NoSymbol) return false;
    const KeyCode code = XKeysymToKeycode(d, sym);
    // A key whose symbol sits on a shifted level would arrive as its unshifted symbol.
    if (code == 0 || XkbKeycodeToKeysym(d, code, 0, 0) != sym) return false;
    if (!XTestFakeKeyEvent(d, code, True, CurrentTime) || !XTestFakeKeyEvent(d, code, False, milliseconds(holdSeconds)))
        return false;
    // The server answers once it has taken both in, the release after its delay.
    XSync(d, False);
    return true;
}

bool typeByServer(const std::string& text, double delaySeconds)
{
    std::lock_guard lock(sendMutex());
    Display* d = testDisplay();
    if (!d) return false;
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    struct Tap {
        KeyCode code;
        bool shifted;
    };
    // All characters are resolved before the first event goes out, so a failure at the last one
    // still leaves nothing typed.
    std::vector<Tap> taps;
    for (unsigned char ch : text) {
        // The keysyms of printable ASCII are the characters' own codes.
        if (ch < 0x20 || ch > 0x7e) return false;
        const KeySym sym = ch;
        const KeyCode code = XKeysymToKeycode(d, sym);
        if (code == 0) return false;
        // Level 0 is the key alone and level 1 the key with Shift: on a US layout 'a' is plain,
        // while 'A' is found on the same key at level 1.
        const bool plain = XkbKeycodeToKeysym(d, code, 0, 0) == sym;
        if (!plain && (shift == 0 || XkbKeycodeToKeysym(d, code, 0, 1) != sym)) return false;
        taps.push_back({code, !plain});
    }
    // The hold never exceeds the gap: 0.05 s gives 50 and 10, 0.005 s gives 5 and 5.
    const unsigned long gap = milliseconds(delaySeconds), hold = std::min<unsigned long>(10, gap);
    for (std::size_t i = 0; i < taps.size(); ++i) {
        const unsigned long before = i == 0 ? CurrentTime : gap;
        // For a shifted character the gap is spent before Shift goes down, and the key then
        // follows at once; otherwise the gap would count twice.
        if (taps[i].shifted) XTestFakeKeyEvent(d, shift, True, before);
        XTestFakeKeyEvent(d, taps[i].code, True, taps[i].shifted ? CurrentTime : before);
        XTestFakeKeyEvent(d, taps[i].code, False, hold);
        if (taps[i].shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    }
    XSync(d, False);
    return true;
}

bool doubleClickByServer(unsigned button, double gapSeconds)
{
    std::lock_guard lock(sendMutex());
    Display* d = testDisplay();
    if (!d) return false;
    const unsigned long gap = milliseconds(gapSeconds), hold = std::min<unsigned long>(10, gap);
    const bool sent = XTestFakeButtonEvent(d, button, True, CurrentTime) && XTestFakeButtonEvent(d, button, False, hold) &&
                      XTestFakeButtonEvent(d, button, True, gap) && XTestFakeButtonEvent(d, button, False, hold);
    // Runs even when a call above failed, so that events already queued still reach the server.
    XSync(d, False);
    return sent;
}

}  // namespace zelt::test
