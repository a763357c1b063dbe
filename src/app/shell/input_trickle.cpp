#include "app/shell/input_trickle.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <utility>

#include "links/automation_snapshot.h"

namespace zelt {

namespace {

bool movesTheKeyboard(int key)
{
    return key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER || key == GLFW_KEY_TAB || key == GLFW_KEY_ESCAPE;
}

// The modifiers the UI drops characters under (Shift only changes which character comes).
bool dropsCharacters(int key)
{
    return key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL || key == GLFW_KEY_LEFT_ALT ||
           key == GLFW_KEY_RIGHT_ALT || key == GLFW_KEY_LEFT_SUPER || key == GLFW_KEY_RIGHT_SUPER;
}

// Keys whose press gives a character (the keypad's with Num Lock on).
bool characterKey(int key)
{
    return (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT) || key == GLFW_KEY_WORLD_1 ||
           key == GLFW_KEY_WORLD_2 || (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_ADD) || key == GLFW_KEY_KP_EQUAL;
}

bool isModifier(int key)
{
    return dropsCharacters(key) || key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT;
}

bool isRelease(const InputEvent& e)
{
    return (e.kind == InputEvent::Kind::key || e.kind == InputEvent::Kind::mouseButton) && e.key.action == GLFW_RELEASE;
}

bool isPointer(const InputEvent& e)
{
    return e.kind == InputEvent::Kind::pointer || e.kind == InputEvent::Kind::pointerCrossing;
}

}  // namespace

bool InputTrickle::passOn(const InputEvent& e)
{
    auto hold = [&] {
        frameEnded_ = true;
        held_.push_back(e);
        return false;
    };
    // A move does not take the keyboard anywhere: it goes on past the end of a frame, unless it would move a
    // press or click of the frame, or overtake what waits.
    if (isPointer(e)) {
        if (held_.empty() && !pointerPinned_) return true;
        return hold();
    }
    if (frameEnded_ || !held_.empty()) return hold();
    switch (e.kind) {
    case InputEvent::Kind::character:
        charactersThisFrame_ = true;
        if (e.character == ' ' && textFieldHasKeys_) frameEnded_ = true;
        return true;
    case InputEvent::Kind::mouseButton:
        if (e.key.action == GLFW_PRESS) {
            // A press away from the field that has the keys lets go of it before the field reads the frame's
            // characters, which would be lost (the end of a name typed just before a click on Save).
            if (charactersThisFrame_) return hold();
            frameEnded_ = true;
            focusWait_ = kFocusWaitFrames;
        } else {
            buttonReleasedThisFrame_ = true;
        }
        return true;
    case InputEvent::Kind::key:
    case InputEvent::Kind::pointer:
    case InputEvent::Kind::pointerCrossing: break;
    }
    const KeyEvent& k = e.key;
    const bool plainCharacter = characterKey(k.key) && !(k.mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER));
    if (k.action == GLFW_PRESS) {
        if (charactersThisFrame_ && dropsCharacters(k.key)) return hold();
        // The key let go and pressed again in one frame would read as held on: the second tap of a key tapped
        // twice on a slow frame would be lost. A character typed into a field comes with its press.
        const bool releasedThisFrame =
            std::find(keysReleasedThisFrame_.begin(), keysReleasedThisFrame_.end(), k.key) != keysReleasedThisFrame_.end();
        if (releasedThisFrame && !(textFieldHasKeys_ && plainCharacter)) return hold();
        pressedThisFrame_ = true;
        keysPressedThisFrame_.push_back(k.key);
        if (movesTheKeyboard(k.key)) {
            frameEnded_ = true;
            focusWait_ = kFocusWaitFrames;
        }
        return true;
    }
    // A click takes effect on the button's release, with the modifiers down then: a Ctrl+click's Ctrl is let go
    // a frame later.
    if (k.action == GLFW_RELEASE && buttonReleasedThisFrame_ && isModifier(k.key)) return hold();
    if (k.action != GLFW_RELEASE) return true;
    if (!pressedThisFrame_) {
        keysReleasedThisFrame_.push_back(k.key);
        return true;
    }
    if (textFieldHasKeys_ && plainCharacter) {
        // No frame sees this key held: its press is counted here, unless an earlier frame saw it down.
        if (std::find(keysPressedThisFrame_.begin(), keysPressedThisFrame_.end(), k.key) != keysPressedThisFrame_.end())
            links::automationCountTakenPress();
        keysReleasedThisFrame_.push_back(k.key);
        return true;
    }
    return hold();
}

void InputTrickle::newFrame(bool textFieldHasKeys)
{
    pressedThisFrame_ = charactersThisFrame_ = buttonReleasedThisFrame_ = frameEnded_ = pointerPinned_ = false;
    keysPressedThisFrame_.clear();
    keysReleasedThisFrame_.clear();
    textFieldHasKeys_ = textFieldHasKeys;
}

std::vector<InputEvent> InputTrickle::takeHeld()
{
    newFrame(false);
    std::vector<InputEvent> out;
    out.swap(held_);
    return out;
}

bool InputTrickle::buttonDownForFrame(int button)
{
    if (button < 0 || button >= 32) return false;
    const unsigned bit = 1u << button;
    const bool down = ((buttonsDown_ | buttonsPressed_) & bit) != 0;
    buttonsPressed_ &= ~bit;
    return down;
}

void InputTrickle::deliver(GLFWwindow* window, const InputEvent& e)
{
    if (e.kind == InputEvent::Kind::mouseButton && e.key.key >= 0 && e.key.key < 32) {
        const unsigned bit = 1u << e.key.key;
        if (e.key.action == GLFW_PRESS) buttonsDown_ |= bit, buttonsPressed_ |= bit;
        else if (e.key.action == GLFW_RELEASE) buttonsDown_ &= ~bit;
    }
    if (e.kind == InputEvent::Kind::mouseButton) pointerPinned_ = true;
    switch (e.kind) {
    case InputEvent::Kind::key:
        if (forward) forward(window, e.key.key, e.key.scancode, e.key.action, e.key.mods);
        break;
    case InputEvent::Kind::character:
        if (forwardChar) forwardChar(window, e.character);
        break;
    case InputEvent::Kind::mouseButton:
        if (forwardButton) forwardButton(window, e.key.key, e.key.action, e.key.mods);
        break;
    case InputEvent::Kind::pointer:
        pointer_ = e.pointer;
        if (forwardPointer) forwardPointer(window, e.pointer.x, e.pointer.y);
        break;
    case InputEvent::Kind::pointerCrossing:
        if (!e.entered) pointer_.reset();
        if (forwardCrossing) forwardCrossing(window, e.entered ? 1 : 0);
        break;
    }
}

void InputTrickle::onKey(GLFWwindow* window, const KeyEvent& e)
{
    if (passOn(e)) deliver(window, InputEvent{InputEvent::Kind::key, e, 0, {}, false});
}

void InputTrickle::onChar(GLFWwindow* window, unsigned c)
{
    const InputEvent e{InputEvent::Kind::character, {}, c, {}, false};
    if (passOn(e)) deliver(window, e);
}

void InputTrickle::onMouseButton(GLFWwindow* window, int button, int action, int mods)
{
    const InputEvent e{InputEvent::Kind::mouseButton, {button, 0, action, mods}, 0, {}, false};
    if (passOn(e)) deliver(window, e);
}

void InputTrickle::onPointer(GLFWwindow* window, double x, double y)
{
    const InputEvent e{InputEvent::Kind::pointer, {}, 0, {x, y}, false};
    if (passOn(e)) deliver(window, e);
}

void InputTrickle::onPointerCrossing(GLFWwindow* window, int entered)
{
    const InputEvent e{InputEvent::Kind::pointerCrossing, {}, 0, {}, entered != 0};
    if (passOn(e)) deliver(window, e);
}

void InputTrickle::pointerPlaced(GLFWwindow* window)
{
    if (!window) return;
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    onPointer(window, x, y);
}

void InputTrickle::replayHeld(GLFWwindow* window, bool textFieldHasKeys)
{
    if (focusWait_ > 0) focusWait_ = textFieldHasKeys ? 0 : focusWait_ - 1;
    std::vector<InputEvent> events = takeHeld();
    newFrame(textFieldHasKeys);
    std::size_t next = 0, press = 0;
    while (press < events.size() && isPointer(events[press])) ++press;
    if (focusWait_ > 0 && press < events.size() && events[press].kind == InputEvent::Kind::mouseButton &&
        events[press].key.action == GLFW_PRESS) {
        // A button pressed again (the second click of a double click, or a click at the place the pointer moved
        // on to) starts a frame of its own at once: waiting for a field here would space the two clicks past the
        // double-click time on a slow frame.
        while (next <= press) deliver(window, events[next++]);
        focusWait_ = kFocusWaitFrames;
        frameEnded_ = true;
    } else if (focusWait_ > 0) {
        // Still waiting for a field to take the keyboard: only releases of keys the UI saw down, and the pointer's
        // moves, go on.
        for (; next < events.size() && (isRelease(events[next]) || isPointer(events[next])); ++next) {
            const InputEvent& e = events[next];
            if (isPointer(e) && pointerPinned_) break;
            if (e.kind == InputEvent::Kind::key && buttonReleasedThisFrame_ && isModifier(e.key.key)) break;
            if (e.kind == InputEvent::Kind::mouseButton) buttonReleasedThisFrame_ = true;
            deliver(window, e);
        }
        frameEnded_ = true;
    }
    for (; next < events.size(); ++next)
        if (passOn(events[next])) deliver(window, events[next]);
    // The loop must turn again for what is held, also when no new event comes.
    if (window && (!held_.empty() || focusWait_ > 0)) glfwPostEmptyEvent();
}

InputTrickle& mainWindowInput()
{
    static InputTrickle input;
    return input;
}

}  // namespace zelt
