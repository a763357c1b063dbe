#pragma once
// Named keys as the newer Dear ImGui input API spells them, mapped onto 1.86, whose GLFW back-end keeps key
// states in io.KeysDown indexed by GLFW key codes.
#include <string_view>

namespace zelt::ui {

enum class Key {
    None,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    A, B, C, D, E, G, H, K, Q, R, S, V, W, X, Y, Z,
    Up, Down, Left, Right,
    Escape, Delete, Enter, Tab, Backspace,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadAdd, KeypadSubtract, KeypadMultiply, KeypadDivide, KeypadDecimal, KeypadEnter,
    LeftCtrl, RightCtrl, LeftShift, RightShift, LeftAlt, RightAlt,
    I, L, P, U,
    Home, GraveAccent, Period, Comma,
    Count
};

// GLFW key code of a key; -1 for None and Count.
int glfwKeyOf(Key key);
// The key's display text ("F1", "Up", "Num 5"); "-" for None.
std::string_view keyName(Key key);

// State queries against the current ImGui context (all false without one).
bool isKeyDown(Key key);
bool isKeyPressed(Key key, bool repeat = false);
bool isKeyReleased(Key key);
bool ctrlHeld();
bool shiftHeld();
bool altHeld();
// 1 while the key is held, else 0: keyboard flight forms its axes as W - S, D - A and E - Q.
float keyAxisValue(Key key);

}  // namespace zelt::ui
