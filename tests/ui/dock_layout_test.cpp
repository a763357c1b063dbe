/*
 * Checks the dock layout model without drawing anything: where the default regions lie, how tabs
 * and splitters move, and how a layout is written as text lines and read back. A region's
 * rectangle is given in shares of the window from 0 to 1, and its selection is an index into its
 * tabs, so tab moves have to correct that index. Most tests start from the default layout, change
 * it through the model's methods and look regions up by id. Saving is checked by a round trip
 * through dockLayoutLines and parseDockLayoutLines, compared with sameRegions.
 */
#include "ui/dock_layout.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

TEST(DockLayout, DefaultLayoutPlacesTheFifteenPanelsLeftAndTheViewsRight)
{
    DockLayout d = DockLayout::makeDefault();
    ASSERT_EQ(d.regions.size(), 3u);
    const DockRegion& left = d.regions[d.regionIndexById("left")];
    EXPECT_EQ(left.tabs, DockLayout::defaultLeftPanels());
    EXPECT_EQ(left.tabs.size(), 15u);
    EXPECT_FLOAT_EQ(left.rect.x1, 0.45f);
    const DockRegion& top = d.regions[d.regionIndexById("top-right")];
    EXPECT_EQ(top.tabs, (std::vector<std::string>{"VR mirror", "Spectator 3D"}));
    // The 3D view is the second of the two tabs, so the default selection here is index 1 and not
    // the first tab.
    EXPECT_EQ(*d.selectedPanel(d.regionIndexById("top-right")), "Spectator 3D") << "the 3D view in front";
    // Neighbouring regions share exact border values: 0.45 is the right side of the left region
    // and the left side of this one, and 0.84 is both the bottom here and the top of the region
    // below. Splitters depend on that match.
    EXPECT_FLOAT_EQ(top.rect.x0, 0.45f);
    EXPECT_FLOAT_EQ(top.rect.y1, 0.84f);
    const DockRegion& bottom = d.regions[d.regionIndexById("bottom-right")];
    EXPECT_EQ(bottom.tabs, (std::vector<std::string>{"Command line"}));
    EXPECT_FLOAT_EQ(bottom.rect.y0, 0.84f);
    EXPECT_FLOAT_EQ(bottom.rect.y1, 1.0f);
}

TEST(DockLayout, SavedAndLoadedLayoutHasTheSameRegions)
{
    DockLayout d = DockLayout::makeDefault();
    d.dock("Layers", "bottom-right");
    d.select("Layers");
    // The split creates the region that the next line docks into, so the two calls cannot change
    // places.
    d.split(0, SplitSide::Top, 0.3f, "left-top");
    d.dock("Open", "left-top");
    DockLayout loaded;
    std::string error;
    ASSERT_TRUE(parseDockLayoutLines(dockLayoutLines(d), loaded, error)) << error;
    EXPECT_TRUE(loaded.sameRegions(d));
    EXPECT_EQ(*loaded.selectedPanel(loaded.regionIndexById("bottom-right")), "Layers");
}

TEST(DockLayout, MovingATabKeepsTheSelectionOnTheSamePanel)
{
    DockLayout d = DockLayout::makeDefault();
    int left = d.regionIndexById("left");
    d.select("Registration");
    // Open stands before Registration, so its leaving lowers Registration's index by one. A
    // selection left at the old index would point at the next panel.
    d.dock("Open", "top-right");  // a tab before the selected one leaves
    EXPECT_EQ(*d.selectedPanel(left), "Registration");
    EXPECT_EQ(d.regionIndexOf("Open"), d.regionIndexById("top-right"));
    // An unknown region or panel is reported by false, with no region created for it.
    EXPECT_FALSE(d.dock("Open", "nowhere"));
    EXPECT_FALSE(d.select("No such panel"));
}

TEST(DockLayout, DamagedTextIsRefusedWithAReason)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    };
    // The cases cover form, such as a missing field or an unknown key, as well as sense, such as a
    // rectangle from 0.5 to 0.5 that has no width. The noise case gives its length of 5 explicitly
    // because it holds a zero byte, which would otherwise end the string early.
    std::vector<Case> cases = {
        {"no regions", {}},
        {"bad number", {"Region=left,0,0,zero,1,0"}},
        {"NaN", {"Region=left,0,0,nan,1,0"}},
        {"outside the window", {"Region=left,0,0,1.5,1,0"}},
        {"empty rectangle", {"Region=left,0.5,0,0.5,1,0"}},
        {"too few fields", {"Region=left,0,0,1"}},
        {"bad region name", {"Region=le ft,0,0,1,1,0"}},
        {"region twice", {"Region=a,0,0,1,1,0", "Region=a,0,0,1,1,0"}},
        {"tab of an unknown region", {"Region=a,0,0,1,1,0", "Tab=b,Layers"}},
        {"panel twice", {"Region=a,0,0,1,1,0", "Tab=a,Layers", "Tab=a,Layers"}},
        {"unknown key", {"Region=a,0,0,1,1,0", "Splitter=3"}},
        {"binary noise", {std::string("\x01\xff\x00zz", 5)}},
    };
    for (const auto& c : cases) {
        // A filled layout as the target lets the last check tell an untouched layout from a partly
        // overwritten one.
        DockLayout d = DockLayout::makeDefault();
        std::string error;
        EXPECT_FALSE(parseDockLayoutLines(c.lines, d, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(d.sameRegions(DockLayout::makeDefault())) << c.what << ": a refused text changes nothing";
    }
}

TEST(DockLayout, PanelNamesWithCommasAndSlashesSurvive)
{
    DockLayout d;
    // A comma also separates the fields of a line, so "Odd, name" must come back as one name and
    // not be cut at its comma. The selection is on that second tab.
    d.regions.push_back({"main", {}, {"Draw / Edit", "Odd, name"}, 1});
    DockLayout loaded;
    std::string error;
    ASSERT_TRUE(parseDockLayoutLines(dockLayoutLines(d), loaded, error)) << error;
    EXPECT_EQ(loaded.regions[0].tabs, d.regions[0].tabs);
    EXPECT_EQ(loaded.regions[0].selected, 1);
}


namespace zelt::ui {
namespace {

TEST(DockLayout, SplittersMoveEverySideOnTheirLineAndKeepRegionsUsable)
{
    DockLayout d = DockLayout::makeDefault();
    auto edges = d.innerEdges();
    // Three regions give two inner lines: one between left and right, touched by all three
    // regions, and one between the two right regions. Borders of the window itself are not listed.
    ASSERT_EQ(edges.size(), 2u);
    const DockLayout::Edge* vertical = nullptr;
    const DockLayout::Edge* horizontal = nullptr;
    // The conditional picks which of the two pointers is assigned. Both point into edges, so that
    // vector has to outlive them.
    for (const auto& e : edges) (e.vertical ? vertical : horizontal) = &e;
    ASSERT_TRUE(vertical && horizontal);
    EXPECT_FLOAT_EQ(vertical->at, 0.45f);
    EXPECT_FLOAT_EQ(vertical->from, 0.0f);
    EXPECT_FLOAT_EQ(vertical->to, 1.0f);
    EXPECT_FLOAT_EQ(horizontal->at, 0.84f);
    // The horizontal line starts at 0.45 and not at 0, because the left region runs the full
    // height and has no side on it.
    EXPECT_FLOAT_EQ(horizontal->from, 0.45f);

    // Copies are used so that an edge's position can be changed below.
    DockLayout::Edge v = *vertical, h = *horizontal;
    EXPECT_FLOAT_EQ(d.moveEdge(v, 0.3f), 0.3f);
    // These references look into the layout's own region list, so they show each later move at
    // once. They hold only as long as no region is added or removed.
    const auto& left = d.regions[d.regionIndexById("left")].rect;
    const auto& top = d.regions[d.regionIndexById("top-right")].rect;
    const auto& bottom = d.regions[d.regionIndexById("bottom-right")].rect;
    EXPECT_FLOAT_EQ(left.x1, 0.3f);
    EXPECT_FLOAT_EQ(top.x0, 0.3f);
    EXPECT_FLOAT_EQ(bottom.x0, 0.3f);

    // The result is the position actually reached, not the one asked for. The bottom region ends
    // at 1.0 and keeps at least 0.05 of the window, so 0.99 is held at 0.95.
    EXPECT_FLOAT_EQ(d.moveEdge(h, 0.99f), 0.95f) << "the command line keeps its smallest height";
    EXPECT_FLOAT_EQ(bottom.y0, 0.95f);
    // An edge finds the sides to move by its position. The first move put them at 0.3, so the
    // copy, still at 0.45, has to be brought up to date before it is used again.
    v.at = 0.3f;
    // The same smallest size holds at the other end: the left region starts at 0 and stops
    // shrinking at 0.05.
    EXPECT_FLOAT_EQ(d.moveEdge(v, -1.0f), 0.05f);
    EXPECT_FLOAT_EQ(left.x1, 0.05f);

    DockLayout loaded;
    std::string error;
    ASSERT_TRUE(parseDockLayoutLines(dockLayoutLines(d), loaded, error)) << error;
    EXPECT_TRUE(loaded.sameRegions(d)) << "moved splitters are saved";
}

}  // namespace
}  // namespace zelt::ui

TEST(DockLayout, UndockingLeavesThePanelInNoRegionAndTheSelectionOnItsPanel)
{
    DockLayout d = DockLayout::makeDefault();
    const int left = d.regionIndexById("left");
    d.select("Registration");
    ASSERT_TRUE(d.undock("Open"));  // a tab before the selected one
    // An index of -1 is the mark of a panel that is in no region.
    EXPECT_EQ(d.regionIndexOf("Open"), -1);
    EXPECT_EQ(*d.selectedPanel(left), "Registration");
    EXPECT_FALSE(d.undock("Open")) << "floating already";
    // A panel that is in no region can be docked straight back by name.
    ASSERT_TRUE(d.dock("Open", "left"));
    EXPECT_EQ(d.regionIndexOf("Open"), left);
    std::string error;
    DockLayout loaded;
    // Layers is now in no region, so the saved text has no line for it, and the parser must not
    // demand that every default panel be present.
    d.undock("Layers");
    EXPECT_TRUE(parseDockLayoutLines(dockLayoutLines(d), loaded, error)) << error;
    EXPECT_TRUE(loaded.sameRegions(d)) << "a layout with a floating panel is kept as it is";
}

}  // namespace
}  // namespace zelt::ui
