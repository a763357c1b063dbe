// Panels over the 3D view in the real window: Shift+Tab floats the docked panels over the view in two groups of
// tabs with a rail of icons on the right, a group's tab shows its panel, a rail icon brings a panel behind
// another tab to the front and then hides it, and Shift+Tab (or the fold button) docks them back and again.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

namespace zelt {
namespace {

// Shift+Tab with the pointer over the right part of the window (the views), where no text field has the keyboard.
bool shiftTab(test::Ui& ui) { return ui.send("mousemove 1150 420 key shift+Tab"); }

constexpr std::size_t kLayersRailRow = 9;  // registry order without the view and the headset mirror

// The rail's panel buttons, top to bottom.
std::vector<test::Rect> railButtons(test::Ui& ui)
{
    const std::string reply = ui.ask(R"({"cmd":"list","max":200,"q":"##p","window":"##overlayRail"})");
    std::vector<test::Rect> out;
    const std::regex item(R"re("label":"##p".*?"rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), item); it != std::sregex_iterator(); ++it) {
        const test::Rect r{std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), ""};
        if (r.w > 0 && std::none_of(out.begin(), out.end(), [&](const test::Rect& o) { return o.y == r.y; }))
            out.push_back(r);
    }
    std::sort(out.begin(), out.end(), [](const test::Rect& a, const test::Rect& b) { return a.y < b.y; });
    return out;
}

// The rail's icons shrink in the frame after they first overflow it: their places are read once the reads of two
// frames agree and the last icon is inside the 900-pixel screen.
std::vector<test::Rect> settledRail(test::Ui& ui)
{
    std::vector<test::Rect> before = railButtons(ui);
    for (int i = 0; !test::pastTestDeadline(); ++i) {
        test::Ui::nudge();
        std::vector<test::Rect> now = railButtons(ui);
        const bool same = now.size() == before.size() &&
                          std::equal(now.begin(), now.end(), before.begin(), [](const test::Rect& a, const test::Rect& b) {
                              return a.x == b.x && a.y == b.y && a.w == b.w;
                          });
        if (same && !now.empty() && now.back().y + now.back().h <= 900) return now;
        test::settleFrames(ui.pipe, 1);
        before = std::move(now);
    }
    return before;
}

bool clickRail(test::Ui& ui, std::size_t row)
{
    const std::vector<test::Rect> rail = settledRail(ui);
    if (row >= rail.size()) return false;
    return test::sendInput(ui.pipe, "mousemove " + rail[row].centre() +
                          " click 1 mousemove_relative 3 0 mousemove_relative -- -3 0 "
                          "") == 0;
}

TEST(PanelsOverlayGui, ShiftTabFloatsThePanelsInTabbedGroupsWithARailAndDocksThemBack)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    test::Ui ui;
    ASSERT_TRUE(app.startBare(dir.path()) && ui.connect()) << app.stderrText();
    ASSERT_TRUE(ui.waitFor("##studioFold")) << "docked panels offer the fold button: " << ui.last;
    EXPECT_TRUE(ui.gone("##overlayOff")) << "no rail while the panels are docked";

    ASSERT_TRUE(shiftTab(ui));
    ASSERT_TRUE(ui.waitFor("##overlayOff")) << "the rail stands on the right: " << ui.last;
    EXPECT_TRUE(ui.gone("##studioFold")) << ui.last;
    EXPECT_EQ(settledRail(ui).size(), 22u) << "one rail icon per panel but the view and the mirror: " << ui.last;

    // Layers joined the right group behind its first tab: its rail icon brings it to the front instead of hiding
    // it; the tab beside it puts it behind again.
    EXPECT_TRUE(ui.gone("Add layer##laddtop")) << "Layers starts behind another tab of its group";
    ASSERT_TRUE(clickRail(ui, kLayersRailRow)) << ui.last;
    ASSERT_TRUE(ui.waitFor("Add layer##laddtop")) << "brought to the front, not hidden: " << ui.last;
    ASSERT_TRUE(ui.click("Section")) << ui.last;
    EXPECT_TRUE(ui.gone("Add layer##laddtop")) << "another tab of the group puts Layers behind it";
    ASSERT_TRUE(clickRail(ui, kLayersRailRow)) << ui.last;
    ASSERT_TRUE(ui.waitFor("Add layer##laddtop")) << ui.last;
    EXPECT_EQ(test::screenshot("panels_overlay.png"), 0);
    // At the front its icon hides it; once more shows it again in its group.
    ASSERT_TRUE(clickRail(ui, kLayersRailRow)) << ui.last;
    EXPECT_TRUE(ui.gone("Add layer##laddtop")) << "the front panel's icon hides it";
    ASSERT_TRUE(clickRail(ui, kLayersRailRow)) << ui.last;
    EXPECT_TRUE(ui.waitFor("Add layer##laddtop")) << "and shows it again in its group: " << ui.last;

    // Shift+Tab docks the panels back; the fold button floats them again from the layout they had.
    ASSERT_TRUE(shiftTab(ui));
    ASSERT_TRUE(ui.waitFor("##studioFold")) << "back in their docks: " << ui.last;
    EXPECT_TRUE(ui.gone("##overlayOff")) << "the rail went with the mode";
    EXPECT_TRUE(ui.waitFor("Open")) << "the left region's first tab is docked again: " << ui.last;
    EXPECT_EQ(test::screenshot("panels_overlay_docked.png"), 0);
    ASSERT_TRUE(ui.click("##studioFold")) << ui.last;
    EXPECT_TRUE(ui.waitFor("##overlayOff")) << "over the view again: " << ui.last;
    EXPECT_TRUE(ui.waitFor("Add layer##laddtop")) << "Layers comes back at the front of its group: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
