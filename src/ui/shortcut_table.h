#pragma once
// The program's key reference: one fixed table of keys, mouse gestures and typed input, read only by the
// "Keyboard shortcuts" window. Nothing here binds a key; the keys are handled where they act.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::ui {

struct ShortcutRow {
    int tab = 0;       // index into shortcutTabNames
    std::string keys;  // alternatives split by " / ", chord parts by "+"
    std::string what;
    std::string when;  // the context the row holds in, a label only; empty when it always holds
    std::string note;
};

inline constexpr int kShortcutTabs = 8;
inline constexpr int kShortcutTabPanels = 1, kShortcutTabCommandLine = 2, kShortcutTabSnaps = 3,
                     kShortcutTabSelect = 4, kShortcutTabEdit = 5, kShortcutTabDraw = 6;
const std::array<const char*, kShortcutTabs>& shortcutTabNames();

// The static rows, tab by tab in the order the window shows them; made once, never changed.
const std::vector<ShortcutRow>& shortcutTable();
// A row's note in a project in feet where turning its unit words is not enough; "" for every other row.
std::string_view shortcutNoteInFeet(const ShortcutRow& row);

}  // namespace zelt::ui
