#pragma once
// Key releases held back to the next frame. The UI keeps only each key's current state, so a press and its
// release that arrive between two frames (a quick tap while the program waits for input, a chord sent at once)
// would cancel out before any frame saw the key. A release that follows any press of the same batch of events
// waits for the next frame, and every later release of that batch with it, so a modifier is still down when its
// chord's key is seen (also when the modifier was pressed a frame earlier and let go first).
#include <vector>

struct GLFWwindow;

namespace zelt {

struct KeyEvent {
    int key = 0, scancode = 0, action = 0, mods = 0;
};

class QuickKeyReleases {
public:
    using Forward = void (*)(GLFWwindow*, int, int, int, int);
    Forward forward = nullptr;  // the UI's key callback

    // Whether the event goes on to the UI now; a held release is kept for `takeHeld`.
    bool passOn(const KeyEvent& e);
    // At the start of a frame turn, before new events are read: the releases held back, in their order.
    std::vector<KeyEvent> takeHeld();
    // The window's key event: passed on, or held.
    void onKey(GLFWwindow* window, const KeyEvent& e);
    // The held releases go on to the UI (the frame before saw their keys down).
    void replayHeld(GLFWwindow* window);

private:
    bool pressedThisBatch_ = false;
    std::vector<KeyEvent> held_;
};

// The main window's.
QuickKeyReleases& mainWindowKeyReleases();

}  // namespace zelt
