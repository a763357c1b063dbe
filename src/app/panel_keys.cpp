/*
 * Gives the fixed pairing of 14 numpad keys with panel window names as one table, built on the
 * first call and handed out by reference.
 */
#include "app/panel_keys.h"

namespace zelt {

const std::array<NumpadPanelKey, kNumpadPanelKeys>& numpadPanelTable()
{
    using ui::Key;
    // Names such as "Layers" and "Work plane" repeat, letter for letter, the names
    // DeskPanels::registerPanels uses.
    static const std::array<NumpadPanelKey, kNumpadPanelKeys> table = {{
        {Key::Keypad0, "Open"},
        {Key::Keypad1, "View VR"},
        {Key::Keypad2, "View 3D"},
        {Key::Keypad3, "Draw / Edit"},
        {Key::Keypad4, "Surfaces"},
        {Key::Keypad5, "Work plane"},
        {Key::Keypad6, "Point cloud edit"},
        {Key::Keypad7, "Controls"},
        {Key::Keypad8, "Section"},
        {Key::KeypadAdd, "Layers"},
        {Key::KeypadMultiply, "Registration"},
        {Key::Keypad9, "VR mirror"},
        {Key::KeypadDecimal, "Spectator 3D"},
        {Key::KeypadDivide, "Status overlay"},
    }};
    return table;
}

}  // namespace zelt
