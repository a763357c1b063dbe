// Floating groups of the dock model: a panel lives in one region or one group, groups keep their place and
// selected tab through the text form, and damaged group lines are refused whole.
#include "ui/dock_layout.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

TEST(DockGroups, APanelMovesBetweenRegionsAndGroupsAndIsNeverInTwo)
{
    DockLayout d = DockLayout::makeDefault();
    // The group has to exist before a panel is docked in it, since docking into an unknown name
    // fails, as the "nowhere" case below shows.
    d.placeGroup("float", 8, 40, 400, 600);
    ASSERT_TRUE(d.dockInGroup("Layers", "float"));
    EXPECT_EQ(d.regionIndexOf("Layers"), -1) << "it left its region";
    EXPECT_EQ(d.groupIndexOf("Layers"), 0);
    ASSERT_TRUE(d.dockInGroup("Properties", "float"));
    ASSERT_TRUE(d.select("Layers"));
    // Docking Properties after Layers put it at index 1, so selecting Layers must bring the index
    // to 0.
    EXPECT_EQ(d.groups[0].selected, 0);
    // Back into a region: out of the group, and the group's selection stays on a panel it still holds.
    ASSERT_TRUE(d.dock("Layers", "left"));
    EXPECT_EQ(d.groupIndexOf("Layers"), -1);
    // Layers stood before Properties, so its removal moves Properties from index 1 to 0, and the
    // selected index has to stay within the single tab left.
    EXPECT_EQ(d.groups[0].tabs, (std::vector<std::string>{"Properties"}));
    EXPECT_EQ(d.groups[0].selected, 0);
    EXPECT_TRUE(d.undock("Properties"));
    // Undocking takes the panel out of groups as well as regions, which leaves it held by neither.
    EXPECT_FALSE(d.holdsPanel("Properties"));
    EXPECT_FALSE(d.dockInGroup("Open", "nowhere"));
    // Placing a known group again moves it and keeps its tabs.
    d.dockInGroup("Open", "float");
    // The return value is the group's index. A second call with a known name gives the same 0 and
    // adds no second entry.
    EXPECT_EQ(d.placeGroup("float", 100, 50, 380, 300), 0);
    EXPECT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0].tabs, (std::vector<std::string>{"Open"}));
    EXPECT_FLOAT_EQ(d.groups[0].x, 100);
}

TEST(DockGroups, GroupsSurviveTheTextFormWithPlaceAndSelectedTab)
{
    DockLayout d;
    // The parser refuses a text without a region, so the hand-built layout needs one although the
    // test is about groups.
    d.regions.push_back({"centre", {}, {"Spectator 3D"}, 0});
    // The fractional x shows that positions are not rounded to whole pixels on their way through
    // the text.
    d.placeGroup("overlay-left", 8.5f, 40, 380, 612);
    d.placeGroup("overlay-right", 1150, 40, 380, 612);
    d.dockInGroup("Open", "overlay-left");
    d.dockInGroup("Layers", "overlay-right");
    d.dockInGroup("Properties", "overlay-right");
    // Properties is the second tab of its group, so this stores index 1. The default 0 would not
    // show whether the selection was saved.
    d.select("Properties");
    DockLayout loaded;
    std::string error;
    ASSERT_TRUE(parseDockLayoutLines(dockLayoutLines(d), loaded, error)) << error;
    EXPECT_TRUE(loaded.sameRegions(d));
    // The groups are compared field by field here, apart from the region check above. The count is
    // asserted first because the next lines index into the list.
    ASSERT_EQ(loaded.groups.size(), 2u);
    EXPECT_FLOAT_EQ(loaded.groups[0].x, 8.5f);
    EXPECT_FLOAT_EQ(loaded.groups[1].w, 380);
    EXPECT_EQ(loaded.groups[1].tabs, (std::vector<std::string>{"Layers", "Properties"}));
    EXPECT_EQ(loaded.groups[1].selected, 1);
}

TEST(DockGroups, DamagedGroupLinesAreRefusedWhole)
{
    // A valid region opens every case, so the refusal comes from the group lines and not from a
    // layout without regions.
    const std::string region = "Region=centre,0,0,1,1,0";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    };
    // Each case spoils one thing only. The last is made of lines that are valid one by one and
    // fails only because Layers stands in both a region and a group.
    const std::vector<Case> cases = {
        {"no size", {region, "Group=g,0,0,0,300,0"}},
        {"negative height", {region, "Group=g,0,0,300,-1,0"}},
        {"far away", {region, "Group=g,1e9,0,300,300,0"}},
        {"not a number", {region, "Group=g,0,0,wide,300,0"}},
        {"too few fields", {region, "Group=g,0,0,300"}},
        {"group twice", {region, "Group=g,0,0,300,300,0", "Group=g,0,0,300,300,0"}},
        {"tab of an unknown group", {region, "GroupTab=g,Layers"}},
        {"panel in a region and a group", {region, "Tab=centre,Layers", "Group=g,0,0,300,300,0", "GroupTab=g,Layers"}},
    };
    for (const Case& c : cases) {
        // Parsing goes into a filled layout, not an empty one, so any region changed before the
        // error was found would be noticed.
        DockLayout d = DockLayout::makeDefault();
        std::string error;
        EXPECT_FALSE(parseDockLayoutLines(c.lines, d, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(d.sameRegions(DockLayout::makeDefault())) << c.what << ": a refused text changes nothing";
    }
}

}  // namespace
}  // namespace zelt::ui

namespace zelt::ui {
namespace {

TEST(DockTabs, TheSelectedTabsOfALayoutTextAreReadFromItsDockSection)
{
    // The last number of a Region or Group line is the index of its selected tab. Left has 1,
    // which gives Layers, right has 0 for Spectator 3D, and the group has 1 for Properties. The
    // sections before and after the dock one must not disturb the reading.
    const std::string text = "[Window][Debug##Default]\nPos=60,60\n\n"
                             "[ZeltDock][Layout]\n"
                             "Region=left,0,0,0.5,1,1\nRegion=right,0.5,0,1,1,0\n"
                             "Tab=left,Open\nTab=left,Layers\nTab=right,Spectator 3D\n"
                             "Group=g,10,10,300,300,1\nGroupTab=g,Section\nGroupTab=g,Properties\n\n"
                             "[ZELTA][Panels]\nSkin=2\n";
    // Region selections come first, in the order of their lines, then those of the groups.
    EXPECT_EQ(selectedDockTabs(text), (std::vector<std::string>{"Layers", "Spectator 3D", "Properties"}));
    EXPECT_TRUE(selectedDockTabs("[Window][Open]\nPos=1,1\n").empty()) << "no dock section";
    // The right side at 2 lies outside the window, whose shares run from 0 to 1, so the good Tab
    // line after it counts for nothing either.
    EXPECT_TRUE(selectedDockTabs("[ZeltDock][Layout]\nRegion=left,0,0,2,1,0\nTab=left,Open\n").empty())
        << "a damaged section records nothing";
    EXPECT_TRUE(selectedDockTabs("").empty());
}

}  // namespace
}  // namespace zelt::ui
