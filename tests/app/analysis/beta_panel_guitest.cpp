// The Beta tools panel in the real window's first layout: its tab lies past the end of the left region's tab
// strip, so View > Beta tools is how a user reaches it. Choosing it brings the panel to the front (not hides it);
// choosing it again while it is in sight hides it.
#include "app/app_process.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"
#include "ui/property_rows.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// View > Beta tools. The panel's tab carries the same label, so the entry is looked for in the menu's own popup,
// which is turned down until the entry is on the screen (the menu is taller than the display).
bool pickBetaTools(Ui& ui)
{
    constexpr int kScreenHeight = 900;
    Rect header;
    if (!ui.find("View", header) || !ui.click("View")) return false;
    for (int turn = 0; turn < 30; ++turn) {
        Rect entry;
        if (ui.findIn("##Menu_00", "Beta tools", 0, entry) && entry.reply.find("\"clipped\":true") == std::string::npos &&
            entry.y + entry.h <= kScreenHeight)
            return ui.send("mousemove " + entry.centre() + " click 1");
        if (!ui.send("mousemove " + std::to_string(header.x + 60) + " " + std::to_string(kScreenHeight / 2) + " click 5"))
            return false;
    }
    return false;
}

TEST(BetaToolsGui, TheViewMenuBringsThePanelForwardInTheFirstLayout)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.startBare(dir.path())) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    const std::string card = "Density-aware point size";
    ASSERT_FALSE(ui.shownWithinFrames(card, 5)) << "the panel starts behind the first tab: " << ui.last;

    ASSERT_TRUE(pickBetaTools(ui)) << ui.last;
    Rect at;
    ASSERT_TRUE(ui.waitFor(card, &at)) << ui.last;
    // The Detect Water card read back: colour matching on by default, and the run off without a sample.
    Rect colour, run;
    ASSERT_TRUE(ui.scrollIntoView("Match colour##watercol", colour, at.x + 8, at.y + 60)) << ui.last;
    ASSERT_TRUE(ui.find("Match colour##watercol", colour)) << ui.last;
    EXPECT_TRUE(colour.checked()) << colour.reply;
    ASSERT_TRUE(ui.scrollIntoView("Detect water and draw its limits##waterrun", run, at.x + 8, at.y + 60)) << ui.last;
    ASSERT_TRUE(ui.find("Detect water and draw its limits##waterrun", run)) << ui.last;
    EXPECT_NE(run.reply.find("\"disabled\":true"), std::string::npos) << run.reply;

    // In sight, the entry hides the panel; once more shows it again. A pick a busy frame missed is made again.
    auto pickUntil = [&](bool shown) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!pickBetaTools(ui)) continue;
            Rect r;
            for (int frames = 0; frames < 3; ++frames)
                if (ui.shownWithinFrames("Match colour##watercol", 15, &r) == shown) return true;
        }
        return false;
    };
    ASSERT_TRUE(pickUntil(false)) << ui.last;
    ASSERT_TRUE(pickUntil(true)) << ui.last;
}

// The water card's longest row label, "Straighten under vegetation up to", in the panel's first width: its field
// starts at the rows' column inside the panel, so the label has the whole column, and the label wraps onto a
// second line there (the next row comes under it) instead of running under the field or being cut.
TEST(BetaToolsGui, TheWaterCardsLongestRowLabelIsWholeInItsColumn)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.startBare(dir.path())) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(pickBetaTools(ui)) << ui.last;
    Rect at, field, next, panel;
    ASSERT_TRUE(ui.waitFor("Density-aware point size", &at)) << ui.last;
    ASSERT_TRUE(ui.scrollIntoView("##watervegstr", field, at.x + 8, at.y + 60)) << ui.last;
    ASSERT_TRUE(ui.scrollIntoView("Interpolate low-confidence shore##waterinterp", next, at.x + 8, at.y + 60)) << ui.last;
    test::settleFrames(ui.pipe, 3);
    ASSERT_TRUE(ui.find("##watervegstr", field)) << ui.last;
    ASSERT_TRUE(ui.find("Interpolate low-confidence shore##waterinterp", next)) << ui.last;
    ASSERT_TRUE(ui.panelDrawn("Beta tools", panel)) << ui.last;

    EXPECT_EQ(field.reply.find("\"clipped\":true"), std::string::npos) << field.reply;
    EXPECT_GE(field.x - panel.x, int(ui::kPropColumnX) - 1) << "the label's column lies inside the panel";
    EXPECT_LE(field.x + field.w, panel.x + panel.w) << "the field ends inside the panel";
    EXPECT_GT(next.y - field.y, field.h + 8) << "the label's second line takes its room: " << field.reply;
}

}  // namespace
}  // namespace zelt
