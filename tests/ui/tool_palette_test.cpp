// The palette table and the layout sums of the tools column and the task bar.
#include "ui/tool_palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zelt::ui {
namespace {

// Gives the first tool with this label, or null if there is none. The pointer goes into the table
// itself, which is built once, so it stays good after the call.
const PaletteTool* findTool(const std::string& label)
{
    for (const auto& group : toolPaletteTable())
        for (const PaletteTool& t : group)
            if (label == t.label) return &t;
    return nullptr;
}

TEST(ToolPalette, SixteenSlotsOfWellFormedTools)
{
    const auto& table = toolPaletteTable();
    // Tools per slot in table order, 42 in all; adding or moving a tool means changing its count
    // here.
    const std::size_t sizes[] = {3, 3, 4, 2, 3, 1, 3, 4, 3, 5, 4, 1, 1, 2, 2, 1};
    // Stops the test on a wrong slot count, so that the loop cannot read past the end of sizes.
    ASSERT_EQ(table.size(), 16u);
    for (std::size_t r = 0; r < table.size(); ++r) {
        EXPECT_EQ(table[r].size(), sizes[r]) << "slot " << r;
        for (const PaletteTool& t : table[r]) {
            EXPECT_GE(t.icon, 0);
            EXPECT_LT(t.icon, 80) << t.label;
            // A gesture is described by its shape and purpose and has no command; every other kind
            // must carry one.
            if (t.kind == kPaletteGesture) {
                EXPECT_EQ(t.command, nullptr) << t.label;
                EXPECT_TRUE(t.shape >= 1 && t.shape <= 3 && t.purpose >= 0 && t.purpose <= 2) << t.label;
            } else {
                ASSERT_NE(t.command, nullptr) << t.label;
            }
        }
    }
    // Tools that draw alike share one icon; the table is the only place binding them.
    EXPECT_EQ(findTool("Construction line")->icon, findTool("Line")->icon);
    EXPECT_EQ(findTool("Fillet")->icon, findTool("Arc")->icon);
    EXPECT_EQ(findTool("Extend")->icon, findTool("Trim")->icon);
    // Compares addresses: a second call must return the same table, not an equal copy.
    EXPECT_EQ(&toolPaletteTable(), &table) << "built once";
}

TEST(ToolPalette, FlyoutRowsShowTheTypedKeyOfCommandsOnly)
{
    // The hint is the part of the tooltip after "type ", and an empty one means the flyout row
    // shows no key.
    const struct {
        const char* label;
        const char* key;
    } cases[] = {{"Line", "L"},
                 {"Multiline text", "T"},
                 {"Erase", "E (or Del with a selection)"},
                 {"Point coordinates", ""},  // its tooltip has no "type "
                 {"Crop box", ""},
                 {"Select", ""}};
    for (const auto& c : cases) {
        const PaletteTool* t = findTool(c.label);
        ASSERT_NE(t, nullptr) << c.label;
        EXPECT_EQ(flyoutKeyHint(*t), c.key) << c.label;
    }
}

TEST(ToolPalette, ASlotShowsItsActiveToolElseItsChoiceHeldToTheGroup)
{
    // An active index of -1 means no tool of the slot is active; otherwise the active one wins
    // over the choice. The choice is held to 0..size - 1: 9 of 3 shows 2, and -4 shows 0.
    const struct {
        int choice, size, active, shown;
    } cases[] = {{1, 3, -1, 1}, {-4, 3, -1, 0}, {9, 3, -1, 2}, {1, 3, 0, 0}, {0, 5, 4, 4}, {2, 1, -1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(shownToolOfSlot(c.choice, c.size, c.active), c.shown)
            << "choice " << c.choice << " of " << c.size << ", active " << c.active;
}

TEST(ToolPalette, SlotTooltipsNameTheToolAndHowToReachTheOthers)
{
    EXPECT_EQ(slotTooltip(*findTool("Arc"), true), "Arc\nARC -- type A\nRight-click or hold for the others");
    EXPECT_EQ(slotTooltip(*findTool("Point"), false), "Point\nPOINT -- type PO");
    // Edits a copy, so the shared table keeps its tooltip. The copy holds a bare pointer, so tip
    // must live until the last use.
    PaletteTool longOne = *findTool("Point");
    const std::string tip(400, 'x');
    longOne.tooltip = tip.c_str();
    // The label, the line break and 400 characters exceed the limit, so the text is cut to 199.
    EXPECT_EQ(slotTooltip(longOne, true).size(), 199u);
}

TEST(ToolsColumn, SlotsPairInTwoColumnsWithTheDrawingBlockAlone)
{
    EXPECT_EQ(toolsColumnRows(16, false), 16);
    EXPECT_EQ(toolsColumnRows(16, true), 9);  // 0-1 .. 10-11, 12, 13, 14-15
    // True for the second slot of a pair: 15 sits beside 14, while 13 has a line to itself. In one
    // column no slot shares.
    EXPECT_FALSE(slotSharesLine(13, true));
    EXPECT_TRUE(slotSharesLine(15, true));
    EXPECT_FALSE(slotSharesLine(1, false));
    // The right side is one bool, so this checks both that the gaps follow slots 1, 7 and 12 and
    // that no other slot has one.
    for (int r = 0; r < 16; ++r) EXPECT_EQ(gapAfterSlot(r), r == 1 || r == 7 || r == 12) << r;
}

TEST(ToolsColumn, IconsShrinkInAShortWindowButNeverBelowTheFrameHeight)
{
    const float frame = 20;
    EXPECT_EQ(defaultToolIconSize(frame), 33);  // round(1.625 x 20) = 32.5 -> 33
    // A fit of 0 means the default size, which is also what fitToolIcons returns when nothing has
    // to shrink.
    EXPECT_EQ(toolsIconSize(frame, 0), 33);
    EXPECT_EQ(toolsIconSize(frame, 25), 25);
    EXPECT_EQ(toolsIconSize(frame, 40), 33) << "a fit never grows the icons";

    // Seventeen rows of 33-pixel icons with their gaps: the cursor ends at 17 x 35 + 40 under the top.
    const int rows = 17;
    const float cursorY = rows * 35.0f + 40;
    EXPECT_EQ(fitToolIcons(frame, 33, 1400, cursorY, rows, false), 0) << "a tall window keeps the default";
    // The cursor ends at 17 x 35 + 40 = 635, below 700, and still the icons shrink: the fit allows
    // for more than the rows already drawn.
    const float fitted = fitToolIcons(frame, 33, 700, cursorY, rows, false);
    EXPECT_GT(fitted, 0);
    EXPECT_LT(fitted, 33);
    // The fitted size is a whole number of pixels.
    EXPECT_EQ(fitted, std::floor(fitted));
    EXPECT_EQ(fitToolIcons(frame, 33, 200, cursorY, rows, false), 20) << "never below the frame height";
}

TEST(TaskBar, HiddenInASmallViewAndKeptInsideItWhenDraggedAway)
{
    const float frame = 20;  // icons round(1.44 x 20) = 29, bar height 41
    const TaskBarBox home = taskBarBox(100, 50, 1200, 800, 30, frame, 0, 2, 0, 0);
    ASSERT_TRUE(home.visible);
    EXPECT_EQ(home.iconSize, 29);
    EXPECT_EQ(home.height, 41);
    // 12 + 66 + 29 + 18 = 125 pixels. The bar is centred in the view, so x = 100 + (1200 - 125) /
    // 2 = 637.5, and y = 765 leaves the 30 pixel reserve and 14 more under it.
    EXPECT_FLOAT_EQ(home.width, 0.6f * 20 + 33 * 2 + 29 + 18);
    EXPECT_FLOAT_EQ(home.x, 100 + (1200 - home.width) / 2);
    EXPECT_FLOAT_EQ(home.y, 50 + 800 - 30 - 41 - 14);
    // A text widens the bar by its width and 12.
    EXPECT_FLOAT_EQ(taskBarBox(100, 50, 1200, 800, 30, frame, 70, 2, 0, 0).width, home.width + 82);

    // Both limits are tried at their edge: a view 164 wide hides the 125 pixel bar and 165 shows
    // it; a height of 150 is one short of 41 + 30 + 80.
    EXPECT_FALSE(taskBarBox(0, 0, home.width + 39, 800, 30, frame, 0, 2, 0, 0).visible) << "narrower than bar + 40";
    EXPECT_TRUE(taskBarBox(0, 0, home.width + 40, 800, 30, frame, 0, 2, 0, 0).visible);
    EXPECT_FALSE(taskBarBox(0, 0, 1200, 41 + 30 + 79, 30, frame, 0, 2, 0, 0).visible) << "lower than bar + reserve + 80";

    // The last two arguments of taskBarBox are the drag from the home place. However far it goes,
    // the bar stops 4 pixels inside the left, right and bottom edges and 40 below the top; the
    // other axis stays at home. A drag down may enter the 30 pixel reserve: y ends at 805, against
    // 765 at home.
    const struct {
        float dx, dy, x, y;
    } drags[] = {{-5000, 0, 104, home.y},
                 {5000, 0, 100 + 1200 - home.width - 4, home.y},
                 {0, -5000, home.x, 90},
                 {0, 5000, home.x, 50 + 800 - 41 - 4}};
    for (const auto& d : drags) {
        const TaskBarBox b = taskBarBox(100, 50, 1200, 800, 30, frame, 0, 2, d.dx, d.dy);
        EXPECT_FLOAT_EQ(b.x, d.x) << d.dx << "," << d.dy;
        EXPECT_FLOAT_EQ(b.y, d.y) << d.dx << "," << d.dy;
    }
}

}  // namespace
}  // namespace zelt::ui
