#pragma once
// The window's key, character, mouse-button and pointer events, handed to the UI a frame at a time in the order
// they came.
// The UI keeps only each key's current state and reads a frame's characters after all of its events, so events
// that arrive between two frames (a quick tap, a chord sent at once, a burst typed while a frame was slow) would
// cancel out or land in the wrong place. The UI sees the events of a frame up to the first of:
// - a release that follows any press of the frame (the frame must see the key down, with the modifiers that were
//   down when it was pressed, also when the modifier was pressed a frame earlier and let go first); a character
//   key let go while a text field has the keys and no modifier is down does not end the frame (its character
//   went with the press);
// - a press of a key the frame saw let go (the two would cancel out, and a key tapped twice count once), but for
//   a character key pressed again while a text field has the keys;
// - a blank typed into a text field (a field may end an entry on it, as the command line does: what follows
//   belongs to the next one);
// - a modifier pressed after characters of the frame (the UI drops characters typed with Ctrl down);
// - a mouse-button press after characters of the frame (a field the press takes the keyboard from drops the
//   frame's characters);
// - a modifier let go after a mouse button's release of the frame (a click acts on the release, with the
//   modifiers down then);
// - a mouse-button press, Enter, Tab or Escape: the keyboard may move to another field. What follows waits
//   until a frame ends with a text field holding the keys (a field that takes the keyboard in a later frame,
//   as the command line does after Enter, gets them all), or a few frames at most.
// The rest waits, in its order, for the next frames. The pointer's moves wait only behind what waits, and behind a
// press or a mouse button's release of the frame: the frame sees each press and click where the pointer was then.
// They do not wait for a text field to take the keyboard.
#include <cstdint>
#include <optional>
#include <vector>

struct GLFWwindow;

namespace zelt {

struct KeyEvent {
    int key = 0, scancode = 0, action = 0, mods = 0;
};

// Window coordinates, as the window reports the pointer.
struct PointerPosition {
    double x = 0, y = 0;
};

// One event of the window as it came: a key, a character, a mouse button, a move of the pointer, or the pointer
// coming onto the window or leaving it.
struct InputEvent {
    enum class Kind { key, character, mouseButton, pointer, pointerCrossing } kind = Kind::key;
    KeyEvent key;              // key: the key; mouseButton: key.key is the button, key.action and key.mods
    unsigned character = 0;    // character
    PointerPosition pointer;   // pointer
    bool entered = false;      // pointerCrossing: came onto the window (or left it)
};

class InputTrickle {
public:
    using KeyForward = void (*)(GLFWwindow*, int, int, int, int);
    using CharForward = void (*)(GLFWwindow*, unsigned);
    using ButtonForward = void (*)(GLFWwindow*, int, int, int);
    using PointerForward = void (*)(GLFWwindow*, double, double);
    using CrossingForward = void (*)(GLFWwindow*, int);
    // The UI's callbacks.
    KeyForward forward = nullptr;
    CharForward forwardChar = nullptr;
    ButtonForward forwardButton = nullptr;
    PointerForward forwardPointer = nullptr;
    CrossingForward forwardCrossing = nullptr;
    // Frames a move of the keyboard waits at most for a text field to take it.
    static constexpr int kFocusWaitFrames = 5;

    // Whether the event goes on to the UI now; one held back is kept, in order, for the next frames.
    bool passOn(const InputEvent& e);
    bool passOn(const KeyEvent& e) { return passOn(InputEvent{InputEvent::Kind::key, e, 0, {}, false}); }
    // At the start of a frame turn, before new events are read: everything held back, in order, and a new frame.
    std::vector<InputEvent> takeHeld();
    // The window's events: passed on, or held.
    void onKey(GLFWwindow* window, const KeyEvent& e);
    void onChar(GLFWwindow* window, unsigned c);
    void onMouseButton(GLFWwindow* window, int button, int action, int mods);
    void onPointer(GLFWwindow* window, double x, double y);
    void onPointerCrossing(GLFWwindow* window, int entered);
    // The program placed the pointer itself (a warp, or the cursor given back after first-person mode): the
    // window reports no move for that, so its position is taken as a move of the pointer now.
    void pointerPlaced(GLFWwindow* window);
    // At the start of a frame turn: the held events go on to the UI as far as this frame takes them; the rest
    // stays. textFieldHasKeys: a text field held the keyboard at the end of the last frame.
    void replayHeld(GLFWwindow* window, bool textFieldHasKeys = false);
    bool holding() const { return !held_.empty(); }
    // Whether the UI is to see the button down this frame, as the events handed to it say: held down, or pressed
    // since the last call (a press and its release between two frames). The window's own button state runs ahead
    // of what is held back, so a click would reach the UI before the characters typed ahead of it.
    bool buttonDownForFrame(int button);
    // Where the events handed to the UI left the pointer (the window's own position runs ahead of what is held
    // back, so a click would act where the pointer went after it); none before the window reported a move, and
    // from the pointer's leaving the window until its next move (the window's own position is the one then).
    std::optional<PointerPosition> pointerForFrame() const { return pointer_; }

private:
    void deliver(GLFWwindow* window, const InputEvent& e);
    void newFrame(bool textFieldHasKeys);

    bool pressedThisFrame_ = false, charactersThisFrame_ = false, buttonReleasedThisFrame_ = false, frameEnded_ = false;
    bool textFieldHasKeys_ = false;
    bool pointerPinned_ = false;  // the frame saw a press or a button's release: it keeps the pointer there
    std::vector<int> keysPressedThisFrame_, keysReleasedThisFrame_;
    int focusWait_ = 0;  // frames left to wait for a text field after a move of the keyboard
    std::vector<InputEvent> held_;
    unsigned buttonsDown_ = 0, buttonsPressed_ = 0;  // one bit a button, as delivered to the UI
    std::optional<PointerPosition> pointer_;         // as delivered to the UI
};

// The main window's.
InputTrickle& mainWindowInput();

}  // namespace zelt
