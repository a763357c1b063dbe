// The right-click menu's entries: which show, which are greyed and with what reason, as a table over what lay
// under the click and what is selected.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/clouds/list.h"
#include "app/view/input/context_menu.h"

namespace zelt {
namespace {

// The match is exact and the first one wins. The pointer aims into the vector passed in, so it is
// good only while that vector lives and is not changed; null means that no entry has the label.
const MenuEntry* find(const std::vector<MenuEntry>& entries, const std::string& label)
{
    for (const MenuEntry& e : entries)
        if (e.label == label) return &e;
    return nullptr;
}

// One row of the menu tables: the entry's label in the menu made from the facts, and how it shows.
struct MenuCase {
    // Names the situation in the failure message; several rows may share one text.
    const char* what;
    // Points at facts that are locals of the test, so they must outlive the table. Many rows can
    // share one set of facts without copying it.
    const ContextMenuFacts* facts;
    // Must be the label as built for these facts. Some labels change with the state: without a
    // cloud sample the entry reads "Match work plane here", with the one sampled here it reads
    // "Match vertical work plane here".
    const char* label;
    int shown;  // -1 absent, 0 greyed, 1 enabled
    // Null means that the row does not check the tooltip. It is not read when `shown` is -1.
    const char* tooltip;
};

// `tooltipsWhenGreyed`: every row's tooltip is one the entry keeps showing while it is greyed.
template <std::size_t N>
void expectMenuCases(const MenuCase (&cases)[N], bool tooltipsWhenGreyed)
{
    // Taking the table as an array reference lets N be deduced, so a row can be added without
    // touching a count.
    for (const MenuCase& c : cases) {
        // Kept in a local for the whole row, because `e` points into it. A temporary passed
        // straight to find() would leave `e` dangling.
        const std::vector<MenuEntry> entries = contextMenuEntries(*c.facts);
        const MenuEntry* e = find(entries, c.label);
        if (c.shown < 0) {
            EXPECT_EQ(e, nullptr) << c.what << ": " << c.label;
            // An absent entry has nothing more to compare, and going on would read through a null
            // pointer.
            continue;
        }
        // ASSERT rather than EXPECT, since the lines below dereference `e`. It returns from this
        // helper, so the rows after a missing entry are not run, while the calling test goes on
        // after the call.
        ASSERT_NE(e, nullptr) << c.what << ": " << c.label;
        // Compares both ways: an entry enabled where the row says 0 fails just like one greyed
        // where the row says 1.
        EXPECT_EQ(e->enabled, c.shown == 1) << c.what << ": " << c.label;
        if (c.tooltip) {
            EXPECT_EQ(e->tooltip, c.tooltip) << c.what << ": " << c.label;
            if (tooltipsWhenGreyed) {
                EXPECT_TRUE(e->tooltipWhenDisabled) << c.what << ": " << c.label;
            }
        }
    }
}

TEST(ViewContextMenu, EntriesShownGreyedOrAbsent)
{
    ContextMenuFacts nothing;
    ContextMenuFacts lines;
    // These three fields feed separate rows: the non-empty selection enables "Create object from
    // selection...", the last command makes "Repeat LINE" appear, and the previous selection makes
    // "Select previous" appear.
    lines.selectionEmpty = false;
    lines.lastCommand = "LINE";
    lines.previousSelection = true;
    // Copied from `lines`, so the selection is still not empty. The greyed "Create object from
    // selection..." must then come from the selection being one object, and its tooltip has to
    // give that reason instead of the one for an empty selection.
    ContextMenuFacts oneObject = lines;
    oneObject.selectionIsOneObject = true;
    // Switches on several unrelated facts at once, so that one set serves the enabled rows for the
    // work plane, the room plan, the line and the object being edited.
    ContextMenuFacts sampled;
    sampled.cloudPointSampled = true;
    sampled.workPlaneActive = true;
    sampled.cloudHasPoints = true;
    sampled.lineUnderClick = true;
    sampled.surfaceSelected = true;
    sampled.editingObject = true;
    // Differs from `sampled` by the lock alone, so "Move active work plane to here" turning from
    // enabled to greyed can be put down to the locked plane.
    ContextMenuFacts lockedPlane = sampled;
    lockedPlane.activePlaneLocked = true;
    const MenuCase cases[] = {
        {"no last command", &nothing, "Repeat LINE", -1, nullptr},
        {"the last command", &lines, "Repeat LINE", 1, nullptr},
        {"no previous selection", &nothing, "Select previous", -1, nullptr},
        {"a previous selection", &lines, "Select previous", 1, nullptr},
        {"nothing selected", &nothing, "Create object from selection...", 0,
         "Select lines, curves, Points, faces or objects first (click them, or box-select with B)."},
        {"already one object", &oneObject, "Create object from selection...", 0, "The selection is already one object."},
        {"lines selected", &lines, "Create object from selection...", 1, nullptr},
        {"no sample", &nothing, "Match work plane here", 0, nullptr},
        {"a sample", &sampled, "Match vertical work plane here", 1, nullptr},
        {"no work plane", &nothing, "Move active work plane to here", 0, nullptr},
        {"a sample on the active plane", &sampled, "Move active work plane to here", 1, nullptr},
        {"a locked plane", &lockedPlane, "Move active work plane to here", 0, nullptr},
        {"room plan without a plane", &nothing, "Auto room plan from the work plane", 0, nullptr},
        {"room plan", &sampled, "Auto room plan from the work plane", 1, nullptr},
        {"no line", &nothing, "Select loop (Shift adds)", 0, nullptr},
        {"a line", &sampled, "Split here", 1, nullptr},
        {"no surface", &nothing, "Select surface boundary (Shift adds)", 0, nullptr},
        {"not editing", &nothing, "Finish editing the object", -1, nullptr},
        {"editing", &sampled, "Finish editing the object", 1, nullptr},
        {"always", &nothing, "Quick select...", 1, nullptr},
    };
    // True fits this table because both rows that give a tooltip are greyed ones, where the
    // tooltip tells the user what to do first.
    expectMenuCases(cases, true);
    // With no last command the menu begins with the Command submenu.
    EXPECT_EQ(contextMenuEntries(nothing).front().submenu, "Command");
    // The exact size is pinned, so adding a command to the list or taking one out means changing
    // this number too.
    EXPECT_EQ(contextMenuCommands().size(), 40u);
}

// Separators are left out, so the positions compared below are those of real entries, in menu
// order.
std::vector<std::string> labels(const std::vector<MenuEntry>& entries)
{
    std::vector<std::string> out;
    for (const MenuEntry& e : entries)
        if (!e.separator) out.push_back(e.label);
    return out;
}

TEST(ViewContextMenu, ObjectCloudAndConnectionEntries)
{
    ContextMenuFacts object;
    object.hasObject = true;
    object.objectName = "Door";
    // Starts from `object`, so it has the same name 'Door'. The lock greys editing, selecting,
    // placing the pivot and exploding, while saving to the library, "Make unique" and selecting
    // the copies stay enabled.
    ContextMenuFacts lockedCopies = object;
    lockedCopies.objectLocked = true;
    // The count goes into the label, "Select all 3 linked copies", and adds the sentence about
    // linked copies to the edit tooltip. For `object`, which leaves the count at its default, both
    // copy entries must be absent.
    lockedCopies.objectCopies = 3;
    ContextMenuFacts cloud;
    cloud.hasCloud = true;
    cloud.cloudName = "north";
    ContextMenuFacts cloudAndOne = cloud;
    // One other cloud gives the singular "Fine align 1 cloud" and lets the guided entry name it,
    // "south onto 'north'". With none or two the guided entry says "one cloud onto 'north'" and is
    // greyed.
    cloudAndOne.others = {"south"};
    cloudAndOne.cloudLocked = true;
    ContextMenuFacts cloudAndOneInFeet = cloudAndOne;
    // The unit changes the wording of the tooltip, "half a metre" to "half a foot", and leaves the
    // label alone.
    cloudAndOneInFeet.lengths.unit = LengthUnit::usSurveyFoot;
    ContextMenuFacts cloudAndTwo = cloud;
    cloudAndTwo.others = {"south", "east"};
    // Built from `cloudAndOne`, which does enable the align and guided entries, so their greying
    // here comes from the busy flags. With all three set, the guided tooltip must name the running
    // registration as the reason.
    ContextMenuFacts busy = cloudAndOne;
    busy.alignmentBusy = busy.guidedBusy = busy.guidedRunning = true;
    ContextMenuFacts solo = cloud;
    solo.soloView = true;
    // No cloud under the click, yet the way back out of the solo view must still be offered.
    ContextMenuFacts soloNoCloud;
    soloNoCloud.soloView = true;
    ContextMenuFacts link;
    // Both names are needed for the label, "Delete connection  south -> north", which has two
    // spaces before the first name.
    link.hasLink = true;
    link.linkFrom = "south";
    link.linkTo = "north";
    const MenuCase cases[] = {
        {"no object", &cloud, "Lock object", -1, nullptr},
        {"an object", &object, "Edit object 'Door'", 1,
         "Hide everything else and change what the object is made of: move, add or delete its lines, curves, Points "
         "and the objects inside it (what you draw joins it). Double-clicking the object does the same."},
        {"an object alone", &object, "Select all 1 linked copies", -1, nullptr},
        {"an object alone", &object, "Make unique", -1, nullptr},
        {"an object", &object, "Lock object", 1, nullptr},
        {"locked", &lockedCopies, "Unlock object", 1, nullptr},
        {"locked", &lockedCopies, "Edit object 'Door'", 0,
         "Hide everything else and change what the object is made of: move, add or delete its lines, curves, Points "
         "and the objects inside it (what you draw joins it). Double-clicking the object does the same. Its linked "
         "copies change with it."},
        {"locked", &lockedCopies, "Select object 'Door'", 0, nullptr},
        {"locked", &lockedCopies, "Place its pivot...", 0, nullptr},
        {"locked", &lockedCopies, "Explode object 'Door'", 0, nullptr},
        {"locked", &lockedCopies, "Save to the library...", 1, nullptr},
        {"copies", &lockedCopies, "Select all 3 linked copies", 1, nullptr},
        {"copies", &lockedCopies, "Make unique", 1, nullptr},
        {"no cloud", &object, "Link these clouds", -1, nullptr},
        {"a cloud alone", &cloud, "Display only this cloud ('north')", 1, nullptr},
        {"a cloud alone", &cloud, "Lock point cloud 'north'", 1, nullptr},
        {"a cloud alone", &cloud, "Fine align 0 clouds to 'north'", 0, nullptr},
        {"a cloud alone", &cloud, "Coarse align 0 clouds to 'north'", 0, nullptr},
        {"a cloud alone", &cloud, "Link these clouds", 0,
         "Select the cloud to link (in Layers, or its pivot), then right-click the other cloud's pivot."},
        {"a cloud alone", &cloud, "Select the cloud to move, then right-click the target's pivot.", 0, nullptr},
        {"a cloud alone", &cloud, "Start guided registering with this pair (one cloud onto 'north')", 0,
         "Select exactly ONE cloud (the one to move), then right-click the other's pivot."},
        {"one other", &cloudAndOne, "Unlock point cloud 'north'", 1, nullptr},
        {"one other", &cloudAndOne, "Fine align 1 cloud to 'north'", 1,
         "ICP from where the clouds sit now -- within half a metre and 5 degrees of their place (a wider search "
         "walks into the identical next room); farther off, place them closer or use Coarse align. Then a "
         "statistics modal with Keep / Revert. Aligned clouds become a locked bundle."},
        {"in feet", &cloudAndOneInFeet, "Fine align 1 cloud to 'north'", 1,
         "ICP from where the clouds sit now -- within half a foot and 5 degrees of their place (a wider search "
         "walks into the identical next room); farther off, place them closer or use Coarse align. Then a "
         "statistics modal with Keep / Revert. Aligned clouds become a locked bundle."},
        {"one other", &cloudAndOne, "Link these clouds", 1,
         "Connect the selected cloud to 'north' WITHOUT aligning: the clouds stay exactly where they are and become "
         "one bundle (locked, so they move together; unlock it in Layers). The connection is drawn magenta and saved "
         "with the project; right-click it to delete it."},
        {"one other", &cloudAndOne, "Select the cloud to move, then right-click the target's pivot.", -1, nullptr},
        {"one other", &cloudAndOne, "Start guided registering with this pair (south onto 'north')", 1, nullptr},
        {"two others", &cloudAndTwo, "Coarse align 2 clouds to 'north'", 1, nullptr},
        {"two others", &cloudAndTwo, "Start guided registering with this pair (one cloud onto 'north')", 0, nullptr},
        {"busy", &busy, "Fine align 1 cloud to 'north'", 0, nullptr},
        {"busy", &busy, "Start guided registering with this pair (south onto 'north')", 0,
         "A guided registration is running -- end it first (Registration > Register > Guided)."},
        {"solo", &solo, "Restore previous clouds view", 1, nullptr},
        {"solo", &solo, "Display only this cloud ('north')", -1, nullptr},
        {"solo without a cloud", &soloNoCloud, "Restore previous clouds view", 1, nullptr},
        {"no solo", &object, "Restore previous clouds view", -1, nullptr},
        {"a link", &link, "Delete connection  south -> north", 1, nullptr},
        {"no link", &cloud, "Delete connection  south -> north", -1, nullptr},
    };
    // False because this table also gives tooltips for enabled entries, and for those nothing is
    // claimed about showing while greyed.
    expectMenuCases(cases, false);
    // The object entries come before "Create object from selection...", the cloud entries after it.
    const std::vector<std::string> order = labels(contextMenuEntries(lockedCopies));
    // A label that is not found yields the size of the list, which is less than no position, so a
    // missing entry on the left of EXPECT_LT fails the check.
    const auto at = [&](const std::string& l) { return std::find(order.begin(), order.end(), l) - order.begin(); };
    EXPECT_LT(at("Edit object 'Door'"), at("Select object 'Door'"));
    EXPECT_LT(at("Make unique"), at("Unlock object"));
    EXPECT_LT(at("Explode object 'Door'"), at("Create object from selection..."));
    const std::vector<std::string> cloudOrder = labels(contextMenuEntries(cloudAndOne));
    const auto cat = [&](const std::string& l) { return std::find(cloudOrder.begin(), cloudOrder.end(), l) - cloudOrder.begin(); };
    EXPECT_LT(cat("Insert object from the library..."), cat("Display only this cloud ('north')"));
    // `cloudAndOne` has no cloud sample, so the work plane entry is looked up under its label
    // without "vertical".
    EXPECT_LT(cat("Start guided registering with this pair (south onto 'north')"), cat("Match work plane here"));
}

TEST(ViewContextMenu, LinkingWhereTheCloudsStandAndDeletingAConnection)
{
    // The matrix is stored column by column, so element 12 is the X translation.
    PoseMatrix moved = kIdentityPose;
    moved[12] = 5.0;  // 5 m along X
    std::vector<CloudLink> links;
    // Starts at -1 so that the 0 expected below shows the count is written even when no link
    // existed before.
    int already = -1;
    // Clouds 2 and 3 are the moving ones and 1 is the target. The return value counts the new
    // links, one for each moving cloud.
    EXPECT_EQ(linkCloudsWhereTheyStand(links, {{2, moved}, {3, kIdentityPose}}, {1, kIdentityPose}, already), 2);
    EXPECT_EQ(already, 0);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].cloudA, 2u);
    EXPECT_EQ(links[0].cloudB, 1u);
    // Cloud 2 stands at X = 5 and the target at X = 0, so seen from cloud 2 the target lies at 0 -
    // 5 = -5.
    EXPECT_DOUBLE_EQ(links[0].relPose[12], -5.0) << "inverse(pose of the moving cloud) x pose of the target";
    EXPECT_EQ(links[0].quality0, -1.0);
    EXPECT_EQ(links[0].quality1, -1.0);
    // The arguments are the clouds newly linked, those connected already, those selected, and the
    // target's name. A first argument of 0 gives the "Nothing linked" text; a mix such as 1, 1, 2
    // adds the note about the others.
    EXPECT_EQ(linkedCloudsText(2, 0, 2, "north"),
              "2 clouds linked to 'north' where they stand (not aligned) -- one locked bundle now; the magenta line is "
              "the link");
    // Linked again, in either order: nothing new.
    std::vector<CloudLink> reversed = {CloudLink{1, 2}};
    EXPECT_EQ(linkCloudsWhereTheyStand(reversed, {{2, moved}}, {1, kIdentityPose}, already), 0);
    EXPECT_EQ(already, 1);
    EXPECT_EQ(reversed.size(), 1u);
    EXPECT_EQ(linkedCloudsText(0, 1, 1, "north"), "Nothing linked: the selected cloud is already connected to 'north'");
    EXPECT_EQ(linkedCloudsText(0, 2, 2, "north"), "Nothing linked: the selected clouds are already connected to 'north'");
    EXPECT_EQ(linkedCloudsText(1, 1, 2, "north"),
              "1 cloud linked to 'north' where they stand (not aligned) -- one locked bundle now; the magenta line is "
              "the link; the others were connected already");
    // Deleting a connection takes both directions and leaves other links.
    std::vector<CloudLink> many = {CloudLink{1, 2}, CloudLink{2, 1}, CloudLink{1, 3}};
    // Given as 2, 1 it removes both 1-2 and 2-1 and returns 2. The link 1-3 shares cloud 1 but is
    // another pair, so it stays.
    EXPECT_EQ(deleteCloudConnection(many, 2, 1), 2);
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0].cloudB, 3u);
}

}  // namespace
}  // namespace zelt
