#pragma once
// The numpad panel keys: each toggles one panel or overlay (with Ctrl, or with Alt in the Blender keymap).
#include "ui/keys.h"

#include <array>

namespace zelt {

struct NumpadPanelKey {
    ui::Key key;
    const char* keyName;  // as the key reference shows it: "Num 0"
    const char* panel;  // the panel's window name, as the panel list knows it
};

inline constexpr std::size_t kNumpadPanelKeys = 14;
const std::array<NumpadPanelKey, kNumpadPanelKeys>& numpadPanelTable();

// Ctrl+Alt with Num 1 ... Num 9, Num 0: saved layouts 0 ... 9.
inline constexpr std::array<ui::Key, 10> kLayoutKeys = {
    ui::Key::Keypad1, ui::Key::Keypad2, ui::Key::Keypad3, ui::Key::Keypad4, ui::Key::Keypad5,
    ui::Key::Keypad6, ui::Key::Keypad7, ui::Key::Keypad8, ui::Key::Keypad9, ui::Key::Keypad0};

}  // namespace zelt
