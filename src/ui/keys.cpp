/*
 * Answers key questions by turning a Key into its GLFW code and asking ImGui for the state stored
 * under that code. One table holds code and display name for each key and is indexed directly by
 * the enum value, with a compile-time check on the order. The three state queries go through
 * slotOf, which filters out whatever cannot be looked up.
 */
#include "ui/keys.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <array>

namespace zelt::ui {
namespace {

// One table row; `glfw` is -1 where no physical key belongs to the entry.
struct KeyRow {
    Key key;
    int glfw;
    std::string_view name;
};

// A new key needs its row at the same position as in the enum. The array length comes from
// Key::Count, so a surplus row does not compile.
constexpr std::array<KeyRow, std::size_t(Key::Count)> kKeys = {{
    {Key::None, -1, "-"},
    {Key::F1, GLFW_KEY_F1, "F1"}, {Key::F2, GLFW_KEY_F2, "F2"}, {Key::F3, GLFW_KEY_F3, "F3"},
    {Key::F4, GLFW_KEY_F4, "F4"}, {Key::F5, GLFW_KEY_F5, "F5"}, {Key::F6, GLFW_KEY_F6, "F6"},
    {Key::F7, GLFW_KEY_F7, "F7"}, {Key::F8, GLFW_KEY_F8, "F8"}, {Key::F9, GLFW_KEY_F9, "F9"},
    {Key::F10, GLFW_KEY_F10, "F10"}, {Key::F11, GLFW_KEY_F11, "F11"}, {Key::F12, GLFW_KEY_F12, "F12"},
    {Key::A, GLFW_KEY_A, "A"}, {Key::B, GLFW_KEY_B, "B"}, {Key::C, GLFW_KEY_C, "C"}, {Key::D, GLFW_KEY_D, "D"},
    {Key::E, GLFW_KEY_E, "E"}, {Key::G, GLFW_KEY_G, "G"}, {Key::H, GLFW_KEY_H, "H"}, {Key::K, GLFW_KEY_K, "K"},
    {Key::Q, GLFW_KEY_Q, "Q"}, {Key::R, GLFW_KEY_R, "R"}, {Key::S, GLFW_KEY_S, "S"},
    {Key::V, GLFW_KEY_V, "V"}, {Key::W, GLFW_KEY_W, "W"}, {Key::X, GLFW_KEY_X, "X"}, {Key::Y, GLFW_KEY_Y, "Y"},
    {Key::Z, GLFW_KEY_Z, "Z"},
    {Key::Up, GLFW_KEY_UP, "Up"}, {Key::Down, GLFW_KEY_DOWN, "Down"}, {Key::Left, GLFW_KEY_LEFT, "Left"},
    {Key::Right, GLFW_KEY_RIGHT, "Right"},
    {Key::Escape, GLFW_KEY_ESCAPE, "Escape"}, {Key::Delete, GLFW_KEY_DELETE, "Delete"},
    {Key::Enter, GLFW_KEY_ENTER, "Enter"}, {Key::Tab, GLFW_KEY_TAB, "Tab"},
    {Key::Backspace, GLFW_KEY_BACKSPACE, "Backspace"},
    {Key::Keypad0, GLFW_KEY_KP_0, "Num 0"}, {Key::Keypad1, GLFW_KEY_KP_1, "Num 1"},
    {Key::Keypad2, GLFW_KEY_KP_2, "Num 2"}, {Key::Keypad3, GLFW_KEY_KP_3, "Num 3"},
    {Key::Keypad4, GLFW_KEY_KP_4, "Num 4"}, {Key::Keypad5, GLFW_KEY_KP_5, "Num 5"},
    {Key::Keypad6, GLFW_KEY_KP_6, "Num 6"}, {Key::Keypad7, GLFW_KEY_KP_7, "Num 7"},
    {Key::Keypad8, GLFW_KEY_KP_8, "Num 8"}, {Key::Keypad9, GLFW_KEY_KP_9, "Num 9"},
    {Key::KeypadAdd, GLFW_KEY_KP_ADD, "Num +"}, {Key::KeypadSubtract, GLFW_KEY_KP_SUBTRACT, "Num -"},
    {Key::KeypadMultiply, GLFW_KEY_KP_MULTIPLY, "Num *"}, {Key::KeypadDivide, GLFW_KEY_KP_DIVIDE, "Num /"},
    {Key::KeypadDecimal, GLFW_KEY_KP_DECIMAL, "Num ."},
    {Key::KeypadEnter, GLFW_KEY_KP_ENTER, "Num Enter"},
    {Key::LeftCtrl, GLFW_KEY_LEFT_CONTROL, "Left Ctrl"}, {Key::RightCtrl, GLFW_KEY_RIGHT_CONTROL, "Right Ctrl"},
    {Key::LeftShift, GLFW_KEY_LEFT_SHIFT, "Left Shift"}, {Key::RightShift, GLFW_KEY_RIGHT_SHIFT, "Right Shift"},
    {Key::LeftAlt, GLFW_KEY_LEFT_ALT, "Left Alt"}, {Key::RightAlt, GLFW_KEY_RIGHT_ALT, "Right Alt"},
    {Key::I, GLFW_KEY_I, "I"}, {Key::L, GLFW_KEY_L, "L"}, {Key::P, GLFW_KEY_P, "P"},
    {Key::U, GLFW_KEY_U, "U"},
    {Key::Home, GLFW_KEY_HOME, "Home"}, {Key::GraveAccent, GLFW_KEY_GRAVE_ACCENT, "`"},
    {Key::Period, GLFW_KEY_PERIOD, "."}, {Key::Comma, GLFW_KEY_COMMA, ","},
}};

// Also catches a forgotten row: the rows after it shift by one, and the last element is
// zero-filled to Key::None, which does not equal its index.
constexpr bool tableInOrder()
{
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (std::size_t(kKeys[i].key) != i) return false;
    return true;
}
static_assert(tableInOrder(), "key table rows must follow the enum");

// Index into io.KeysDown, or -1 for a key without a code, a missing context or a code beyond the
// array. Callers test for -1 before asking ImGui.
int slotOf(Key key)
{
    int code = glfwKeyOf(key);
    if (code < 0 || !ImGui::GetCurrentContext()) return -1;
    if (code >= int(IM_ARRAYSIZE(ImGui::GetIO().KeysDown))) return -1;
    return code;
}

}  // namespace

int glfwKeyOf(Key key)
{
    // The unsigned cast turns a negative value into a huge one, so a single comparison rejects
    // both ends.
    auto i = std::size_t(key);
    return i < kKeys.size() ? kKeys[i].glfw : -1;
}

std::string_view keyName(Key key)
{
    auto i = std::size_t(key);
    return i < kKeys.size() ? kKeys[i].name : std::string_view("-");
}

bool isKeyDown(Key key)
{
    int slot = slotOf(key);
    return slot >= 0 && ImGui::IsKeyDown(slot);
}

// With `repeat`, a held key reports again at ImGui's repeat delay and rate.
bool isKeyPressed(Key key, bool repeat)
{
    int slot = slotOf(key);
    return slot >= 0 && ImGui::IsKeyPressed(slot, repeat);
}

bool isKeyReleased(Key key)
{
    int slot = slotOf(key);
    return slot >= 0 && ImGui::IsKeyReleased(slot);
}

// The context is tested first because GetIO needs one.
bool ctrlHeld() { return ImGui::GetCurrentContext() && ImGui::GetIO().KeyCtrl; }
bool shiftHeld() { return ImGui::GetCurrentContext() && ImGui::GetIO().KeyShift; }
bool altHeld() { return ImGui::GetCurrentContext() && ImGui::GetIO().KeyAlt; }

// Opposite keys held together cancel: W - S is 1 - 1 = 0.
float keyAxisValue(Key key) { return isKeyDown(key) ? 1.0f : 0.0f; }

}  // namespace zelt::ui
