/*
 * Holds the one table that ties numpad keys to panel names.
 */
#include "app/panels/keys.h"

namespace zelt {

const std::array<NumpadPanelKey, kNumpadPanelKeys>& numpadPanelTable()
{
    using ui::Key;
    // Built on the first call and kept, so the returned reference stays valid. Removing a row
    // without lowering kNumpadPanelKeys still compiles, but leaves a last entry with null texts.
    static const std::array<NumpadPanelKey, kNumpadPanelKeys> table = {{
        {Key::Keypad0, "Num 0", "Open"},
        {Key::Keypad1, "Num 1", "View VR"},
        {Key::Keypad2, "Num 2", "View 3D"},
        {Key::Keypad3, "Num 3", "Draw / Edit"},
        {Key::Keypad4, "Num 4", "Surfaces"},
        {Key::Keypad5, "Num 5", "Work plane"},
        {Key::Keypad6, "Num 6", "Point cloud edit"},
        {Key::Keypad7, "Num 7", "Controls"},
        {Key::Keypad8, "Num 8", "Section"},
        {Key::KeypadAdd, "Num +", "Layers"},
        {Key::KeypadMultiply, "Num *", "Registration"},
        {Key::Keypad9, "Num 9", "VR mirror"},
        {Key::KeypadDecimal, "Num .", "Spectator 3D"},
        {Key::KeypadDivide, "Num /", "Status overlay"},
    }};
    return table;
}

}  // namespace zelt
