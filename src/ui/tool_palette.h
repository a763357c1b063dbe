#pragma once
// The studio skin's tool palette: sixteen slots of related tools (drafting commands, selection and crop gestures
// of the 3D view, shell actions) with their icons and tooltips, and the layout sums of the tools column and the
// task bar. What a tool does when started lives with the shell; this is the table and the arithmetic.
#include <string>
#include <vector>

namespace zelt::ui {

enum PaletteKind : int { kPaletteCommand = 0, kPaletteGesture = 1, kPaletteAction = 2 };

struct PaletteTool {
    const char* label;
    int icon;
    int kind;
    const char* command;  // the command word (commands) or the action word (actions); null for gestures
    int shape, purpose;   // gestures: shape 1 box, 2 polygon, 3 brush; purpose 0 lines, 1 crop, 2 points
    const char* tooltip;
};

// The palette, built once: one list of tools per slot.
const std::vector<std::vector<PaletteTool>>& toolPaletteTable();

// The tool a slot shows: the last active tool of its group, else the remembered choice held to the group.
int shownToolOfSlot(int choice, int groupSize, int lastActive);

// The key hint of a flyout row: what follows "type " in a command's tooltip; empty for anything else.
std::string flyoutKeyHint(const PaletteTool& tool);

// The slot's tooltip: label, the tool's tooltip and, for a group, how to reach the others (at most 199 chars).
std::string slotTooltip(const PaletteTool& tool, bool group);

// The tools column's default icon size for a frame height, and the size it uses given the fitted one.
float defaultToolIconSize(float frameHeight);
float toolsIconSize(float frameHeight, float fitted);
// After laying out: the fitted size for the next frame (0 = the default fits). rows counts the fold button.
float fitToolIcons(float frameHeight, float iconSize, float windowHeight, float cursorY, int rows, bool twoColumns);

// Where the tools column breaks: a gap after these slots, and in two columns whether a slot shares the line of
// the one before it.
bool gapAfterSlot(int slot);
bool slotSharesLine(int slot, bool twoColumns);
int toolsColumnRows(int slots, bool twoColumns);  // rows of slots (without the fold button)

// The task bar's box for a 3D view rectangle; visible false when the view is too small for it.
struct TaskBarBox {
    bool visible = false;
    float x = 0, y = 0, width = 0, height = 0;
    float iconSize = 0;
};
TaskBarBox taskBarBox(float viewX, float viewY, float viewW, float viewH, float bottomReserve, float frameHeight,
                      float textWidth, int buttons, float offsetX, float offsetY);

}  // namespace zelt::ui
