// Draw / Edit's workbench cards in the real window, over two crossing lines drawn with the mouse on a level work
// plane seen from the top, read back through the command line's LIST: "Select all" and "Trim##trim" cut the
// first line where the second crosses it and a click keeps the side clicked, one undo step; divide, measure,
// weld and the Select row act on the selection; the snap rows switch the targets and start with the grid locked
// to the work plane; "Clear all" asks, deletes the drawing, and one Ctrl+Z brings it back.
#include "app/assistant_calls.h"
#include "app/panel_driver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

std::vector<test::ListedSegment> listedLines()
{
    return test::listedSegments(test::callAssistantTool("zelta_command", R"({"lines":["LIST","ALL",""]})"));
}

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// Draw / Edit on screen: a point inside it where the wheel scrolls it.
struct Panel {
    Ui& ui;
    int x = 0, y = 0;
    bool show(const std::string& label, Rect& shown) { return ui.scrollIntoView(label, shown, x, y); }
    // Clicks an item of the panel, scrolling the panel to it first.
    bool click(const std::string& label)
    {
        Rect shown;
        return show(label, shown) && ui.send("mousemove " + shown.centre() + " click 1");
    }
};

// The status line once it holds `part`.
bool statusSays(Ui& ui, const std::string& part) { return ui.waitFor(part, nullptr, 0, true); }

// The cube from the top, a level work plane at the world origin under it, and D with clicks drawing a line of
// 200 px along X through the centre (cx, cy) and one of 120 px along Y crossing it at its middle.
struct DrawEditCardsGui : ::testing::Test {
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect drawing;
    int cx = 0, cy = 0;
    Panel panel{ui};
    bool started = false;

    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        started = true;
        startOnTwoCrossingLines();
    }
    void TearDown() override
    {
        if (!started) return;
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
    void startOnTwoCrossingLines();
};

void DrawEditCardsGui::startOnTwoCrossingLines()
{
    ASSERT_NO_FATAL_FAILURE(test::startOnCubeFromTop(dir, 20000, app, ui, drawing, test::assistantLinkEnv("zeltacards")));
    ASSERT_TRUE(ui.bringPanelToFront("Work plane", "New##wpnew"));
    ASSERT_TRUE(ui.click("New##wpnew"));
    cx = drawing.x + drawing.w / 2, cy = drawing.y + drawing.h / 2;
    for (const auto& [a, b] : {std::pair{at(cx - 100, cy), at(cx + 100, cy)}, std::pair{at(cx, cy - 60), at(cx, cy + 60)}}) {
        // A click gives the view the keyboard back from the panel; a busy frame can miss the D.
        ASSERT_TRUE(ui.send("mousemove " + a + " click 1"));
        bool armed = false;
        for (int press = 0; press < 3 && !armed; ++press) {
            ASSERT_TRUE(ui.send("key d"));
            // Only the last press waits to the test's deadline: a missed press is tried again.
            armed = press == 2 ? ui.waitFor("LINE  click: add point", nullptr, 0, true)
                               : ui.shownWithinFrames("LINE  click: add point", 30, nullptr, 0, true);
        }
        ASSERT_TRUE(armed) << "the draw prompt: " << ui.last;
        for (const std::string& p : {a, b}) ASSERT_TRUE(ui.send("mousemove " + p + " mousedown 1 mouseup 1"));
        ASSERT_TRUE(ui.send("key d"));
    }
    const std::vector<test::ListedSegment> lines = listedLines();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_NEAR(lines[0].length() / lines[1].length(), 200.0 / 120.0, 0.03) << "drawn as the pixels were";
    // A click on an empty corner of the view leaves nothing selected (a click on a line's middle would grab it).
    ASSERT_TRUE(ui.send("mousemove " + at(cx + 150, cy + 80) + " click 1"));
    ASSERT_TRUE(ui.bringPanelToFront("Draw / Edit", "Draw with the mouse"));
    Rect first;
    ASSERT_TRUE(ui.waitFor("Draw with the mouse", &first)) << ui.last;
    panel.x = first.x + first.w / 2, panel.y = first.y + first.h / 2;
}

TEST_F(DrawEditCardsGui, TrimKeepsTheClickedSideInOneUndoStepAndTheOtherOpsActOnTheSelection)
{
    // Nothing selected: the card asks for the two lines first.
    Rect trim;
    ASSERT_TRUE(panel.show("Trim##trim", trim) && ui.find("Trim##trim", trim)) << ui.last;
    EXPECT_NE(trim.reply.find("\"disabled\":true"), std::string::npos) << "fewer than two lines selected: " << trim.reply;

    // Both selected in the order drawn: the first is trimmed where the second cuts it.
    ASSERT_TRUE(panel.click("Select all"));
    ASSERT_TRUE(panel.click("Trim##trim"));
    ASSERT_TRUE(statusSays(ui, "Trim: click the side to KEEP")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Cancel trim (Esc)##trim")) << "the button cancels while it runs: " << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + at(cx - 60, cy) + " mousedown 1 mouseup 1"));
    ASSERT_TRUE(statusSays(ui, "Trimmed")) << ui.last;
    std::vector<test::ListedSegment> lines = listedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].length() / lines[1].length(), 100.0 / 120.0, 0.03) << "the left half is kept";
    EXPECT_LT(lines[0].a[0] + lines[0].b[0], 2 * lines[1].a[0]) << "left of the crossing line";
    EXPECT_NEAR(std::max(lines[0].a[0], lines[0].b[0]), lines[1].a[0], 1e-6) << "it ends on the crossing line";

    // One Ctrl+Z brings the whole line back.
    ASSERT_TRUE(ui.send("mousemove " + at(cx + 150, cy + 80) + " click 1 key ctrl+z"));
    lines = listedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].length() / lines[1].length(), 200.0 / 120.0, 0.03) << "one undo step";

    // The Select row grows the selection (both lines: they cross without sharing a Point, and share their kind).
    ASSERT_TRUE(panel.click("Select all"));
    ASSERT_TRUE(panel.click("Connected"));
    EXPECT_TRUE(statusSays(ui, "Selected 2 connected line(s) / curve(s)")) << ui.last;
    ASSERT_TRUE(panel.click("Same kind"));
    EXPECT_TRUE(statusSays(ui, "Selected 2 line(s) / curve(s) of the same kind(s)")) << ui.last;

    // Divide, measure and weld act on the selection from the same card.
    ASSERT_TRUE(panel.click("Place Points##div"));
    EXPECT_TRUE(statusSays(ui, "Placed 6 Point(s) along the selection")) << "three inside each of the two lines: " << ui.last;
    ASSERT_TRUE(panel.click("Place Points##meas"));
    EXPECT_TRUE(statusSays(ui, "Point(s) along the selection")) << ui.last;
    ASSERT_TRUE(panel.click("Weld ends"));
    EXPECT_TRUE(statusSays(ui, "Weld ends: no ends closer than")) << "the lines only cross: " << ui.last;
}

TEST_F(DrawEditCardsGui, SnapRowsSwitchTheTargetsAndClearAllAsksThenOneUndoBringsTheDrawingBack)
{
    // A new view locks the snap grid to the work plane's: its spacing is not edited here then.
    Rect row;
    ASSERT_TRUE(panel.show("Lock to work-plane grid", row)) << ui.last;
    EXPECT_TRUE(ui.rowChecked("Lock to work-plane grid", 0, true)) << ui.last;
    ASSERT_TRUE(ui.find("##p_Grid spacing", row)) << ui.last;
    EXPECT_NE(row.reply.find("\"disabled\":true"), std::string::npos) << row.reply;
    ASSERT_TRUE(panel.click("Lock to work-plane grid"));
    ASSERT_TRUE(ui.find("##p_Grid spacing", row)) << ui.last;
    EXPECT_EQ(row.reply.find("\"disabled\":true"), std::string::npos) << "unlocked, it is the snap grid's own: " << row.reply;

    // Clear all##snaps leaves every target off with the snaps still on; Select all##snaps switches them on.
    ASSERT_TRUE(panel.click("Clear all##snaps"));
    for (const char* target : {"Line endpoints##2d", "Midpoints##2d", "Cloud points##2d", "Parallel##2d"})
        EXPECT_FALSE(ui.rowChecked(target, 0, false)) << target;
    EXPECT_TRUE(ui.rowChecked("Object snaps on (F3)", 0, true)) << ui.last;
    ASSERT_TRUE(panel.click("Select all##snaps"));
    for (const char* target : {"Line endpoints##2d", "Midpoints##2d", "Cloud points##2d", "Parallel##2d"})
        EXPECT_TRUE(ui.rowChecked(target, 0, true)) << target;

    // Clear all asks first; its own Clear all deletes the drawing; one Ctrl+Z brings it back.
    ASSERT_TRUE(panel.click("Clear all"));
    ASSERT_TRUE(ui.waitFor("Cancel##clearall")) << "the question: " << ui.last;
    ASSERT_TRUE(ui.click("Clear all##clearallyes")) << ui.last;
    EXPECT_TRUE(ui.gone("Cancel##clearall")) << ui.last;
    EXPECT_TRUE(listedLines().empty()) << "the drawing is gone";
    ASSERT_TRUE(ui.send("mousemove " + at(cx + 150, cy + 80) + " click 1 key ctrl+z"));
    EXPECT_EQ(listedLines().size(), 2u) << "one undo step";
}

}  // namespace
}  // namespace zelt
