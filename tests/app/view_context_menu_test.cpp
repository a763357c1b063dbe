// The right-click menu's entries: which show, which are greyed and with what reason, as a table over what lay
// under the click and what is selected.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/view_context_menu.h"

namespace zelt {
namespace {

// Runs contextMenuEntries over hand-built sets of click facts and compares one entry per table row
// with the expected state. Rows name their facts by pointer, and find looks the entry up by its
// exact label, giving null when no entry carries it. The pointer it returns points into the
// caller's vector, so it is good only while that vector lives unchanged.
const MenuEntry* find(const std::vector<MenuEntry>& entries, const std::string& label)
{
    for (const MenuEntry& e : entries)
        if (e.label == label) return &e;
    return nullptr;
}

TEST(ViewContextMenu, EntriesShownGreyedOrAbsent)
{
    ContextMenuFacts nothing;
    ContextMenuFacts lines;
    // Default facts serve as the "nothing selected" case, so a selection has to be stated by
    // clearing this flag.
    lines.selectionEmpty = false;
    lines.lastCommand = "LINE";
    lines.previousSelection = true;
    // Copying lines leaves one flag different, which pins the "already one object" greying on that
    // flag alone.
    ContextMenuFacts oneObject = lines;
    oneObject.selectionIsOneObject = true;
    ContextMenuFacts sampled;
    sampled.cloudPointSampled = true;
    sampled.workPlaneActive = true;
    sampled.cloudHasPoints = true;
    sampled.lineUnderClick = true;
    sampled.surfaceSelected = true;
    sampled.editingObject = true;
    // Differs from sampled only in the lock, so the same label going from enabled to greyed is due
    // to the lock.
    ContextMenuFacts lockedPlane = sampled;
    lockedPlane.activePlaneLocked = true;
    struct Case {
        const char* what;
        const ContextMenuFacts* facts;
        const char* label;
        int shown;  // -1 absent, 0 greyed, 1 enabled
        // Null leaves the tooltip unchecked; it does not claim that the entry has none.
        const char* tooltip;
    } cases[] = {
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
    for (const Case& c : cases) {
        // Held in a named local because e points into it; a temporary passed to find would leave e
        // dangling.
        const std::vector<MenuEntry> entries = contextMenuEntries(*c.facts);
        const MenuEntry* e = find(entries, c.label);
        // Absent rows end here, before anything dereferences e.
        if (c.shown < 0) {
            EXPECT_EQ(e, nullptr) << c.what;
            continue;
        }
        // A missing entry ends the whole test, since the checks below dereference e; a wrong state
        // or tooltip only records a failure and later rows still run.
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->enabled, c.shown == 1) << c.what;
        if (c.tooltip) {
            EXPECT_EQ(e->tooltip, c.tooltip) << c.what;
            EXPECT_TRUE(e->tooltipWhenDisabled) << c.what;
        }
    }
    // With no last command the menu begins with the Command submenu.
    EXPECT_EQ(contextMenuEntries(nothing).front().submenu, "Command");
    // Pins the exact size of the command list, so adding or removing a command means changing this
    // number too.
    EXPECT_EQ(contextMenuCommands().size(), 40u);
}

}  // namespace
}  // namespace zelt
