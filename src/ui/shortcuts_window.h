#pragma once
// The "Keyboard shortcuts" window: the key reference under eight tabs, one search over every row, and the rows
// that follow the settings and the user's data (panel keys, layout keys, function keys, snap keys), made anew
// each frame it is open.
#include "core/length_text.h"
#include "ui/shortcut_table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::ui {

// What the rows made at display time depend on.
struct ShortcutFacts {
    struct PanelKey {
        std::string keyName, panel;  // "Num 0", "Open"
    };
    struct Snap {
        std::string label, key;  // the key text begins with "-" for a target without a key
        std::uint32_t colour = 0;  // 0xRRGGBB
    };
    std::vector<PanelKey> panelKeys;
    std::vector<std::string> layoutNames;
    std::vector<Snap> snaps;
    bool acadFKeys = true, blenderKeys = false;
    LengthText lengths;  // the unit a typed length is in
};

// Panel, layout, function-key and snap rows, in that order.
std::vector<ShortcutRow> madeShortcutRows(const ShortcutFacts& facts);

// The alternatives of a key text, each a list of its chord parts: "Ctrl+Numpad + / -" gives
// {{"Ctrl", "Numpad +"}, {"-"}}; a "+" after a blank or at the end belongs to a key name.
std::vector<std::vector<std::string>> splitKeyText(std::string_view keys);

// The row's keys, what, when, note and tab name, lower-cased and joined by blanks, hold the lower-cased query.
bool shortcutRowMatches(const ShortcutRow& row, std::string_view lowerQuery);

// The tab that suits what the user is doing, or -1 to keep the last one.
int shortcutTabFor(bool commandRunning, bool grabOrRotate, bool drawing, bool selectionArmed);

// The window's column widths: the width the key caps of a text take.
float keyCapsWidth(std::string_view keys);
void drawKeyCaps(std::string_view keys);
using ShortcutRowRefs = std::vector<const ShortcutRow*>;
// The fixed table's rows, their notes' length words in the unit of `lengths`: a row whose note changes is copied
// into `converted` and its reference points there, the others point into the table.
ShortcutRowRefs fixedShortcutRows(const LengthText& lengths, std::vector<ShortcutRow>& converted);
void drawShortcutTable(const char* id, const ShortcutRowRefs& rows);
void drawShortcutColumns(const char* id, const ShortcutRowRefs& rows);

struct ShortcutsWindowHooks {
    bool* acadFKeys = nullptr;
    std::function<void()> acadFKeysChanged, draftingKeys, userManual;
    bool symbols = false;  // the symbol face is merged into the UI font
};

class ShortcutsWindow {
public:
    bool shown = false;
    int tab = -1;           // selected by force the next time the tab bar is drawn
    char search[64] = {};   // kept between openings
    // Sets the tab to ask for (-1 keeps the last) and shows the window or brings it to the front.
    void open(int requestedTab);
    void draw(const ShortcutFacts& facts, const ShortcutsWindowHooks& hooks);
};

}  // namespace zelt::ui
