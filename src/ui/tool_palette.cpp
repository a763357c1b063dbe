// The palette table and the sums that place the tools column and the task bar.
#include "ui/tool_palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelt::ui {

namespace {

// Stores the pointers as given, without copying text, so every string passed must outlive the
// table; the string literals below do. Shape and purpose stay 0 because only gestures read them.
PaletteTool command(const char* label, const char* word, int icon, const char* tooltip)
{
    return PaletteTool{label, icon, kPaletteCommand, word, 0, 0, tooltip};
}
PaletteTool gesture(const char* label, int shape, int purpose, int icon, const char* tooltip)
{
    return PaletteTool{label, icon, kPaletteGesture, nullptr, shape, purpose, tooltip};
}
PaletteTool action(const char* label, const char* word, int icon, const char* tooltip)
{
    return PaletteTool{label, icon, kPaletteAction, word, 0, 0, tooltip};
}

std::vector<std::vector<PaletteTool>> buildTable()
{
    // Short names for the codes documented on PaletteTool. The first three are shapes and the last
    // three purposes, so box and crop may both be 1: they go into different fields.
    constexpr int box = 1, polygon = 2, brush = 3, lines = 0, crop = 1, points = 2;
    // The position of a list is its slot number, and gapAfterSlot and slotSharesLine hard-code
    // those numbers. Inserting, removing or moving a slot therefore means adjusting both: the gaps
    // now fall after the point selection (1), the dimensions (7) and Erase (12).
    return {
        {action("Select", "select", 0, "Pick drawing objects; Esc ends any tool"),
         gesture("Box select (lines)", box, lines, 32, "Drag a box round the lines to select (B)"),
         gesture("Polygon select (lines)", polygon, lines, 33, "Click a polygon round the lines to select (P)")},
        {gesture("Select points: brush", brush, points, 34, "Paint over the cloud to select points (R)"),
         gesture("Select points: box", box, points, 1, "Drag a box round the points to select (X)"),
         gesture("Select points: polygon", polygon, points, 33, "Click a polygon round the points to select (L)")},
        {command("Line", "LINE", 2, "LINE -- type L"), command("Polyline", "PLINE", 3, "PLINE -- type PL"),
         command("Spline", "SPLINE", 7, "SPLINE -- type SPL"),
         command("Construction line", "XLINE", 2, "XLINE -- type XL")},
        {command("Rectangle", "RECTANG", 4, "RECTANG -- type REC"),
         command("Polygon", "POLYGON", 26, "POLYGON -- type POL")},
        {command("Circle", "CIRCLE", 5, "CIRCLE -- type C"), command("Arc", "ARC", 6, "ARC -- type A"),
         command("Ellipse", "ELLIPSE", 27, "ELLIPSE -- type EL")},
        {command("Point", "POINT", 8, "POINT -- type PO")},
        {command("Text", "TEXT", 9, "TEXT -- type DT"), command("Multiline text", "MTEXT", 9, "MTEXT -- type T"),
         command("Leader", "MLEADER", 28, "MLEADER -- type MLD")},
        {command("Aligned dimension", "DIMALIGNED", 10, "DIMALIGNED -- type DAL"),
         command("Linear dimension", "DIMLINEAR", 10, "DIMLINEAR -- type DLI"),
         command("Angular dimension", "DIMANGULAR", 29, "DIMANGULAR -- type DAN"),
         command("Radius dimension", "DIMRADIUS", 30, "DIMRADIUS -- type DRA")},
        {command("Distance", "DIST", 11, "DIST -- type DI"), command("Area", "AREA", 12, "AREA -- type AA"),
         command("Point coordinates", "ID", 31, "ID")},
        {command("Move", "MOVE", 13, "MOVE -- type M"), command("Copy", "COPY", 14, "COPY -- type CO"),
         command("Rotate", "ROTATE", 15, "ROTATE -- type RO"), command("Scale", "SCALE", 16, "SCALE -- type SC"),
         command("Mirror", "MIRROR", 17, "MIRROR -- type MI")},
        {command("Offset", "OFFSET", 18, "OFFSET -- type O"), command("Trim", "TRIM", 19, "TRIM -- type TR"),
         command("Extend", "EXTEND", 19, "EXTEND -- type EX"), command("Fillet", "FILLET", 6, "FILLET -- type F")},
        {command("Hatch", "HATCH", 25, "HATCH -- type H")},
        {command("Erase", "ERASE", 20, "ERASE -- type E (or Del with a selection)")},
        {gesture("Crop box", box, crop, 21, "Drag a box: the points outside (or inside) are hidden (C)"),
         gesture("Crop polygon", polygon, crop, 33, "Click a polygon: the points outside (or inside) are hidden (V)")},
        {action("Instant section", "isection", 22, "Two clicks across the view: a section slab along that line"),
         action("Section panel", "secpanel", 22, "The section slab's settings")},
        {action("Work plane", "wppanel", 23, "The work plane: lock one to draw on it")},
    };
}

}  // namespace

const std::vector<std::vector<PaletteTool>>& toolPaletteTable()
{
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // reference and pointers to its tools.
    static const std::vector<std::vector<PaletteTool>> table = buildTable();
    return table;
}

int shownToolOfSlot(int choice, int groupSize, int lastActive)
{
    // Besides answering for an empty group, this keeps the clamp below from getting an upper bound
    // of -1, which std::clamp does not allow. The 0 is then no valid index.
    if (groupSize <= 0) return 0;
    if (lastActive >= 0 && lastActive < groupSize) return lastActive;
    // With three tools, a remembered choice of 7 and no active tool (-1), this gives 2, the last
    // of the group.
    return std::clamp(choice, 0, groupSize - 1);
}

std::string flyoutKeyHint(const PaletteTool& tool)
{
    if (tool.kind != kPaletteCommand || !tool.tooltip) return {};
    // The hint is everything after the marker, whose five characters are skipped: "LINE -- type L"
    // gives "L", and Erase gives "E (or Del with a selection)". A tooltip without the marker, such
    // as "ID", gives an empty hint.
    const char* at = std::strstr(tool.tooltip, "type ");
    return at ? std::string(at + 5) : std::string();
}

std::string slotTooltip(const PaletteTool& tool, bool group)
{
    std::string text = std::string(tool.label) + "\n" + (tool.tooltip ? tool.tooltip : "") +
                       (group ? "\nRight-click or hold for the others" : "");
    // The cut counts bytes and takes them from the end, so the line about the other tools is the
    // first to go.
    if (text.size() > 199) text.resize(199);
    return text;
}

float defaultToolIconSize(float frameHeight) { return std::round(1.625f * frameHeight); }

float toolsIconSize(float frameHeight, float fitted)
{
    const float s = defaultToolIconSize(frameHeight);
    // Only a positive size below the default counts as fitted; 0 and larger values fall back to
    // the default.
    return fitted > 0 && fitted < s ? fitted : s;
}

// Solves for the icon size at which the laid-out column just fills the window. Taking the icon
// lines out of the used height leaves the part that does not scale, such as gaps, and the
// remaining window height is shared among the icon lines. For frame height 24 (default 39), one
// column, 17 rows, cursorY 763 and a window of 800: u is 19, the fixed part 763 + 78 + 10 - 741 =
// 110, and floor(690 / 19) = 36.
float fitToolIcons(float frameHeight, float iconSize, float windowHeight, float cursorY, int rows, bool twoColumns)
{
    const float buttons = twoColumns ? iconSize : 2 * iconSize;  // undo and redo at the foot
    // Undo and redo take one line side by side in two columns and two lines otherwise, matching
    // the height in buttons.
    const int u = rows + (twoColumns ? 0 : 1) + 1;
    const float v = std::floor((windowHeight - (cursorY + buttons + 10 - iconSize * float(u))) / float(u));
    // Never goes below the frame height, so a very low window can still be too short for the
    // column.
    if (defaultToolIconSize(frameHeight) > v) return std::max(std::round(frameHeight), v);
    return 0;
}

bool gapAfterSlot(int slot) { return slot == 1 || slot == 7 || slot == 12; }

// Slot 12 is followed by a gap, so 13 starts a new line although it is odd; 14 and 15 pair up
// again.
bool slotSharesLine(int slot, bool twoColumns) { return twoColumns && slot % 2 == 1 && slot != 13; }

int toolsColumnRows(int slots, bool twoColumns)
{
    int rows = 0;
    // Sixteen slots give 16 rows in one column and 9 in two, because 12 and 13 each have a line to
    // themselves.
    for (int r = 0; r < slots; ++r) rows += slotSharesLine(r, twoColumns) ? 0 : 1;
    return rows;
}

TaskBarBox taskBarBox(float viewX, float viewY, float viewW, float viewH, float bottomReserve, float frameHeight,
                      float textWidth, int buttons, float offsetX, float offsetY)
{
    TaskBarBox b;
    b.iconSize = std::round(1.44f * frameHeight);
    b.height = b.iconSize + 12;
    b.width = 0.6f * frameHeight + (textWidth > 0 ? textWidth + 12 : 0) + (b.iconSize + 4) * float(buttons) +
              b.iconSize + 18;
    // Returns with the sizes filled in but visible false and the position 0. The margins also keep
    // the lower bound of each clamp below its upper one for any non-negative bottomReserve.
    if (viewW < b.width + 40 || viewH < b.height + bottomReserve + 80) return b;
    b.visible = true;
    b.x = std::clamp(viewX + (viewW - b.width) / 2 + offsetX, viewX + 4, viewX + viewW - b.width - 4);
    // The default place is 14 above the reserved strip, but the clamp ignores that strip, so an
    // offset can move the bar down over it.
    b.y = std::clamp(viewY + viewH - bottomReserve - b.height - 14 + offsetY, viewY + 40, viewY + viewH - b.height - 4);
    return b;
}

}  // namespace zelt::ui
